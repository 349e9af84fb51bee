// What plasm writes after each opcode and control is what the table of layouts says the
// readers take: one command per row, its bytes cut by the row's columns.
#include <gtest/gtest.h>

#include <string>

#include "naplps/layout.h"
#include "plasm/test_util.h"

namespace plasm {
namespace {

namespace nc = naplps;

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The opcode's data bytes in what a command assembles to: the bytes after its first byte
// in 0x20..0x3F, up to the first that is no data byte.
std::string data_of(std::string_view out, int op) {
  const std::size_t at = out.find(static_cast<char>(op));
  if (at == std::string_view::npos) return {};
  std::size_t end = at + 1;
  while (end < out.size() && (static_cast<unsigned char>(out[end]) & 0x40) != 0) ++end;
  return std::string(out.substr(at + 1, end - at - 1));
}

TEST(Layout, PlasmWritesWhatTheRowsSay) {
  // Operands for each kind of row; values counts what the command's numbers make.
  struct {
    std::string_view operands;
    std::size_t values;
  } const by_args[] = {
      /* none */ {"1 2 1 1 0 1 0 1 0", 0},
      /* pairs */ {"(1,2) (3,-4) (0.5,0)", 3},
      /* triples */ {"(7,0,0) (0,7,3)", 2},
      /* addresses */ {"1 15 3", 3},
      /* counts */ {"10 20", 2},
      /* group */ {"", 0},
      /* groups */ {"3 10 20 30 4 1 2 3", 8},
      /* bytes */ {"0x41 0x42 0x7f", 3},
      /* step */ {"", 0},
  };
  for (int op = 0x20; op < 0x40; ++op) {
    const nc::PdiLayout& row = nc::pdi_layout(op);
    SCOPED_TRACE(std::string(row.name));
    const Cmd* cmd = lookup(row.name);
    ASSERT_NE(nullptr, cmd);
    ASSERT_EQ(op, cmd->code);
    std::string params;
    if (row.name == "DOMAIN") params = "0 2 0 ";
    if (row.name == "TEXT") params = "1 2 3 0 1 2 ";
    if (row.name == "TEXTURE") params = "1 0 2 ";
    const auto& o = by_args[static_cast<std::size_t>(row.writes)];
    Plasm p;
    const std::string data = data_of(assemble(p, std::string(row.name) + " " + params + std::string(o.operands) + "\n"), op);
    const nc::PdiItem it = nc::split(op, row, row.writes, bytes(data), p.cx.mvl, p.cx.svl);
    EXPECT_EQ(row.params, it.params.size());
    EXPECT_EQ(row.marker >= 0, it.marked);
    EXPECT_EQ(o.values, it.size());
    EXPECT_TRUE(it.tail.empty());
    for (std::size_t i = 0; i < it.size(); ++i) EXPECT_EQ(it[i].whole, it[i].bytes.size()) << "value " << i;

    // Each reading takes all of it, but where a row's columns part from plasm's.
    for (nc::Reading how : {nc::Reading::listing, nc::Reading::drawing}) {
      const nc::Args reads = row.reads[static_cast<std::size_t>(how)];
      const nc::PdiItem r = nc::read_pdi(how, op, bytes(data), p.cx);
      if (reads == row.writes || (reads == nc::Args::pairs && row.writes == nc::Args::none)) {
        EXPECT_TRUE(r.tail.empty());
      } else if (reads == nc::Args::group) {
        EXPECT_EQ(data.size() - (1 + 3), r.tail.size());  // the later groups
      } else if (reads == nc::Args::none) {
        EXPECT_EQ(data.size() - row.params, r.tail.size());
      } else {
        EXPECT_EQ(nc::Args::bytes, row.writes);
        EXPECT_TRUE(r.tail.empty());  // bytes read another way
      }
    }
  }
}

TEST(Layout, PlasmValuesComeBack) {
  Plasm p;
  const std::string d = data_of(assemble(p, "LINEA (1,2) (3,-4)\n"), 0x28);
  const nc::PdiItem it = nc::read_pdi(nc::Reading::listing, 0x28, bytes(d), p.cx);
  ASSERT_EQ(2u, it.size());
  EXPECT_EQ((nc::Pair{32, 64}), nc::unpack_pair(it[0].bytes));
  EXPECT_EQ((nc::Pair{96, -128}), nc::unpack_pair(it[1].bytes));
  Plasm q;
  const std::string w = data_of(assemble(q, "WAIT 10 20\n"), 0x3d);
  const nc::PdiItem wi = nc::read_pdi(nc::Reading::listing, 0x3d, bytes(w), q.cx);
  ASSERT_EQ(2u, wi.size());
  EXPECT_EQ(0x40 + 10, wi[0].bytes[0]);
  EXPECT_EQ(0x40 + 20, wi[1].bytes[0]);
}

TEST(Layout, PlasmParametersAreInBothRanges) {
  struct {
    std::string_view src;
    bool c1;
    int code;
    std::array<int, 2> values;
  } const cases[] = {
      {"APS 10 6", false, nc::aps_code, {10, 6}},
      {"APS 0 94", false, nc::aps_code, {0, 94}},
      {"NSR 1 2", false, nc::nsr_code, {1, 2}},
      {"NSR 0 62", false, nc::nsr_code, {0, 62}},
      {"REPEAT 5", true, nc::c1_repeat, {5}},
      {"DEFMACRO 0x41", true, 0, {0x41}},
      {"DEFTEXTURE 0x44", true, 4, {0x44}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.src));
    const nc::ParamLayout* row = nc::param_layout(c.c1, c.code);
    ASSERT_NE(nullptr, row);
    Plasm p;
    const std::string out = assemble(p, std::string(c.src) + "\n");
    // The control in its 8-bit form, then its parameter bytes.
    const std::size_t at = out.find(static_cast<char>(c.c1 ? 0x80 + c.code : c.code));
    ASSERT_NE(std::string::npos, at);
    ASSERT_LE(at + 1 + row->count, out.size());
    for (std::size_t i = 0; i < row->count; ++i) {
      const int b = static_cast<unsigned char>(out[at + 1 + i]);
      for (const nc::Range& r : row->reads) EXPECT_TRUE(r.has(b)) << "byte " << b;
      EXPECT_EQ(c.values[i], (b & row->reads[0].mask) - row->offset);
    }
  }
}

}  // namespace
}  // namespace plasm
