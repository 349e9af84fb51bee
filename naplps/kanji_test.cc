/*
 * Checks the Shift-JIS and JIS conversions against fixed values, against each other over all 94 by
 * 94 codes, and against iconv. The round trip alone would pass two functions that err alike, so
 * the fixed values and iconv pin the mapping itself.
 */
#include "naplps/kanji.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace naplps {
namespace {

// The pairs sit at the seams: 0x5E7E and 0x5F21 are neighbours across the lead-byte jump from 0x9F
// to 0xE0, and 0x2160 lands on trail byte 0x80 because 0x7F is skipped.
TEST(Kanji, KnownPairs) {
  struct {
    unsigned jis, sjis;
  } const cases[] = {
      {0x2121, 0x8140}, {0x2421, 0x829F}, {0x3021, 0x889F}, {0x5E7E, 0x9FFC}, {0x5F21, 0xE040},
      {0x7426, 0xEAA4}, {0x2140, 0x815F}, {0x2160, 0x8180}, {0x3022, 0x88A0}, {0x2D21, 0x8740},
      {0x5D21, 0x9F40}, {0x5E21, 0x9F9F}, {0x6021, 0xE09F},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.sjis, jistoms(c.jis)) << std::hex << c.jis;
    EXPECT_EQ(c.jis, mstojis(c.sjis)) << std::hex << c.sjis;
  }
}

TEST(Kanji, OutsideTheCodeSpace) {
  struct {
    unsigned in, out;
  } const ms[] = {
      {0x0041, 0x0041}, {0x7F41, 0x7F41}, {0x80FF, 0x80FF}, {0x817F, 0x2160}, {0xF040, 0xDF21},
      {0xFCFC, 0xF87E}, {0x8109, 0xFFEA}, {0x8100, 0xFFE1}, {0x1'8140, 0x2121},
  };
  for (const auto& c : ms) EXPECT_EQ(c.out, mstojis(c.in)) << std::hex << c.in;
  // No inverse out here: row 0x7F gives lead byte 0xF0, but 0xF040 goes back to 0xDF21.
  EXPECT_EQ(0xF040u, jistoms(0x7F21));
  // Cell 0x20 of row 0x22 meets cell 0x7E of row 0x21 at 0x819E; the way back picks 0x217E.
  EXPECT_EQ(0x819Eu, jistoms(0x2220));
  EXPECT_EQ(0x217Eu, mstojis(0x819E));
  EXPECT_EQ(0x813Fu, jistoms(0x2120));
  EXPECT_EQ(0x2120u, mstojis(0x813F));
}

TEST(Kanji, LeadBytes) {
  for (int b = 0; b < 256; ++b) {
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    EXPECT_EQ(lead, iskanji(b)) << b;
  }
}

TEST(Kanji, LeadBytesBeyondTheTable) {
  // Exactly the lead bytes whose pairs mstojis leaves outside rows 0x21 to 0x7E.
  for (int b = 0x81; b <= 0xFC; ++b) {
    if (!iskanji(b)) continue;
    bool outside = false;
    // Trail bytes 0x40 and 0x9E are the ends of the odd row, 0xFC the end of the even one.
    for (unsigned t : {0x40u, 0x9Eu, 0xFCu}) outside |= (mstojis(static_cast<unsigned>(b) << 8 | t) >> 8) > 0x7E;
    EXPECT_EQ(outside, beyond_jis(b)) << std::hex << b;
  }
}

TEST(Kanji, Katakana) {
  EXPECT_EQ(0x31, katakana_code(0xB1));
  EXPECT_EQ(0x20, katakana_code(0xA0));
  EXPECT_EQ(0x7F, katakana_code(0xFF));
  EXPECT_EQ(0xB1, katakana_byte(0x31));
  EXPECT_EQ(0x20, katakana_byte(0x20));
  EXPECT_TRUE(iskanji(katakana_byte(0x60)));  // 0x60..0x7C do not survive as text
}

TEST(Kanji, InverseOverTheWholeCodeSpace) {
  for (unsigned hi = 0x21; hi <= 0x7E; ++hi)
    for (unsigned lo = 0x21; lo <= 0x7E; ++lo) {
      unsigned jis = hi << 8 | lo;
      unsigned ms = jistoms(jis);
      ASSERT_TRUE(iskanji(static_cast<int>(ms >> 8)) && (ms >> 8) <= 0xEF) << std::hex << jis;
      unsigned t = ms & 0xFF;
      ASSERT_TRUE((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) << std::hex << jis;
      ASSERT_EQ(jis, mstojis(ms)) << std::hex << jis;
    }
}

// The C library's own converter is an independent reference for the mapping.
TEST(Kanji, AgreesWithIconv) {
  iconv_t cd = iconv_open("SHIFT_JIS", "ISO-2022-JP");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no ISO-2022-JP converter";
  int compared = 0;
  for (unsigned hi = 0x21; hi <= 0x7E; ++hi)
    for (unsigned lo = 0x21; lo <= 0x7E; ++lo) {
      std::string in = "\x1b$B";
      in += static_cast<char>(hi);
      in += static_cast<char>(lo);
      in += "\x1b(B";
      char out[16];
      char* ip = in.data();
      char* op = out;
      size_t il = in.size(), ol = sizeof out;
      // Resets the shift state, which a failed conversion may have left in the two-byte set.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      // Codes that the converter has no character for are skipped, not counted as failures.
      if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || op - out != 2) continue;
      unsigned ms = static_cast<unsigned char>(out[0]) << 8 | static_cast<unsigned char>(out[1]);
      EXPECT_EQ(ms, jistoms(hi << 8 | lo)) << std::hex << (hi << 8 | lo);
      ++compared;
    }
  iconv_close(cd);
  // Without a floor the test would pass even if each conversion had been skipped.
  EXPECT_GT(compared, 6000);  // JIS X 0208 holds 6,879 characters
}

}  // namespace
}  // namespace naplps
