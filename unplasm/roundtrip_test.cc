// Round trip with the assembler: a listing, assembled by plasm -7 and disassembled again, gives
// the same listing.
//
// Differences allowed, and why:
// - A number with more than four fraction digits (a step finer than 1/16 at the factor in use,
//   such as 1/32 with four-byte colours or five-byte pairs) is read by plasm to four digits
//   only, so it comes back one step nearer to zero: its magnitude r satisfies
//   |a| - 2^-d <= r <= |a| cut to four digits, where d is a's number of fraction digits (a's
//   step is at most 2^-d), and its sign is kept unless it becomes 0.
//   Lines are compared as items (continuation lines joined), since shorter numbers wrap
//   differently.
// - After RESET with its domain reset bit while DOMAIN has set other lengths than 2 and 0,
//   plasm goes back to the default lengths and unplasm does not; the items after it are not
//   compared, up to the end of that input.
// - The header names the input, which is "<stdin>" the second time; it is not compared.
// Nothing else may differ. The other differences between the programs cannot arise from
// these inputs: WAIT without its marker, RESET with pairs after its nine numbers, and sets
// given by number that plasm designates otherwise do not occur in the corpus, and plasm
// writes none of them; the corpus and the fixtures below are checked for that by this test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>

#include "tests/proc.h"

