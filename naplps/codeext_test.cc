#include "naplps/codeext.h"

#include <gtest/gtest.h>

namespace naplps {
namespace {

TEST(CodeExt, DefaultStates) {
  constexpr std::array<int, 4> g{0x42, 0x57, 0x7C, 0x7D};
  EXPECT_EQ((CodeExt{g, 0, 0, 2, 0}), assembler_start);
  EXPECT_EQ((CodeExt{g, 0, 1, 2, 0}), after_nsr);
  EXPECT_EQ(after_nsr, disassembler_start);
}

TEST(CodeExt, DesignationIntermediates) {
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(0x28 + n, _set94[n]);
    EXPECT_EQ(0x2C + n, _set96[n]);
    // The reader takes G number from the two low bits of either form.
    EXPECT_EQ(n, _set94[n] & 3);
    EXPECT_EQ(n, _set96[n] & 3);
  }
  for (int s : {0x57, 0x7A, 0x7B, 0x7D}) EXPECT_TRUE(is_set96(s));
  for (int s : {0x42, 0x7C, 0x49, 0x2442}) EXPECT_FALSE(is_set96(s));
}

}  // namespace
}  // namespace naplps
