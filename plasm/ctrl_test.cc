#include <gtest/gtest.h>

#include "plasm/plasm.h"
#include "plasm/test_util.h"

namespace plasm {
namespace {

using test::hex;
using test::hexof;
using test::Opts;

TEST(Ctrl, Controls) {
  struct {
    std::string_view src;
    std::string_view bytes;
    Opts opts = {};
  } const cases[] = {
      {"CS 5 \"x", "0c 0f"},  // what follows a control is skipped
      {"NUL SDC APH", "00 1a 1e 0f"},
      {"END", "85 0f"},
      {"END", "1b 45 0f", {.bit7 = true}},
      {"UNPROTECT", "9f 0f"},
      {"SO SI", "0e 0f"},
      {"NSR", "1f 0f 0f"},
      {"NSR 1 2", "1f 41 42 0f"},
      {"NSR 1 CS", "1f 0f 0c 0f"},  // a lone value is dropped
      {"NSR 0x10 1", "1f 40 41 0f"},  // decimal: 0x10 is 0
      {"APS 3 4", "1c 23 24 0f"},
      {"APS", "1c 0f 0f"},
      {"APS 3", "1c 0f 0f"},
      {"APS 95 -1", "1c 7f 1f 0f"},
      {"APS 2147483647 -2147483648", "1c 1f 20 0f"},
      {"REPEAT 5", "86 45 0f"},
      {"REPEAT 5", "1b 46 45 0f", {.bit7 = true}},
      {"REPEAT", "0f"},
      {"REPEAT CS", "0c 0f"},
      {"REPEAT 0x10", "86 40 0f"},
      {"DEFMACRO 0x41", "80 41 0f"},
      {"DEFMACRO 0x41", "1b 40 41 0f", {.bit7 = true}},
      {"DEFTEXTURE 0x20 POINTA END", "84 20 0e 26 85 0f"},
      // Raw bytes never carry bit 7 after ESC and the definitions, even with G0 in GR.
      {"POINTA TYPE \"A\nDEFMACRO 0x41", "0e 26 c1 80 41 0f"},
      {"POINTA TYPE \"A\nESC 0x41", "0e 26 c1 1b 41 0f"},
      {"ESC 0x28 0x42", "1b 28 42 0f"},
      // Raw bytes do not change the state: katakana is still designated as before.
      {"ESC 0x2A 0x49 0x1B 0x6E TYPE \"\xb1", "1b 2a 49 1b 6e 1b 2a 49 1b 6e 31 0f"},
      {"ESC \"(B", "1b 28 42 0f"},
      {"GSET \"abc", "0f"},
      {"GSET", "0f"},
      {"GSET 0x7D 1 2", "1b 6f 01 02 0f"},
      {"GSET 0x2442 0x30 0x22", "1b 24 2a 42 1b 6e 30 22 0f"},
      {"GSET 0x42 \"\x80\xff", "80 ff 0f"},
      {"GSET 66 65", "41 0f"},
      {"GSET 0102 65", "41 0f"},
      {"NSR GSET 0x57 1", "1f 0f 81 0f"},
      {"MOSAIC", "1b 6f 0f"},
      {"MACRO 0x41 -1 0x1FF", "1b 2e 7a 1b 6e 41 ff ff 0f"},
      {"SUPPLEMENT \"a\" ", "1b 6e 61 22 20 0f"},
      {"DRCS 1 MOSAIC 2", "1b 2e 7b 1b 6e 01 1b 6f 02 0f"},  // DRCS displaces G2 only
  };
  for (const auto& c : cases) EXPECT_EQ(c.bytes, hexof(c.src, c.opts)) << c.src;
}

TEST(Ctrl, Type) {
  struct {
    std::string_view src;
    std::string_view bytes;
    Opts opts = {};
  } const cases[] = {
      {"TYPE \"A", "41 0f"},
      {"TYPE \"Hi there\"", "48 69 20 74 68 65 72 65 22 0f"},
      {"TYPE \"A\n\"B\nTYPE \"C", "41 42 43 0f"},
      {"TYPE \"\n", "0f"},
      {"TYPE 5", "0f"},
      {"TYPE \"\x80", "80 0f"},
      {"TYPE \"\t\r\n", "09 0d 0f"},
      {"TYPE \"\xb1", "1b 2a 49 1b 6e 31 0f"},
      {"TYPE \"\xa0\xff", "1b 2a 49 1b 6e 20 7f 0f"},
      {"TYPE \"\x88\xa0", "1b 24 2a 42 1b 6e 30 22 0f"},
      {"TYPE \"\x82\xa0\x82\xa2", "1b 24 2a 42 1b 6e 24 22 24 24 0f"},
      {"TYPE \"\x87\x40", "1b 24 2a 42 1b 6e 21 21 0f"},
      {"TYPE \"\x87\x40", "1b 24 2a 42 1b 6e 2d 21 0f", {.k = true}},
      {"TYPE \"\x84\xbe", "1b 24 2a 42 1b 6e 28 40 0f"},  // row 8 is standard
      {"TYPE \"\x85\x3f", "1b 24 2a 42 1b 6e 29 20 0f"},  // 0x2920 is kept
      {"TYPE \"\x85\x40", "1b 24 2a 42 1b 6e 21 21 0f"},  // 0x2921, the first replaced
      {"TYPE \"\x88\x9e", "1b 24 2a 42 1b 6e 21 21 0f"},  // 0x2F7E, the last replaced
      {"TYPE \"\x88\x9f", "1b 24 2a 42 1b 6e 30 21 0f"},
      {"TYPE \"\x81\x09", "1b 24 2a 42 1b 6e ff ea 0f"},
      // A lead byte without a trail byte writes nothing and selects nothing.
      {"TYPE \"A\x88", "41 0f"},
      {"TYPE \"\x88", "0f"},
      {std::string_view("TYPE \"\x88\0B\n", 11), "0f"},
      {std::string_view("TYPE \"A\0B\n", 10), "41 0f"},
      {"TYPE \"\xb1\x88\xa0\xb1", "1b 2a 49 1b 6e 31 1b 24 2b 42 1b 6f 30 22 1b 6e 31 0f"},
      {"TYPE \"\xb1\x88\xa0\xb1\nMOSAIC",
       "1b 2a 49 1b 6e 31 1b 24 2b 42 1b 6f 30 22 1b 6e 31 1b 2f 7d 1b 6f 0f"},
      // G0 is in GR until NSR: after SO, primary text goes out with bit 7.
      {"POINTA TYPE \"A", "0e 26 c1 0f"},
      {"POINTA TYPE \"A", "0e 26 0f 41 0f", {.bit7 = true}},
      {"NSR POINTA TYPE \"A", "1f 0f a6 41 0f"},
      {"TYPE \"\xb1\nTYPE \"A\xb1", "1b 2a 49 1b 6e 31 c1 31 0f"},
      {"TYPE \"\xb1\nTYPE \"A\xb1", "1b 2a 49 1b 6e 31 0f 41 1b 6e 31 0f", {.bit7 = true}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.bytes, hexof(c.src, c.opts)) << c.src;
}

TEST(Ctrl, TypeLeavesOutWhatJisX0208HasNoCodeFor) {
  // Lead bytes 0xF0 to 0xFC, CP932's user and vendor areas: left out and said, with or
  // without -k; the text around them and raw bytes go out as ever.
  struct {
    std::string_view src;
    std::string_view bytes;
    std::string_view err;
    Opts opts = {};
  } const cases[] = {
      {"TYPE \"a\xfb\xfc" "b", "61 62 0f", "f.src(1): No JIS X 0208 code for Shift-JIS FBFC\n"},
      {"TYPE \"\xfa\xb1", "0f", "f.src(1): No JIS X 0208 code for Shift-JIS FAB1\n", {.bit7 = true}},
      {"TYPE \"\xf0\x40\x88\x9f", "1b 24 2a 42 1b 6e 30 21 0f", "f.src(1): No JIS X 0208 code for Shift-JIS F040\n"},
      {"\nTYPE \"\xfc\xfc\n\"\xef\xfc", "1b 24 2a 42 1b 6e 7e 7e 0f",
       "f.src(2): No JIS X 0208 code for Shift-JIS FCFC\n", {.k = true}},
      {"TYPE \"\xf0\x40\xf0", "0f", "f.src(1): No JIS X 0208 code for Shift-JIS F040\n"},  // a lone lead says nothing
      {"GSET 0x2442 \"\xfb\xfc", "1b 24 2a 42 1b 6e fb fc 0f", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    Plasm p;
    test::Capture e;
    p.efp = e.f;
    p.file = "f.src";
    p.env8bit = !c.opts.bit7;
    p.nonstd = c.opts.k;
    EXPECT_EQ(c.bytes, hex(assemble(p, c.src)));
    EXPECT_EQ(c.err, e.str());
    EXPECT_EQ(c.err.empty() ? 0 : 1, p.err);
  }
}

TEST(Ctrl, LongTypeLineLosesNoText) {
  std::string text(1 << 20, 'x');
  Plasm p;
  std::string out = assemble(p, "TYPE \"" + text + "\n");
  EXPECT_EQ(text + "\x0f", out);
}

TEST(Ctrl, AnySourceAssembles) {
  // Every byte value, in every position of a short line, and NULs: no crash, always an SI.
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (std::string src : {all, std::string(1000, '\0'), all + "TYPE \"" + all, "\"" + all + "\n" + all}) {
    Plasm p;
    std::string out = assemble(p, src);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(0x0F, out.back());
  }
}

}  // namespace
}  // namespace plasm
