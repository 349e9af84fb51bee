/*
 * Checks number conversion and operand packing against literal values, one unit being 8192 steps.
 * Decimal text becomes a fixed-point value and goes back to text; values are split into data bytes
 * from the highest bit down and rebuilt, which shows the low bits that a given length loses. Two
 * helpers turn the buffer and byte-at-a-time interfaces into strings and vectors for comparison.
 */
#include "naplps/operand.h"

#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <vector>

namespace naplps {
namespace {

std::string text(std::int32_t v, int factor) {
  // ptoa uses scratch space behind its text, so even a short result needs the full size. The
  // std::string copies the text before buf goes out of scope.
  char buf[ptoa_size];
  return ptoa(buf, v, factor);
}

std::vector<std::uint8_t> pair_bytes(std::int32_t x, std::int32_t y, int mvl) {
  std::vector<std::uint8_t> out;
  // mvl is the last byte index, not the length: mvl 2 gives three bytes, which reach down to bit
  // 5.
  for (int k = 0; k <= mvl; ++k) out.push_back(static_cast<std::uint8_t>(pair_byte(x, y, k)));
  return out;
}

TEST(Operand, Atop) {
  // One source unit is 8192 / factor steps, 32 at factor 256, so 12.25 gives 392. Remainders are
  // cut off: 0.1 is 3.2 steps and gives 3. 262144 is 2^18; times 2^13 it wraps to the most
  // negative value, and a 256th of that is -8388608.
  struct {
    const char* src;
    int factor;
    std::int32_t value;
  } const cases[] = {
      {"12.25", 256, 392}, {"-12.25", 256, -392}, {"0.1", 256, 3},     {".5", 256, 16},
      {"0.5", 256, 16},    {"-.5", 256, -16},     {"128", 256, 4096},  {"5.", 256, 160},
      {"12abc", 256, 384}, {"1.2.3", 256, 38},    {"255.96875", 256, 8190},
      {"0.03125", 256, 0}, {"0", 256, 0},         {"-0", 256, 0},      {"0.0000", 256, 0},
      {"0.99999", 256, 31}, {"0.9999", 256, 31},  {"7", 8, 7168},      {"15", 16, 7680},
      {"1", 8192, 1},      {"1", 4, 2048},
      // Too many digits for 32 bits: they accumulate modulo 2^32 and the shift wraps.
      {"4294967296", 256, 0}, {"262144", 256, static_cast<std::int32_t>(0x80000000u) / 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    EXPECT_EQ(c.value, atop(c.src, c.factor));
  }
}

TEST(Operand, AtopxStopsBehindDigits) {
  const char* s = "12.25abc";
  atopx(s, 256);
  EXPECT_STREQ("abc", s);
  s = "1.23456";
  atopx(s, 256);
  EXPECT_STREQ("6", s);  // four fraction digits used, the rest left
}

TEST(Operand, Ptoa) {
  // Long fractions are cut, not rounded: 1 at factor 4 is exactly 0.00048828125 and loses its last
  // digit. INT32_MIN is a case of its own because its magnitude does not fit a signed 32-bit
  // value.
  struct {
    std::int32_t v;
    int factor;
    const char* text;
  } const cases[] = {
      {392, 256, "12.25"},       {-392, 256, "-12.25"},    {3, 256, "0.09375"},
      {-16, 256, "-0.5"},        {8191, 256, "255.96875"}, {-8192, 256, "-256"},
      {7168, 8, "7"},            {8191, 8, "7.9990234375"}, {8191, 16, "15.998046875"},
      {0, 256, "0"},             {1, 4, "0.0004882812"},   {INT32_MIN, 4, "-1048576"},
      {INT32_MAX, 8192, "2147483647"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, text(c.v, c.factor)) << c.v;
}

// Byte 0 holds bits 13 to 11 of each coordinate, byte 1 bits 10 to 8, byte 2 bits 7 to 5. 392 is
// 256 + 128 + 8: bit 8 gives 0x48, bit 7 gives 0x60, and bit 3 needs the fourth byte, 0x50.
TEST(Operand, PairLayout) {
  EXPECT_EQ((std::vector<std::uint8_t>{0x40, 0x48, 0x60}), pair_bytes(392, 0, 2));
  EXPECT_EQ((std::vector<std::uint8_t>{0x40, 0x48, 0x60, 0x50}), pair_bytes(392, 0, 3));
  EXPECT_EQ((std::vector<std::uint8_t>{0x40, 0x40, 0x40}), pair_bytes(0, 0, 2));
  EXPECT_EQ((std::vector<std::uint8_t>{0x52, 0x40, 0x40}), pair_bytes(4096, 4096, 2));
  EXPECT_EQ((std::vector<std::uint8_t>{0x7F, 0x7F, 0x7F}), pair_bytes(-32, -32, 2));
  // Below bit 0: byte 4 holds bits 1,0 in 5,4 (X) and 2,1 (Y); later bytes are empty.
  EXPECT_EQ((std::vector<std::uint8_t>{0x40, 0x40, 0x40, 0x40, 0x76, 0x40, 0x40}), pair_bytes(3, 3, 6));
  EXPECT_EQ(0x40, pair_byte(-1, -1, 1u << 31));  // a huge operand length stays defined
}

TEST(Operand, PairRoundTrip) {
  // Three bytes keep multiples of 32 and round downward: 392 becomes 384, -392 becomes -416. Bit
  // 13 is the sign, so 300 * 32 = 9600 comes back as 9600 - 16384 = -6784.
  struct {
    std::int32_t in, out;
    int mvl;
  } const cases[] = {
      {392, 384, 2},  {-392, -416, 2}, {255 * 32, 255 * 32, 2}, {256 * 32, -8192, 2},
      {300 * 32, -212 * 32, 2}, {392, 392, 3}, {8191, 8191, 4}, {-8192, -8192, 4}, {5, 4, 3},
  };
  for (const auto& c : cases) {
    auto bytes = pair_bytes(c.in, -c.in, c.mvl);
    auto p = unpack_pair(bytes);
    EXPECT_EQ(c.out, p.x) << c.in;
    EXPECT_EQ(text(c.out, 256), text(p.x, 256));
  }
  // A pair cut after one byte keeps zeros below.
  const std::uint8_t cut[] = {0x52};
  EXPECT_EQ((Pair{4096, 4096}), unpack_pair(cut));
  EXPECT_EQ((Pair{0, 0}), unpack_pair({}));
}

// Components are interleaved: a, b and c give one bit each to bits 5 to 3, then their next lower
// bits to bits 2 to 0. 7168 has bits 12 to 10 set, so as a it gives 0x64, then 0x60.
TEST(Operand, TripleLayout) {
  std::vector<int> bytes;
  for (int k = 0; k <= 2; ++k) bytes.push_back(triple_byte(7168, 0, 0, k));
  EXPECT_EQ((std::vector<int>{0x64, 0x60, 0x40}), bytes);
  bytes.clear();
  for (int k = 0; k <= 2; ++k) bytes.push_back(triple_byte(0, 7168, 0, k));
  EXPECT_EQ((std::vector<int>{0x52, 0x50, 0x40}), bytes);
  // Byte 6 carries bit 0 of each component; byte 7 is empty.
  EXPECT_EQ(0x78, triple_byte(1, 1, 1, 6));
  EXPECT_EQ(0x40, triple_byte(-1, -1, -1, 7));

  const std::uint8_t in[] = {0x64, 0x60, 0x40};
  EXPECT_EQ((std::array<std::int32_t, 3>{7168, 0, 0}), unpack_triple(in));
  // -1 at cscale 8 arrives as 7: no sign, 13 bits.
  std::vector<std::uint8_t> all;
  for (int k = 0; k <= 6; ++k) all.push_back(static_cast<std::uint8_t>(triple_byte(-1024, 8191, 8192, k)));
  EXPECT_EQ((std::array<std::int32_t, 3>{7168, 8191, 0}), unpack_triple(all));
}

TEST(Operand, AddressLayout) {
  // Address bytes start at bit 12. 1 at factor 16 is 512, bit 9, which lands in bit 2.
  EXPECT_EQ(0x44, addr_byte(atop("1", 16), 0));
  EXPECT_EQ(0x7C, addr_byte(atop("15", 16), 0));
  EXPECT_EQ(0x60, addr_byte(1, 2));  // bit 0 in bit 5
  EXPECT_EQ(0x40, addr_byte(-1, 3));
  const std::uint8_t b[] = {0x7C};
  EXPECT_EQ("15", text(unpack_addr(b), 16));
  const std::uint8_t full[] = {0x7F, 0x7F, 0x60, 0x7F};
  // Byte 2 supplies bit 0 from its bit 5; the fourth byte lies below the value and adds nothing.
  EXPECT_EQ(8191, unpack_addr(full));
}

TEST(Operand, AllAlikeFromOperandAlike) {
  // Every position of the value has fallen below bit 0: the writers' long operands rely on it.
  for (const std::int32_t v : {0, 1, -1, 8191, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()})
    for (std::uint32_t k = operand_alike; k < operand_alike + 40; ++k) {
      EXPECT_EQ(0x40, pair_byte(v, v, k)) << v << " " << k;
      EXPECT_EQ(0x40, triple_byte(v, v, v, k)) << v << " " << k;
      EXPECT_EQ(0x40, addr_byte(v, k)) << v << " " << k;
    }
  EXPECT_EQ(0x40, pair_byte(-1, -1, 0xFFFFFFFFu));
}

TEST(Operand, ParameterBytes) {
  EXPECT_EQ(0x40, reset_byte1(0, 0, false));
  EXPECT_EQ(0x41, reset_byte1(0, 0, true));
  EXPECT_EQ(0x4D, reset_byte1(1, 2, true));
  EXPECT_EQ(0x6A, reset_byte2({1, 0, 1, 0, 1, 0}));
  EXPECT_EQ(0x4D, domain_byte(0, 3, 1));
  EXPECT_EQ(0x60, domain_byte(0, 8, 0));  // mvl 8 spills into the dimension bit
  EXPECT_EQ(0x5B, text_byte(1, 2, 3));
  EXPECT_EQ(0x46, text_byte(0, 1, 2));
  // 4 << 4 is 0x40, and the base 0x40 is added, not ORed, so the sum carries into bit 7.
  EXPECT_EQ(0x80, text_byte(4, 0, 0));
  EXPECT_EQ(0x4A, texture_byte(1, 0, 2));
  EXPECT_EQ(0x80, texture_byte(8, 0, 0));
  EXPECT_EQ(0x46, count_byte(70));
  EXPECT_EQ(0x7F, count_byte(-1));
  EXPECT_EQ((std::array<int, 3>{1, 2, 1}), reset_fields1(0x4D));
  EXPECT_EQ((std::array<int, 6>{1, 0, 1, 0, 1, 0}), reset_fields2(0x6A));
  EXPECT_EQ((std::array<int, 3>{1, 3, 1}), domain_fields(0x6D));
  EXPECT_EQ((std::array<int, 3>{1, 2, 3}), text_fields(0x5B));
  EXPECT_EQ((std::array<int, 3>{1, 0, 2}), texture_fields(0x4A));
}

TEST(Operand, FactorCheck) {
  for (int v : {4, 8, 16, 256, 1024, 8192}) EXPECT_TRUE(power_of_two_factor(v)) << v;
  // 3 meets the lower bound and fails the bit test; 1 and 2 are powers of two below the bound.
  for (int v : {-8, 0, 1, 2, 3, 6, 12}) EXPECT_FALSE(power_of_two_factor(v)) << v;
}

}  // namespace
}  // namespace naplps
