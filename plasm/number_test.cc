/*
 * Checks the decimal and the prefixed text-to-int conversions against tables of operand text and
 * expected value, up to and past both int32 limits.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "plasm/plasm.h"

namespace plasm {
namespace {

// Reading stops at the first character that is no digit, so "12abc" keeps 12, and text with no
// digit to start on gives 0.
TEST(Number, DecimalValue) {
  struct {
    std::string_view text;
    std::int32_t value;
  } const cases[] = {
      {"0", 0},
      {"12", 12},
      {"-5", -5},
      {"12.5", 12},  // a fraction is ignored
      {"0x10", 0},   // no prefixes
      {".5", 0},
      {"-.5", 0},
      {"", 0},
      {"--5", 0},
      {"12abc", 12},
      {" \t+7", 7},  // blanks and one sign, as atoi
      {"007", 7},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"99999999999999999999999", INT32_MAX},
      {"-99999999999999999999999", INT32_MIN},
  };
  // EXPECT_EQ carries on after a mismatch, and the streamed text tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(c.value, decimal_value(c.text)) << c.text;
}

// The sign comes off before the base is chosen: "-0x10" leaves "0x10", read as 16 and negated.
// "037777777777" is 4294967295 in octal and must saturate, not wrap to -1.
TEST(Number, PrefixedValue) {
  struct {
    std::string_view text;
    std::int32_t value;
  } const cases[] = {
      {"0x1B", 27},
      {"0X1b", 27},
      {"017", 15},
      {"1B", 1},
      {"65", 65},
      {"-1", -1},
      {"0x1FF", 511},
      {"-0x10", -16},
      {"0x", 0},  // no hex digit: the 0 alone
      {"0xg", 0},
      {"08", 0},  // 8 is no octal digit
      {"0", 0},
      {"1.5", 1},
      {"", 0},
      {"0x7fffffff", INT32_MAX},
      {"0x80000000", INT32_MAX},
      {"0xFFFFFFFFFFFFFFFFFF", INT32_MAX},
      {"-0x80000000", INT32_MIN},
      {"-0x80000001", INT32_MIN},
      {"037777777777", INT32_MAX},
      {"-2147483649", INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, prefixed_value(c.text)) << c.text;
}

}  // namespace
}  // namespace plasm
