#include <gtest/gtest.h>

#include <vector>

#include "naplps/codeext.h"
#include "plasm/plasm.h"
#include "plasm/test_util.h"

namespace plasm {
namespace {

using test::hex;
using test::written;

TEST(Gselect, Sequences) {
  struct {
    bool env8bit;
    bool after_nsr;  // start from the state NSR leaves instead of the program start
    std::vector<int> sets;
    std::string_view bytes;  // written by all the selections
    int gl;
    int grbit;  // after the last selection
  } const cases[] = {
      {true, false, {0x42}, "", 0, 0},
      {true, false, {0x57}, "0e", 1, 0},
      {true, false, {0x57, 0x57}, "0e", 1, 0},
      // G0 sits in GR until the first NSR: primary text goes there rather than after SI.
      {true, false, {0x57, 0x42}, "0e", 1, 0x80},
      {false, false, {0x57, 0x42}, "0e 0f", 0, 0},
      {true, true, {0x57}, "", 0, 0x80},
      {true, true, {0x57, 0x42}, "", 0, 0},
      {false, true, {0x57}, "0e", 1, 0},
      {true, false, {0x7C}, "1b 6e", 2, 0},
      {true, false, {0x7D}, "1b 6f", 3, 0},
      {true, false, {0x7A}, "1b 2e 7a 1b 6e", 2, 0},
      {true, false, {0x7B}, "1b 2e 7b 1b 6e", 2, 0},
      {true, false, {0x49}, "1b 2a 49 1b 6e", 2, 0},
      {true, false, {0x2442}, "1b 24 2a 42 1b 6e", 2, 0},
      {true, false, {0x2440}, "1b 2a 40 1b 6e", 2, 0},  // no "$" for the old final
      {true, false, {0x47}, "1b 2a 47 1b 6e", 2, 0},
      {true, false, {0x1234}, "1b 2a 34 1b 6e", 2, 0},   // any number: a 94-set, low 7 bits
      // A new set goes into G3 only while G2 is in GL, displacing what G3 held.
      {true, false, {0x49, 0x2442, 0x49}, "1b 2a 49 1b 6e 1b 24 2b 42 1b 6f 1b 6e", 2, 0},
      {true, false, {0x49, 0x2442, 0x49, 0x7D}, "1b 2a 49 1b 6e 1b 24 2b 42 1b 6f 1b 6e 1b 2f 7d 1b 6f", 3, 0},
      {true, false, {0x7D, 0x49}, "1b 6f 1b 2a 49 1b 6e", 2, 0},  // from G3 into G2
      {true, false, {0x7C, 0x7B}, "1b 6e 1b 2f 7b 1b 6f", 3, 0},
      // The set in GL wins over GR even when it is in both.
      {true, false, {0x42}, "", 0, 0},
      {false, false, {0x49, 0x42, 0x49}, "1b 2a 49 1b 6e 0f 1b 6e", 2, 0},
  };
  for (const auto& c : cases) {
    Plasm p;
    p.env8bit = c.env8bit;
    if (c.after_nsr) p.cx = naplps::after_nsr;
    std::string out = written(p, [&](Plasm& q) {
      for (int set : c.sets) gselect(q, set);
    });
    SCOPED_TRACE(testing::PrintToString(c.sets));
    EXPECT_EQ(c.bytes, hex(out));
    EXPECT_EQ(c.gl, p.cx.gl);
    EXPECT_EQ(c.grbit, p.grbit);
    EXPECT_EQ(0x42, p.cx.gset[0]);  // G0 and G1 never change
    EXPECT_EQ(0x57, p.cx.gset[1]);
  }
}

TEST(Gselect, RecordsTheSetDesignated) {
  Plasm p;
  written(p, [](Plasm& q) {
    gselect(q, 0x2440);
    gselect(q, 0x49);
  });
  EXPECT_EQ((std::array<int, 4>{0x42, 0x57, 0x2440, 0x49}), p.cx.gset);
  EXPECT_EQ(3, p.cx.gl);
}

TEST(Designate, Sequences) {
  struct {
    int pos, set;
    std::string_view bytes;
  } const cases[] = {
      {2, 0x49, "1b 2a 49"},  {3, 0x49, "1b 2b 49"},       {2, 0x2442, "1b 24 2a 42"},
      {3, 0x2442, "1b 24 2b 42"}, {2, 0x7C, "1b 2a 7c"},   {3, 0x7C, "1b 2b 7c"},
      {2, 0x7D, "1b 2e 7d"},  {3, 0x7D, "1b 2f 7d"},       {2, 0x7A, "1b 2e 7a"},
      {3, 0x7B, "1b 2f 7b"},  {0, 0x57, "1b 2c 57"},       {1, 0x42, "1b 29 42"},
  };
  for (const auto& c : cases) {
    Plasm p;
    EXPECT_EQ(c.bytes, hex(written(p, [&](Plasm& q) { _designate(q, c.pos, c.set); })));
    EXPECT_EQ(c.set, p.cx.gset[c.pos]);
  }
}

TEST(Output, ShiftsAndControls) {
  struct {
    void (*op)(Plasm&);
    std::string_view bytes;
    int gl;
  } const cases[] = {
      {_si, "0f", 0}, {_so, "0e", 1}, {_ls2, "1b 6e", 2}, {_ls3, "1b 6f", 3}, {_nsr, "1f", 0},
  };
  for (const auto& c : cases) {
    Plasm p;
    p.cx.gl = 2;
    EXPECT_EQ(c.bytes, hex(written(p, c.op)));
    EXPECT_EQ(c.gl, p.cx.gl);
  }
}

TEST(Output, NsrResetsTheCodeExtension) {
  Plasm p;
  p.cx.gset[2] = 0x49;
  p.cx.gl = 2;
  p.cx.mvl = 7;
  p.cx.svl = 3;
  written(p, _nsr);
  EXPECT_EQ(naplps::after_nsr, p.cx);
}

TEST(Output, LowEightBitsAndGrBit) {
  Plasm p;
  EXPECT_EQ("ff 00 80", hex(written(p, [](Plasm& q) {
              _nputc(q, 0x1FF);
              _nputc(q, 0x100);
              _nputc(q, -128);
            })));
  p.grbit = 0x80;
  EXPECT_EQ("c1 80 ff", hex(written(p, [](Plasm& q) {
              gputc(q, 0x41);
              gputc(q, 0x80);  // already has bit 7
              gputc(q, 0x17F);
            })));
  EXPECT_EQ(6u, p.nout);
}

TEST(Output, Putc1set) {
  Plasm p;
  EXPECT_EQ("80 86 9f", hex(written(p, [](Plasm& q) {
              putc1set(q, 0x40);
              putc1set(q, 0x46);
              putc1set(q, 0x5F);
            })));
  p.env8bit = false;
  EXPECT_EQ("1b 40 1b 5f", hex(written(p, [](Plasm& q) {
              putc1set(q, 0x40);
              putc1set(q, 0x5F);
            })));
}

}  // namespace
}  // namespace plasm