namespace {

namespace fs = std::filesystem;

proc::Result run_unplasm(const std::string& bytes) { return proc::run(UNPLASM_EXE, {"-"}, bytes); }

// Bytes from plasm; its standard error says where the output went.
std::string assemble(const std::vector<std::string>& args, const std::string& in) {
  const proc::Result r = proc::run(PLASM_EXE, args, in);
  EXPECT_EQ(0, r.status) << r.err;
  return r.out;
}

// Listing lines after the header, continuation lines joined to their item.
std::vector<std::string> items(const std::string& listing) {
  std::vector<std::string> out;
  std::istringstream in(listing);
  std::string line;
  for (int i = 0; i < 4 && std::getline(in, line); ++i) EXPECT_TRUE(line.starts_with("* ")) << line;
  while (std::getline(in, line)) {
    const bool cont = !line.empty() && std::string_view("(-.0123456789").find(line[0]) != std::string_view::npos;
    if (cont && !out.empty())
      out.back() += "," + line;
    else
      out.push_back(line);
  }
  return out;
}

// A decimal number of the listing as an exact fraction n / 10^d.
struct Dec {
  long long n;  // signed
  int d;        // fraction digits
};
Dec parse(std::string_view s) {
  Dec v{0, 0};
  bool neg = !s.empty() && s[0] == '-', frac = false;
  for (char c : s.substr(neg ? 1 : 0)) {
    if (c == '.') {
      frac = true;
      continue;
    }
    v.n = v.n * 10 + (c - '0');
    if (frac) ++v.d;
  }
  if (neg) v.n = -v.n;
  return v;
}
long long pow10(int d) {
  long long p = 1;
  while (d-- > 0) p *= 10;
  return p;
}

// True when b is what a becomes through plasm's four-digit reading and the stream's step.
bool shortened(std::string_view a, std::string_view b) {
  const Dec x = parse(a), y = parse(b);
  if (x.d <= 4 || y.d > x.d) return false;
  if (y.n != 0 && (y.n < 0) != (x.n < 0)) return false;
  // Everything in units of 10^-d with d = x.d; 2^-d is 5^d of them.
  const long long m = std::llabs(x.n), r = std::llabs(y.n) * pow10(x.d - y.d);
  const long long m4 = m / pow10(x.d - 4) * pow10(x.d - 4);
  long long step = 1;
  for (int i = 0; i < x.d; ++i) step *= 5;
  return m - step <= r && r <= m4 && r < m;
}

// Splits an item into its numbers and the text between them.
struct Parts {
  std::vector<std::string> nums, rest;
};
Parts split(const std::string& s) {
  Parts p;
  std::string cur;
  std::size_t i = 0;
  auto isd = [&](std::size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
  while (i < s.size()) {
    // A number starts a token: after a separator, as the listing writes them (not 0x.. hex).
    const bool start = (i == 0 || s[i - 1] == ',' || s[i - 1] == '(') &&
                       (isd(i) || (s[i] == '-' && isd(i + 1))) && !(s[i] == '0' && i + 1 < s.size() && s[i + 1] == 'x');
    if (!start) {
      cur += s[i++];
      continue;
    }
    std::size_t j = i + 1;
    while (j < s.size() && (isd(j) || s[j] == '.')) ++j;
    p.rest.push_back(cur);
    cur.clear();
    p.nums.push_back(s.substr(i, j - i));
    i = j;
  }
  p.rest.push_back(cur);
  return p;
}

bool same_item(const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (a.starts_with("TYPE \"") || a.starts_with("*")) return false;  // text and comments exactly
  const Parts x = split(a), y = split(b);
  if (x.rest != y.rest || x.nums.size() != y.nums.size()) return false;
  for (std::size_t i = 0; i < x.nums.size(); ++i)
    if (x.nums[i] != y.nums[i] && !shortened(x.nums[i], y.nums[i])) return false;
  return true;
}

// RESET with the domain reset bit while DOMAIN lengths other than the defaults hold.
struct Lengths {
  bool changed = false;
  // Returns true when the comparison must stop after this item.
  bool step(const std::string& item) {
    if (item.starts_with("NSR")) changed = false;
    if (item.starts_with("DOMAIN,")) changed = !item.starts_with("DOMAIN,0,2,0") && !item.starts_with("DOMAIN,1,2,0");
    if (item.starts_with("RESET,")) {
      const Parts p = split(item);
      return changed && p.nums.size() >= 3 && p.nums[2] == "1";
    }
    return false;
  }
};

void expect_round_trip(const std::string& bytes) {
  const proc::Result first = run_unplasm(bytes);
  ASSERT_EQ(0, first.status) << first.err;
  const std::string again = assemble({"-7", "-s", "-"}, first.out);
  const proc::Result second = run_unplasm(again);
  ASSERT_EQ(0, second.status) << second.err;
  const auto a = items(first.out);
  auto b = items(second.out);
  // A sequence that the end of the first stream left unfinished is cut by the SI that plasm
  // closes its output with; the second listing shows that SI, so that it reads back in place.
  if (b.size() == a.size() + 1 && b.back() == "SI" && !a.empty() && a.back().starts_with("ESC")) b.pop_back();
  Lengths lengths;
  std::size_t i = 0;
  for (; i < a.size() && i < b.size(); ++i) {
    EXPECT_PRED2(same_item, a[i], b[i]) << "item " << i;
    if (lengths.step(a[i])) return;
  }
  EXPECT_EQ(a.size(), b.size()) << "first extra item: " << (i < a.size() ? a[i] : i < b.size() ? b[i] : "");
}

TEST(Shortened, Rule) {
  struct {
    std::string_view a, b;
    bool ok;
  } const cases[] = {
      {"5.96875", "5.9375", true},     {"0.90625", "0.875", true},  {"-0.03125", "0", true},
      {"-1.09375", "-1.0625", true},   {"0.09375", "0.0625", true}, {"5.96875", "5.96875", false},
      {"5.96875", "5.90625", false},   {"5.9375", "5.875", false},  {"-1.09375", "1.0625", false},
      {"0.0004882812", "0", true},     {"1", "0.96875", false},     {"5.96875", "6", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.ok, shortened(c.a, c.b)) << c.a << " -> " << c.b;
}

// A page with SO or SI lines of its own (a macro body that types) comes back through the
// listing of -v, which shows them; the build's example test checks its bytes that way.
bool own_shifts(const fs::path& src) {
  std::istringstream in(proc::read_file(src.string()));
  for (std::string line; std::getline(in, line);) {
    const std::size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos) continue;
    const std::string word = line.substr(b, line.find_first_of(" \t*", b) - b);
    if (word == "SO" || word == "SI") return true;
  }
  return false;
}

TEST(RoundTrip, Examples) {
  const fs::path dir = NAPLPS_EXAMPLES;
  std::vector<fs::path> pages;
  if (fs::is_directory(dir))
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".src" && !own_shifts(e.path())) pages.push_back(e.path());
  if (pages.empty()) GTEST_SKIP() << "no example pages in " << dir;
  std::sort(pages.begin(), pages.end());
  for (const auto& p : pages) {
    // Both environments: the 8-bit stream starts with G0 in GR, the reader with G1 there.
    for (const char* env : {"-7", "-8"}) {
      SCOPED_TRACE(p.filename().string() + " " + env);
      std::vector<std::string> args = {env, "-s", p.string()};
      // A page whose name ends in -utf8 is UTF-8, as the build assembles it.
      if (p.stem().string().ends_with("-utf8")) args.insert(args.begin(), "-u");
      expect_round_trip(assemble(args, ""));
    }
  }
}

TEST(RoundTrip, Corpus) {
  const fs::path dir = NAPLPS_CORPUS;
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    SCOPED_TRACE(f.filename().string());
    expect_round_trip(proc::read_file(f.string()));
  }
}

// unplasm, then plasm, on bytes: what comes back.
std::string pass(const std::string& bytes, const std::vector<std::string>& uflags,
                 const std::vector<std::string>& pflags) {
  std::vector<std::string> u = uflags, p = pflags;
  u.push_back("-");
  p.insert(p.end(), {"-s", "-"});
  const proc::Result listing = proc::run(UNPLASM_EXE, u, bytes);
  EXPECT_EQ(0, listing.status) << listing.err;
  return assemble(p, listing.out);
}

