#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "naplps/codeext.h"
#include "unplasm/memout.h"

namespace unplasm {
namespace {

namespace nc = naplps;

TEST(Input, ReadErrorEndsTheInput) {
  // A directory opens but cannot be read.
  std::FILE* f = std::fopen(std::filesystem::temp_directory_path().c_str(), "rb");
  ASSERT_NE(nullptr, f);
  Unplasm u;
  setinput(u, f);
  EXPECT_EQ(-1, nc::peek(u.rd));
  EXPECT_TRUE(u.in.rderr);
  std::fclose(f);
}

TEST(Initgset, RestoresTheStartState) {
  Unplasm u;
  u.rd.cx = {{0x2442, 0x7D, 0x7A, 0x43}, 3, 2, 7, 3};
  u.rd.dim = 1;
  initgset(u);
  EXPECT_EQ(nc::disassembler_start, u.rd.cx);
  EXPECT_EQ(0, u.rd.dim);
}

TEST(Disassemble, EachCallIsOneFreshInput) {
  Unplasm u;
  const std::string head = "* Reverse NAPLPS Assember Ver 1.20\n* NAPLPS code file \"";
  const std::string tail = "\"\n* Scale 256, Color value 8, Color Addr 16\n* .scale 256,256,8\n";
  std::FILE* const before = u.ofp;
  // The first input ends with PDI in GL and four-byte pairs; the second starts afresh.
  EXPECT_EQ(head + "one" + tail + "DOMAIN,0,3,0\n", disassemble(u, "\x0e\x21\x4c", "one"));
  EXPECT_EQ(head + "<stdin>" + tail + "TYPE \"A\n", disassemble(u, "A"));
  EXPECT_EQ(before, u.ofp);
  u.vflag = true;
  u.scale = 128;
  EXPECT_EQ(head + "v\"\n* Scale 128, Color value 8, Color Addr 16\n* .scale 128,128,8\nSO\nLINEA,(32,0)\n",
            disassemble(u, "\x0e\x28\x48\x40\x40", "v"));
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// What every listing keeps to: no empty line, no line opening with a comma, at most 80 columns
// (79 but for a TYPE line ending in a two-byte character), and a line end after the last line.
void expect_well_formed(const std::string& text) {
  ASSERT_FALSE(text.empty());
  EXPECT_EQ('\n', text.back());
  std::istringstream in(text);
  int n = 0;
  for (std::string line; std::getline(in, line); ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(line.empty());
    if (line.empty()) continue;
    EXPECT_NE(',', line[0]);
    EXPECT_LE(line.size(), line.starts_with("TYPE \"") ? 80u : 79u) << line;
  }
}

TEST(Corpus, EveryFileDecodes) {
  const std::filesystem::path dir = NAPLPS_CORPUS;
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    SCOPED_TRACE(e.path().string());
    const std::string bytes = slurp(e.path());
    for (bool v : {false, true}) {
      for (bool b : {false, true}) {
        Unplasm u;
        u.vflag = v;
        u.binmode = b;
        expect_well_formed(disassemble(u, bytes, e.path().filename().string()));
        EXPECT_EQ(0, u.col);
      }
    }
    ++files;
  }
  EXPECT_GT(files, 0);
}

TEST(Stream, ManyMegabytesOfAnyBytes) {
  // Pseudo-random bytes: every class, set and sequence, cut anywhere. Output is dropped.
  std::string bytes(16u << 20, '\0');
  std::uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  for (bool b : {true, false}) {
    // Without -b the first 0x1A would end the input: take them out.
    if (!b) std::replace(bytes.begin(), bytes.end(), '\x1a', '\x1c');
    Unplasm u;
    u.binmode = b;
    u.vflag = true;
    u.ofp = std::fopen("/dev/null", "wb");
    ASSERT_NE(nullptr, u.ofp);
    setinput(u, bytes);
    file(u);
    EXPECT_EQ(-1, nc::peek(u.rd));
    EXPECT_EQ(0, u.col);
    EXPECT_EQ(0, std::ferror(u.ofp));
    std::fclose(u.ofp);
  }
}

}  // namespace
}  // namespace unplasm
