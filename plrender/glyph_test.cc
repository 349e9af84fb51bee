#include "plrender/glyph.h"

#include <gtest/gtest.h>

#include "naplps/codes.h"

namespace plrender {
namespace {

using naplps::set_katakana;
using naplps::set_mosaic;
using naplps::set_primary;
using naplps::set_supplement;

TEST(Propadvance, TableRows) {
  const int rows[6][10] = {
      {2, 3, 4, 3, 4, 5, 6, 4, 5, 6},  {3, 4, 5, 4, 5, 6, 7, 5, 6, 7},
      {2, 3, 4, 4, 5, 6, 7, 6, 7, 8},  {3, 4, 5, 5, 6, 7, 8, 7, 8, 9},
      {4, 5, 6, 6, 7, 8, 9, 8, 9, 10}, {3, 4, 6, 6, 7, 8, 10, 8, 10, 11},
  };
  for (int n = 6; n <= 11; ++n)
    for (int k = 0; k <= 9; ++k) EXPECT_EQ(rows[n - 6][k], propadvance(n, k)) << n << " " << k;
}

TEST(Propadvance, Formula) {
  EXPECT_EQ(4, propadvance(12, 0));
  EXPECT_EQ(6, propadvance(24, 0));
  // Class 9 keeps the whole field; no class advances less than one or more than the field.
  for (int n = 12; n <= 256; ++n) {
    EXPECT_EQ(n, propadvance(n, 9)) << n;
    for (int k = 0; k <= 9; ++k) {
      EXPECT_GE(propadvance(n, k), 1) << n << " " << k;
      EXPECT_LE(propadvance(n, k), n) << n << " " << k;
    }
  }
}

TEST(Propadvance, NarrowFieldsScaleTheFirstRow) {
  const struct {
    int n, k, d;
  } cases[] = {{5, 9, 5}, {5, 0, 1}, {3, 6, 3}, {3, 2, 2}, {1, 9, 1}, {0, 9, 1}, {-4, 9, 1}};
  for (const auto& c : cases) EXPECT_EQ(c.d, propadvance(c.n, c.k)) << c.n << " " << c.k;
}

TEST(Widthclass, Sets) {
  const struct {
    int set, code, k;
  } cases[] = {{set_primary, ' ', 9},     {set_primary, 'i', 0},     {set_primary, 'm', 9},
               {set_primary, 'W', 9},     {set_primary, '!', 0},     {set_primary, 0x7F, 9},
               {set_supplement, 0x20, 9}, {set_supplement, 0x22, 9}, {set_supplement, 0x75, 0},
               {set_mosaic, 0x21, 9},     {set_katakana, 0x36, 9},   {set_primary, 0x1F, 9}};
  for (const auto& c : cases) EXPECT_EQ(c.k, widthclass(c.set, c.code)) << std::hex << c.code;
}

}  // namespace
}  // namespace plrender