// The controls that plasm writes otherwise than they came, and the bytes after a cut: the
// same bytes back, or what the known differences say, and the same again on the next pass.
TEST(RoundTrip, Bytes) {
  const struct {
    std::string_view in;
    std::vector<std::string> uflags, pflags;
    std::string_view out;  // empty: the same bytes
  } cases[] = {
      // the SI after NSR without parameters is plasm's own, also when -v lists it
      {"1f 0f 41 0f", {"-v"}, {}, ""},
      {"1f 0f 1c 0f 41 0f", {"-v"}, {"-7"}, ""},
      // REPEAT without a count and APS without both parameters, raw
      {"1f 0f 41 86 0f", {}, {}, ""},
      {"1f 0f 41 86 0f", {"-v"}, {"-7"}, ""},
      {"1f 0f 41 1b 46 0f", {}, {"-7"}, ""},
      {"1f 0f 0e 28 40 40 40 86 0f", {"-v"}, {"-7"}, ""},
      {"1c 23 0f 1c 0f", {}, {}, ""},
      {"1f 0f 0e 28 40 40 40 1c 23 24 1c 23 0f", {"-v"}, {"-7"}, ""},
      {"1f 0f 0e 28 40 40 40 1c 23 24 1c 23 0f", {"-v"}, {}, ""},
      // without -v, plasm -8 may hold the PDI set in GR alone: APS goes raw in the primary set
      {"1f 0f 0e 28 40 40 40 1c 23 0f", {}, {}, "1f 0f a8 c0 c0 c0 1c 23 0f"},
      {"1f 0f 0e 28 40 40 40 1c 23 0f", {}, {"-7"}, "1f 0f 0e 28 40 40 40 0f 1c 23 0f"},
      // NSR with one parameter loses it: plasm writes NSR with two, or SI instead
      {"1f 41 0f 41 0f", {}, {}, "1f 0f 41 0f"},
      // after NSR without parameters plasm writes SI, which was not there
      {"1f 07", {}, {}, "1f 0f 07 0f"},
      // a byte of GR after a cut comes back in GL, after the shift that ends the cut
      {"0e 28 40 40 40 1b fe", {}, {"-7"}, "0e 28 40 40 40 1b 0e 7e 0f"},
      {"0e 28 40 40 40 86 c1", {}, {"-7"}, "0e 28 40 40 40 86 0e 41 0f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const std::string first = pass(proc::unhex(c.in), c.uflags, c.pflags);
    EXPECT_EQ(c.out.empty() ? c.in : c.out, proc::hex(first));
    EXPECT_EQ(proc::hex(first), proc::hex(pass(first, c.uflags, c.pflags)));
  }
}

TEST(RoundTrip, Fixtures) {
  const std::string_view cases[] = {
      // text: ASCII, katakana and kanji in GL and GR, each run ended by a shown item
      "48 69 20 41 07 1b 29 49 b1 b2 07 1b 24 29 42 b0 a1 b0 a2 07 0f 41",
      "1b 24 28 40 30 21 07 1b 24 2b 42 1b 7c b0 a2",
      // controls with parameters, definitions, raw escape sequences
      "07 0c 1c 23 24 1f 41 42 1f 1c 7f 86 45 80 41 0e 28 85 1b 30 1b 21 40 1b 28 20 42 1b",
      "1b 50 1b 5f 90 9f 88 89 8a",
      // stray PDI data and the other sets
      "c1 c2 1b 6f 21 20 7f 0f 1b 6e 21 1b 2a 7a 1b 6e 21 22 1b 2b 7b 1b 6f 7e 1b 29 43 0e 21",
      // every PDI decoder, with changed lengths in between
      "0e 20 4d 6a 21 4d 28 52 40 40 50 3e 44 60 3c 64 60 40 40 22 5b 46 40 49 52 52 23 4a 40 40 40 40",
      "0e 21 48 34 40 41 42 43 44 45 3d 5c 4a 54 3f 4c 4a 54 5e 3a 41 42 39 3b 38 40 40 40",
      "a4 c0 c0 c0 a5 ff ff ff bc ff ff ff be c4 fc bf c4 c1 c2 c3 a1 cc bc ff ff ff ff",
      "0e 21 50 3c 7f 7f 7f 7f 7f 7f 7f 7f 28 7f 7f 7f 7f 7f 7f 7f 7f 41",
      // RESET with its domain reset bit after DOMAIN: plasm writes the LINEA in three-byte
      // pairs, unplasm reads it back in four
      "0e 21 4c 20 41 40 28 40 40 40 40 41 42 43 44",
  };
  for (std::string_view c : cases) {
    SCOPED_TRACE(c);
    expect_round_trip(proc::unhex(c));
  }
}

}  // namespace
