#include <gtest/gtest.h>

#include <functional>

#include "naplps/operand.h"

#include "plasm/plasm.h"
#include "plasm/test_util.h"

namespace plasm {
namespace {

using test::hex;
using test::hexof;
using test::Opts;

// Pairs at the default scale, three bytes each: (0,0) 40 40 40, (10,10) 40 49 52,
// (10,20) 40 4a 54, (20,30) 40 53 66, (20,40) 40 55 60, (128,128) 52 40 40.
TEST(Draw, Commands) {
  struct {
    std::string_view src;
    std::string_view bytes;
    Opts opts = {};
  } const cases[] = {
      {"LINEA", "0e 28 0f"},
      {"LINEA (0,0) (128,128)", "0e 28 40 40 40 52 40 40 0f"},
      {"linea 0 0 128 128", "0e 28 40 40 40 52 40 40 0f"},
      {"LINEA (0,0) 5", "0e 28 40 40 40 0f"},  // a lone number is dropped
      {"POINTA 5 SETCOLOR", "0e 26 3c 0f"},
      {"POINTA (12.25,0)", "0e 26 40 48 60 0f"},
      {"POINTA (-1,-1)", "0e 26 7f 7f 7f 0f"},
      {"POINTA (128,128)", "0e 26 49 40 40 0f", {.scale = 512}},
      {"POLYLA (10,10) (20,30)", "0e 34 40 49 52 40 4a 54 0f"},
      {"RECTLA (10,10) (30,40)", "0e 30 40 49 52 40 55 60 0f"},
      {"SRECTLA (10,10) (30,40)", "0e 32 40 49 52 40 53 66 0f"},
      {"SRECTLA (10,10) (30,40) (0,0)", "0e 32 40 49 52 40 53 66 40 40 40 0f"},
      // One arc, absolute then relative twice; the fourth point starts the next arc.
      {"SARCLA (0,0) (10,10) (30,40) (10,10)", "0e 2e 40 40 40 40 49 52 40 53 66 40 49 52 0f"},
      {"SPOLYLA (10,10) (20,30) (30,40)", "0e 36 40 49 52 40 4a 54 40 49 52 0f"},
      {"FIELD (0,0) (100,50)", "0e 38 40 40 40 48 66 62 0f"},
      // FIELD leaves the current point where POINTA put it.
      {"POINTA (10,10) FIELD (0,0) POLYLA (20,30)", "0e 26 40 49 52 38 40 40 40 34 40 4a 54 0f"},
      // Every pdi point becomes the current point, relative opcode or not.
      {"POINTR (10,10) POLYLA (20,30)", "0e 27 40 49 52 34 40 4a 54 0f"},
      // Displacements wrap: 400 units are sent as -112.
      {"POINTA (-200,0) POLYLA (200,0)", "0e 26 60 78 40 34 70 50 40 0f"},
      {"INCRLINE 0x41 65 \"AB\n", "0e 3a 41 41 41 42 0f"},
      {"INCRPOINT -1 0x1FF 017", "0e 39 ff ff 0f 0f"},
      // After NSR the PDI set is in GR: opcodes and data bytes carry bit 7, no shift.
      {"NSR POINTA", "1f 0f a6 0f"},
      {"NSR LINEA (0,0)", "1f 0f a8 c0 c0 c0 0f"},
      {"NSR INCRPOINT 1", "1f 0f b9 81 0f"},
      {"NSR POINTA", "1f 0f 0e 26 0f", {.bit7 = true}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.bytes, hexof(c.src, c.opts)) << c.src;
}

TEST(Draw, CurrentPoint) {
  constexpr int u = 32;  // fixed-point steps of one unit at scale 256
  struct {
    std::string_view src;
    int x, y;  // in units
  } const cases[] = {
      {"POLYLA (10,10) (20,30)", 20, 30},
      {"RECTLA (10,10) (30,40)", 30, 0},  // a rectangle moves only x
      {"SRECTLA (10,10) (30,40)", 10, 10},
      {"SARCLA (0,0) (10,10) (30,40) (10,20)", 10, 20},
      {"SARCLA (5,5) (10,10)", 10, 10},  // the complete part of a cut arc
      {"SPOLYLA (10,10) (20,30) (30,40)", 30, 40},
      {"POINTR (10,10)", 10, 10},
      {"LINEA (1,2) (3,4) 5", 3, 4},
      {"FIELD (10,10)", 0, 0},
      {"DOMAIN 0 2 0 (10,10) TEXT 0 0 0 0 0 0 (9,9) TEXTURE 0 0 0 (8,8)", 0, 0},
      {"POINTA (7,7) NSR RESET 0 0 1", 7, 7},
  };
  for (const auto& c : cases) {
    Plasm p;
    assemble(p, c.src);
    EXPECT_EQ(c.x * u, p.px) << c.src;
    EXPECT_EQ(c.y * u, p.py) << c.src;
  }
}

TEST(Draw, StateCarriesOverToTheNextInput) {
  Plasm p;
  EXPECT_EQ("0e 26 40 49 52 0f", hex(assemble(p, "POINTA (10,10)")));
  // The input ended with SI, so the next one shifts again; the point is still (10,10).
  EXPECT_EQ("0e 34 40 4a 54 0f", hex(assemble(p, "POLYLA (20,30)")));
}

TEST(Draw, OutputLimitStopsOperandBytes) {
  Plasm p;
  p.outmax = 100;
  std::string out = assemble(p, "DOMAIN 0 2000000000 0 (1,1) (2,2) LINEA (0,0)");
  EXPECT_LE(out.size(), 110u);
  EXPECT_EQ(2000000000, p.cx.mvl);
  EXPECT_EQ(0x0F, out.back());  // the input still ends with SI
}

// The bytes of a long operand, one by one: what putoperand must write.
std::string bytewise(std::int64_t n, const std::function<int(std::uint32_t)>& byte) {
  std::string s;
  for (std::int64_t k = 0; k < n; ++k) s += static_cast<char>(byte(static_cast<std::uint32_t>(k)));
  return s;
}

TEST(Draw, LongOperandsAreWrittenWhole) {
  // 41 bytes a pair and a triple, 38 an address: past operand_alike, as one run.
  constexpr std::int32_t u = naplps::unit / 256;
  const std::string want = "\x0e\x21" + std::string(1, static_cast<char>(naplps::domain_byte(0, 40, 37))) + "\x26" +
                           bytewise(41, [](std::uint32_t k) { return naplps::pair_byte(3 * u, -5 * u, k); }) + "\x3c" +
                           bytewise(41, [](std::uint32_t k) { return naplps::triple_byte(8192, 4096, 0, k); }) + "\x3e" +
                           bytewise(38, [](std::uint32_t k) { return naplps::addr_byte(5 * 512, k); }) + "\x0f";
  Plasm p;
  EXPECT_EQ(hex(want), hex(assemble(p, "DOMAIN 0 40 37 POINTA (3,-5) SETCOLOR (8,4,0) SELECTCOLOR 5")));
  // After NSR the PDI set is in GR: the run has bit 7 as every other byte.
  Plasm q;
  const std::string gr = bytewise(41, [](std::uint32_t k) { return naplps::pair_byte(u, u, k) | naplps::gr_bit; });
  EXPECT_EQ(hex("\x1f\x0f\xa1" + std::string(1, static_cast<char>(naplps::domain_byte(0, 40, 0) | naplps::gr_bit)) + "\xa6" + gr +
                "\x0f"),
            hex(assemble(q, "NSR DOMAIN 0 40 0 POINTA (1,1)")));
}

TEST(Draw, OutputLimitPastABlock) {
  // The run of a huge pair fills the block, which goes out, and stops at the limit.
  Plasm p;
  p.outmax = io_block + 100;
  p.env8bit = false;
  const std::string out = assemble(p, "DOMAIN 0 2000000000 0 (1,1) LINEA (2,2)");
  const std::string head = "\x0e\x21" + std::string(1, static_cast<char>(naplps::domain_byte(0, 2000000000, 0)));
  const std::string pair = bytewise(static_cast<std::int64_t>(p.outmax - head.size()),
                                    [](std::uint32_t k) { return naplps::pair_byte(naplps::unit / 256, naplps::unit / 256, k); });
  ASSERT_EQ(head.size() + pair.size() + 2, out.size());  // and the opcode of LINEA, and SI
  EXPECT_TRUE(out == head + pair + "\x28\x0f");
  EXPECT_EQ(p.outmax + 2, p.nout);
}

TEST(Draw, NegativeOperandLengthWritesNoPairBytes) {
  EXPECT_EQ("0e 21 fc 26 3c 0f", hexof("DOMAIN 0 -1 0 POINTA (1,1) SETCOLOR (7,7,7)"));
}

}  // namespace
}  // namespace plasm
