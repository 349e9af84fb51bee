/*
 * Checks how the layout tables cut data bytes into parameters, operands and leftovers, and where
 * the listing and the drawing part. Literal bytes go through read_pdi or split, and show turns the
 * resulting item into one line of text to compare. A sweep over shapes, lengths and sizes then
 * holds the two ways of walking the values, each() and operator[], against one another. The last
 * test asks the parameter ranges of the controls directly.
 */
#include "naplps/layout.h"

#include <gtest/gtest.h>

#include <string>

namespace naplps {
namespace {

// A view, not a copy: the characters must outlive the span and any PdiItem cut from it.
std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// An item as "params n [marked] kind:len/whole ... | tail n".
std::string show(const PdiItem& it) {
  // Indexed by the value of Kind, so the order has to be that of its enumerators.
  static constexpr const char* kinds[] = {"pair", "triple", "address", "count", "byte"};
  std::string s = "params " + std::to_string(it.params.size());
  if (it.marked) s += " marked";
  // Walks by size() and operator[], so the expected texts test the index arithmetic and not
  // each().
  for (std::size_t i = 0; i < it.size(); ++i) {
    const Value v = it[i];
    s += std::string(" ") + kinds[static_cast<int>(v.kind)] + ":" + std::to_string(v.bytes.size()) + "/" +
         std::to_string(v.whole);
  }
  return s + " | tail " + std::to_string(it.tail.size());
}

// A value prints as bytes present/bytes when whole: four bytes at mvl 2 are pair:3/3 and pair:1/3.
// When parameter bytes are missing, as for TEXT with one of two, split leaves both operands and
// tail empty. A missing marker instead puts all the data in the tail.
TEST(Layout, ReadingsCutData) {
  struct {
    Reading how;
    int op;
    std::string_view data;
    int mvl, svl;
    std::string_view want;
  } const cases[] = {
      {Reading::listing, 0x28, "\x40\x40\x40\x52\x40\x40", 2, 0, "params 0 pair:3/3 pair:3/3 | tail 0"},
      {Reading::listing, 0x28, "\x40\x40\x40\x52", 2, 0, "params 0 pair:3/3 pair:1/3 | tail 0"},
      {Reading::listing, 0x28, "", 2, 0, "params 0 | tail 0"},
      {Reading::listing, 0x21, "\x4d\x52\x40\x40\x40", 3, 1, "params 1 pair:4/4 | tail 0"},
      {Reading::listing, 0x22, "\x5b", 2, 0, "params 1 | tail 0"},  // one parameter: no pairs
      {Reading::listing, 0x22, "\x5b\x46\x40\x49\x52", 2, 0, "params 2 pair:3/3 | tail 0"},
      {Reading::listing, 0x20, "\x4d\x6a\x40\x40\x40", 2, 0, "params 2 pair:3/3 | tail 0"},
      {Reading::drawing, 0x20, "\x4d\x6a\x40\x40\x40", 2, 0, "params 2 | tail 3"},
      {Reading::listing, 0x3c, "\x64\x60\x40", 2, 0, "params 0 triple:3/3 | tail 0"},
      {Reading::listing, 0x3e, "\x44\x7c", 2, 0, "params 0 address:1/1 address:1/1 | tail 0"},
      {Reading::listing, 0x3e, "\x44\x7c\x41", 2, 1, "params 0 address:2/2 address:1/2 | tail 0"},
      {Reading::listing, 0x3d, "\x5c\x4a\x54", 2, 0, "params 0 marked count:1/1 count:1/1 | tail 0"},
      {Reading::listing, 0x3d, "\x4a\x54", 2, 0, "params 0 | tail 2"},  // no marker: stray
      {Reading::drawing, 0x3d, "\x5c", 2, 0, "params 0 marked | tail 0"},
      {Reading::listing, 0x3f, "\x4c\x4a\x54\x5e\x4c\x41", 2, 0,
       "params 0 address:1/1 count:1/1 count:1/1 count:1/1 | tail 2"},  // one group
      {Reading::listing, 0x3f, "\x4c\x4a", 2, 1, "params 0 address:2/2 | tail 0"},
      {Reading::drawing, 0x3f, "\x4c\x4a\x54\x5e\x4c\x41", 2, 0,
       "params 0 address:1/1 count:1/1 count:1/1 count:1/1 address:1/1 count:1/1 | tail 0"},  // all groups
      {Reading::listing, 0x3a, "\x41\x42", 2, 0, "params 0 byte:1/1 byte:1/1 | tail 0"},
      {Reading::drawing, 0x3a, "\x40\x40\x41\x42", 1, 0, "params 0 pair:2/2 byte:1/1 byte:1/1 | tail 0"},
      {Reading::drawing, 0x3b, "\x40", 1, 0, "params 0 pair:1/2 | tail 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << pdinames[static_cast<std::size_t>(c.op - 0x20)] << " "
                                    << (c.how == Reading::listing ? "listing" : "drawing"));
    // read_pdi reads only mvl and svl of the state, so the other fields can stay as after_nsr has
    // them.
    CodeExt cx = after_nsr;
    cx.mvl = c.mvl;
    cx.svl = c.svl;
    const PdiItem it = read_pdi(c.how, c.op, bytes(c.data), cx);
    EXPECT_EQ(c.want, show(it));
    EXPECT_EQ(it.data.size(), it.taken() + it.tail.size());
  }
}

TEST(Layout, GroupsFollowOneAnother) {
  // plasm's BLINK: each group an address and three counts, the last cut short.
  const std::string_view d = "\x4c\x4a\x54\x5e\x4d\x41\x42";
  // With svl 0 a cycle is 1 + 3 * 1 = 4 bytes, so seven bytes make one full group of four values
  // and a second of three.
  const PdiItem it = split(0x3f, pdi_layout(0x3f), Args::groups, bytes(d), 2, 0);
  EXPECT_EQ("params 0 address:1/1 count:1/1 count:1/1 count:1/1 address:1/1 count:1/1 count:1/1 | tail 0", show(it));
  // Value 4 is the second group's head: 4 / 4 = 1 cycle, remainder 0, hence byte 4.
  EXPECT_EQ(0x4d, it[4].bytes[0]);
  EXPECT_EQ(0x41, it.from(5)[0]);
}

TEST(Layout, ValuesCoverTheOperands) {
  // For every shape, lengths and size: the values lie end to end over the operand bytes,
  // only the last short, and each() gives what operator[] gives.
  const std::array<std::uint8_t, 40> bytes{};
  // Args::none is left out, as it has no values to walk.
  for (Args a : {Args::pairs, Args::triples, Args::addresses, Args::counts, Args::group, Args::groups, Args::bytes,
                 Args::step}) {
    for (int mvl = 0; mvl < 8; ++mvl) {
      for (int svl = 0; svl < 4; ++svl) {
        for (std::size_t n = 0; n <= bytes.size(); ++n) {
          SCOPED_TRACE(testing::Message() << "args " << static_cast<int>(a) << " mvl " << mvl << " svl " << svl << " n " << n);
          // The row of 0x24 has neither parameters nor a marker, so all n bytes reach the shape
          // under test; the opcode 0x3f is merely stored in the item.
          const PdiItem it = split(0x3f, pdi_layout(0x24), a, std::span(bytes).first(n), mvl, svl);
          // Only a group has a bound: at svl 3 it takes at most 4 + 3 = 7 bytes and the rest must
          // turn up in the tail.
          EXPECT_EQ(n, it.operands.size() + it.tail.size());
          std::size_t at = 0, i = 0;
          it.each([&](const Value& v) {
            // A failed ASSERT leaves only this lambda; each() still goes on to the next value.
            ASSERT_LT(i, it.size());
            // Compares addresses, since the bytes are all zero and their contents could not show a
            // shifted value.
            EXPECT_EQ(it.operands.data() + at, v.bytes.data());
            EXPECT_EQ(it[i].bytes.size(), v.bytes.size());
            EXPECT_EQ(it[i].kind, v.kind);
            EXPECT_TRUE(v.bytes.size() == v.whole || at + v.bytes.size() == it.operands.size());
            at += v.bytes.size();
            ++i;
          });
          EXPECT_EQ(it.operands.size(), at);
          // size() computes the count by division while i was counted by walking, so a rounding
          // slip for a short last value shows here.
          EXPECT_EQ(it.size(), i);
        }
      }
    }
  }
}

// The byte is an int so that -1 can stand for no byte. The has() test for b >= 0 matters there: -1
// masked with 0x7F is 0x7F, which the APS drawing range would take. The mask also explains 0xA5:
// it becomes 0x25 for the drawing but stays above 0x7E for the listing.
TEST(Layout, ParameterRanges) {
  struct {
    bool c1;
    int code;
    int byte;
    bool listing, drawing;
  } const cases[] = {
      {false, aps_code, 0x20, true, true},   {false, aps_code, 0x7F, false, true},
      {false, aps_code, 0xA5, false, true},  // GR: the renderer drops bit 7
      {false, aps_code, 0x1F, false, false}, {false, aps_code, -1, false, false},
      {false, nsr_code, 0x40, true, true},   {false, nsr_code, 0x3F, false, false},
      {false, nsr_code, 0x7F, false, false}, {true, c1_repeat, 0x7E, true, true},
      {true, c1_repeat, 0x20, false, false}, {true, 0, 0x7F, true, true},
      {true, 4, 0x1F, false, true},  // any byte is the renderer's identifier
      {true, 3, 0x80, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.c1 ? "C1 " : "C0 ") << c.code << " byte " << c.byte);
    const ParamLayout* p = param_layout(c.c1, c.code);
    // Has to be an ASSERT, because the next lines dereference p.
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(c.listing, p->reads[static_cast<std::size_t>(Reading::listing)].has(c.byte));
    EXPECT_EQ(c.drawing, p->reads[static_cast<std::size_t>(Reading::drawing)].has(c.byte));
  }
  // Controls without a row give nullptr, which a caller must test before using the result.
  EXPECT_EQ(nullptr, param_layout(true, c1_end));
  EXPECT_EQ(nullptr, param_layout(false, 0x0C));
}

}  // namespace
}  // namespace naplps
