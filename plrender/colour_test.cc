// Colour operands and the colour-map count.
#include <gtest/gtest.h>

#include "plrender/render.h"

namespace plrender {
namespace {

TEST(Colour, ReflectedCount) {
  // Set the highest 0 bit, clear the 1s above it; all ones ends the count.
  const int order[] = {0b0000, 0b1000, 0b0100, 0b1100, 0b0010, 0b1010, 0b0110, 0b1110,
                       0b0001, 0b1001, 0b0101, 0b1101, 0b0011, 0b1011, 0b0111, 0b1111};
  for (int i = 0; i + 1 < 16; ++i) EXPECT_EQ(order[i + 1], reflected_next(order[i])) << i;
  EXPECT_EQ(-1, reflected_next(15));
}

TEST(Colour, Components) {
  struct {
    std::int32_t v;  // 13 bits
    int mvl;
    int c8;
  } const cases[] = {
      {8191, 0, 255}, {8191, 2, 255}, {8191, 7, 255},  // all ones is full at every length
      {7 << 10, 2, 227},                               // 7 of 8 sends 111000: 56/63
      {4 << 10, 2, 130},                               // 100000: 32/63
      {1 << 11, 0, 85},                                // one byte: 2 bits, 01 of 11
      {0x1FFF, 5, 255}, {1 << 12, 5, 128},             // 12 bits
      {0, 2, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.c8, component(c.v, c.mvl)) << c.v << " at " << c.mvl;
}

TEST(Colour, EntryOfAddress) {
  EXPECT_EQ(11, entry_of(11 * 512 + 511));
  EXPECT_EQ(0, entry_of(511));  // tiny addresses are entry 0
  EXPECT_EQ(15, entry_of(8191));
}

}  // namespace
}  // namespace plrender
