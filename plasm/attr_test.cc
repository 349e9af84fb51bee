/*
 * Assembles short sources and compares the bytes written, then the operand lengths left behind.
 * RESET and DOMAIN change cx.mvl and cx.svl, which set how many bytes later coordinates, colours
 * and addresses take, so several rows put another command after them. Other rows break off early,
 * to show which bytes are already out when a number is missing.
 */
#include <gtest/gtest.h>

#include "plasm/plasm.h"
#include "plasm/test_util.h"

namespace plasm {
namespace {

using test::hexof;
using test::Opts;

TEST(Attr, Commands) {
  // SO, 0e, comes before PDI codes in their 7-bit form. After NSR in 8-bit mode they have the high
  // bit set and need no SO: 3d 5c 41 becomes bd dc c1. TEXTURE -1 gives 38, since -1 << 3 is -8
  // and 0x40 - 8 is 0x38.
  struct {
    std::string_view src;
    std::string_view bytes;
    Opts opts = {};
  } const cases[] = {
      {"RESET", "0e 20 0f"},
      {"RESET 1", "0e 20 48 0f"},
      {"RESET 1 2", "0e 20 4c 0f"},
      {"RESET 0 0 1", "0e 20 41 0f"},
      {"RESET 0 0 2", "0e 20 41 0f"},
      {"RESET 0 0 0", "0e 20 40 0f"},
      {"RESET 0 0 0 1", "0e 20 40 60 0f"},
      {"RESET 0 0 0 1 1 FOO", "0e 20 40 70 0f"},
      {"RESET 1 2 1 1 0 1 0 1 0", "0e 20 4d 6a 0f"},
      {"RESET 1 2 1 1 0 1 0 1 0 5 6", "0e 20 4d 6a 0f"},  // no pairs after RESET
      {"DOMAIN", "0e 21 0f"},
      {"DOMAIN 0 3 1 (128,128)", "0e 21 4d 52 40 40 40 0f"},
      {"DOMAIN 0 3 1 LINEA (0,0) SELECTCOLOR 1", "0e 21 4d 28 40 40 40 40 3e 44 40 0f"},
      // Without its third number DOMAIN writes no byte, but the new length holds.
      {"DOMAIN 0 3 POINTA (0,0)", "0e 21 26 40 40 40 40 0f"},
      {"DOMAIN 0 8 0 POINTA (0,0)", "0e 21 60 26 40 40 40 40 40 40 40 40 40 0f"},
      {"DOMAIN 1 0 0 (-1,-1)", "0e 21 60 7f 0f"},
      {"TEXT 1 2 3", "0e 22 5b 0f"},
      {"TEXT 1", "0e 22 50 0f"},
      {"TEXT 1 2 3 0", "0e 22 5b 40 0f"},
      {"TEXT 1 2 3 0 1 2 (10,10)", "0e 22 5b 46 40 49 52 0f"},
      {"TEXT 4 0 0", "0e 22 80 0f"},  // fields spill unmasked
      {"TEXTURE 1 0 2", "0e 23 4a 0f"},
      {"TEXTURE 1 0 2 (10,10)", "0e 23 4a 40 49 52 0f"},
      {"TEXTURE 8 0 0", "0e 23 80 0f"},
      {"TEXTURE 2.7 .5 0x3", "0e 23 50 0f"},  // whole numbers: 2, 0, 0
      {"TEXTURE -1", "0e 23 38 0f"},
      {"SETCOLOR (7,0,0) (0,7,0)", "0e 3c 64 60 40 52 50 40 0f"},
      {"SETCOLOR 7 0 LINEA", "0e 3c 28 0f"},
      {"SETCOLOR (7.875,7.875,7.875)", "0e 3c 7f 7f 7f 0f"},
      {"SETCOLOR (-1,8,0)", "0e 3c 64 60 40 0f"},  // 13 bits: -1 is 7, 8 is 0
      {"SELECTCOLOR 1 15", "0e 3e 44 7c 0f"},
      {"SELECTCOLOR", "0e 3e 0f"},
      {"DOMAIN 0 2 1 SELECTCOLOR 1", "0e 21 49 3e 44 40 0f"},
      {"BLINK 3 10 20 30", "0e 3f 4c 4a 54 5e 0f"},
      {"BLINK 3 10", "0e 3f 4c 4a 0f"},
      {"BLINK 3 10 20 30 1 64 65", "0e 3f 4c 4a 54 5e 44 40 41 0f"},
      {"WAIT", "0e 3d 5c 0f"},
      {"WAIT 10 20", "0e 3d 5c 4a 54 0f"},
      {"WAIT 70", "0e 3d 5c 46 0f"},
      {"WAIT -1", "0e 3d 5c 7f 0f"},
      {"WAIT 10 20", "0f", {.w = true}},
      {"WAIT 10 20 CS", "0c 0f", {.w = true}},
      {"NSR WAIT 1", "1f 0f bd dc c1 0f"},
      {"NSR SETCOLOR (7,0,0)", "1f 0f bc e4 e0 c0 0f"},
      {"NSR WAIT 1", "1f 0f 0e 3d 5c 41 0f", {.bit7 = true}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.bytes, hexof(c.src, c.opts)) << c.src;
}

TEST(Attr, OperandLengths) {
  // The lengths start at 2 and 0, as DOMAIN 0 shows by changing neither. NSR and a nonzero third
  // number of RESET bring these values back. 99999999999 is held at the largest 32-bit value.
  struct {
    std::string_view src;
    int mvl, svl;
  } const cases[] = {
      {"DOMAIN 0 5 1", 5, 1},
      {"DOMAIN 0 5", 5, 0},
      {"DOMAIN 0", 2, 0},
      {"DOMAIN 0 5 1 RESET 0 0 1", 2, 0},
      {"DOMAIN 0 5 1 RESET 0 0 0", 5, 1},
      {"DOMAIN 0 5 1 RESET 0 0", 5, 1},
      {"DOMAIN 0 5 1 NSR", 2, 0},
      {"DOMAIN 1 -7 99999999999", -7, 2147483647},
  };
  for (const auto& c : cases) {
    // Each row needs a new Plasm, as lengths set by one source would carry over to the next.
    Plasm p;
    assemble(p, c.src);
    EXPECT_EQ(c.mvl, p.cx.mvl) << c.src;
    EXPECT_EQ(c.svl, p.cx.svl) << c.src;
  }
}

}  // namespace
}  // namespace plasm
