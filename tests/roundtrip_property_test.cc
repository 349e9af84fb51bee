// The round-trip property of the fuzz target (fuzz/roundtrip.h) in the ordinary suite: after
// one pass, assemble after disassemble reaches a fixpoint within a few passes unless a known
// difference that does not settle explains why not; on the examples, the corpus and the seeds
// nothing may differ unexplained; and each known difference, and each disagreement mended, is
// pinned by the smallest stream that shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz/options.h"
#include "fuzz/roundtrip.h"
#include "plasm/plasm.h"
#include "unplasm/unplasm.h"

namespace {

namespace fs = std::filesystem;
using roundtrip::Verdict;

std::string unhex(std::string_view h) {
  std::string b;
  for (std::size_t i = 0; i + 1 < h.size();) {
    if (h[i] == ' ') {
      ++i;
      continue;
    }
    b += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
    i += 2;
  }
  return b;
}

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<fs::path> files(const fs::path& dir) {
  std::vector<fs::path> out;
  if (fs::is_directory(dir))
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The options as the fuzz target reads them from the leading bytes.
roundtrip::Result run(std::string_view input) {
  const fuzz::Picked p = fuzz::pick(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  return roundtrip::check(p.rest, roundtrip::options(p));
}

// One pass: unplasm, then plasm -7, with the same options. Messages are the judge's concern.
std::string pass(std::string_view bytes, const roundtrip::Options& o) {
  unplasm::Unplasm u;
  u.binmode = o.binmode;
  u.vflag = o.vflag;
  u.scale = o.scale;
  u.cscale = o.cscale;
  u.ascale = o.ascale;
  const std::string listing = unplasm::disassemble(u, bytes);
  plasm::Plasm p;
  p.env8bit = false;
  p.scale = o.scale;
  p.cscale = o.cscale;
  p.ascale = o.ascale;
  p.outmax = std::uint64_t{1} << 22;  // a page that grows on every pass grows no further
  std::FILE* quiet = fuzz::sink();
  p.efp = quiet;
  std::string out = plasm::assemble(p, listing);
  std::fclose(quiet);
  return out;
}

// The number of passes after the first that reach a fixpoint, or 0 when `most` do not.
int passes_to_fixpoint(std::string_view bytes, const roundtrip::Options& o, int most) {
  std::string a = pass(bytes, o);
  for (int k = 1; k <= most; ++k) {
    std::string b = pass(a, o);
    if (b == a) return k;
    a = std::move(b);
  }
  return 0;
}

// A page that does not settle must be one that a row which does not settle explains.
void expect_fixpoint(std::string_view bytes, const roundtrip::Options& o) {
  if (passes_to_fixpoint(bytes, o, 4) != 0) return;
  const roundtrip::Result r = roundtrip::check(bytes, o);
  EXPECT_TRUE(std::ranges::any_of(r.known, [](roundtrip::Known k) { return !roundtrip::difference(k).settles; }))
      << "no fixpoint within 4 passes: " << roundtrip::describe(r);
}

TEST(Fixpoint, SeedsCorpusAndArchives) {
  for (const auto& seed : files(fs::path(NAPLPS_SEEDS) / "roundtrip")) {
    SCOPED_TRACE(seed.filename().string());
    const std::string input = slurp(seed);
    const fuzz::Picked p = fuzz::pick(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    expect_fixpoint(p.rest, roundtrip::options(p));
  }
  auto pages = files(NAPLPS_CORPUS);
  const auto archived = files(NAPLPS_ARCHIVES);
  pages.insert(pages.end(), archived.begin(), archived.end());
  for (const auto& page : pages) {
    const std::string bytes = slurp(page);
    for (unsigned flags = 0; flags < 4; ++flags) {
      SCOPED_TRACE(page.filename().string() + " flags " + std::to_string(flags));
      expect_fixpoint(bytes, {(flags & 1u) != 0, (flags & 2u) != 0});
    }
  }
}

// The rows that do not settle say so for a reason: each has a page that shows it.
TEST(Fixpoint, RowsThatDoNotSettle) {
  const struct {
    std::string_view input;
    roundtrip::Known row;
  } cases[] = {
      // -fs4 and four-byte pairs keep steps of 1/512: each pass loses one of (0.0136,0.1230).
      {"00 06 00  0e 21 4c 28 40 40 47 7f", roundtrip::Known::fraction},
      // NSR, DOMAIN 0 1 0, RESET 0 0 1 0 0 0 0 0 0, POINTA (64,64) (32,32): grows every pass.
      {"00 00 00  1f 0f 0e 21 44 20 41 40 26 49 40 40 40 64 40 0f", roundtrip::Known::reset_lengths},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string input = unhex(c.input);
    const fuzz::Picked p = fuzz::pick(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    EXPECT_EQ(0, passes_to_fixpoint(p.rest, roundtrip::options(p), 4));
    EXPECT_FALSE(roundtrip::difference(c.row).settles);
    const roundtrip::Result r = roundtrip::check(p.rest, roundtrip::options(p));
    EXPECT_TRUE(std::ranges::find(r.known, c.row) != r.known.end()) << roundtrip::describe(r);
  }
}

// The judge reads items as unplasm lists them: its recorder, item by item, writes unplasm's
// listing, and the TYPE lines it makes of the items are the listing's, on every page and flag
// set here.
TEST(Recorder, ListsAsUnplasm) {
  auto pages = files(NAPLPS_CORPUS);
  for (const auto& dir : {fs::path(NAPLPS_ARCHIVES), fs::path(NAPLPS_SEEDS) / "roundtrip", fs::path(NAPLPS_SEEDS) / "unplasm"}) {
    const auto more = files(dir);
    pages.insert(pages.end(), more.begin(), more.end());
  }
  for (const auto& page : pages) {
    const std::string bytes = slurp(page);
    for (unsigned flags = 0; flags < 4; ++flags) {
      SCOPED_TRACE(page.filename().string() + " flags " + std::to_string(flags));
      const roundtrip::Options o{(flags & 1u) != 0, (flags & 2u) != 0};
      unplasm::Unplasm u;
      u.binmode = o.binmode;
      u.vflag = o.vflag;
      const std::string listing = unplasm::disassemble(u, bytes);
      EXPECT_EQ(listing, roundtrip::recorded_listing(bytes, o));
      std::vector<std::string> lines;
      for (std::size_t at = 0; at < listing.size();) {
        const std::size_t end = std::min(listing.find('\n', at), listing.size());
        if (listing.compare(at, 6, "TYPE \"") == 0) lines.push_back(listing.substr(at + 6, end - at - 6));
        at = end + 1;
      }
      EXPECT_EQ(lines, roundtrip::type_lines(bytes, o));
    }
  }
}

TEST(Property, Examples) {
  const auto pages = files(NAPLPS_EXAMPLES);
  ASSERT_FALSE(pages.empty());
  for (const auto& page : pages) {
    if (page.extension() != ".src") continue;
    for (bool eight : {false, true}) {
      SCOPED_TRACE(page.filename().string() + (eight ? " -8" : " -7"));
      plasm::Plasm p;
      p.env8bit = eight;
      // A page whose name ends in -utf8 is UTF-8, as the build assembles it.
      if (page.stem().string().ends_with("-utf8")) {
        p.efp = stderr;
        ASSERT_TRUE(p.utf8 = cli::open_from_utf8(p, stderr));
      }
      const std::string bytes = plasm::assemble(p, slurp(page));
      cli::close_from_utf8(p);
      for (bool binmode : {false, true}) {
        roundtrip::Options o;
        o.binmode = binmode;
        const roundtrip::Result r = roundtrip::check(bytes, o);
        EXPECT_TRUE(r.verdict == Verdict::same || r.verdict == Verdict::explained) << roundtrip::describe(r);
      }
    }
  }
}

// The real pages: the corpus, and the archive of an online service.
TEST(Property, Corpus) {
  auto pages = files(NAPLPS_CORPUS);
  const auto archived = files(NAPLPS_ARCHIVES);
  pages.insert(pages.end(), archived.begin(), archived.end());
  if (pages.empty()) GTEST_SKIP() << "no pages at " << NAPLPS_CORPUS << " or " << NAPLPS_ARCHIVES;
  for (const auto& page : pages) {
    SCOPED_TRACE(page.filename().string());
    const std::string bytes = slurp(page);
    for (unsigned flags = 0; flags < 4; ++flags) {
      roundtrip::Options o;
      o.binmode = (flags & 1u) != 0;
      o.vflag = (flags & 2u) != 0;
      const roundtrip::Result r = roundtrip::check(bytes, o);
      EXPECT_NE(Verdict::fault, r.verdict) << "flags " << flags << ": " << roundtrip::describe(r);
    }
  }
}

TEST(Property, Seeds) {
  const auto seeds = files(fs::path(NAPLPS_SEEDS) / "roundtrip");
  ASSERT_FALSE(seeds.empty());
  for (const auto& seed : seeds) {
    const roundtrip::Result r = run(slurp(seed));
    EXPECT_NE(Verdict::fault, r.verdict) << seed.filename().string() << ": " << roundtrip::describe(r);
  }
}

TEST(Property, KnownDifferencesAndOpenCases) {
  // Three leading bytes pick the options as in the fuzz target: flags (1 = -b, 2 = -v), then
  // the factors counted from their defaults (06 in the second byte makes -fs4).
  const struct {
    std::string_view input;
    std::string_view verdict;
  } cases[] = {
      // A stream that is already in the assembler's form.
      {"00 00 00  0e 28 40 40 40 52 40 40 0f", "same"},
      // With -fs4 and three-byte pairs the kept step is 1/64: 0.046875 is read as 0.0468 and
      // comes back as 0.03125, which is read as 0.0312 and comes back as 0.015625.
      {"00 06 00  0e 28 40 40 58", "explained [fraction]"},
      // Stray data after a pair, with a hidden shift between: the pair is cut short next time.
      {"00 00 00  0e 28 40 40 40 0f 0e 41", "explained [short-operand]"},
      // The same after DOMAIN 0,7,3 (eight-byte pairs) at -fs8192: stray 0x7f bytes make a
      // pair whose fifth byte has bits set that are not read, and whose last three are not.
      {"00 05 00  0e 21 5f 28 7f 7f 7f 7f 76 40 40 40 0f 0e 7f 7f 7f 7f 7f 7f 7f 7f", "explained [unread-bits]"},
      // Stray data after RESET's parameters: pairs the assembler passes over.
      {"00 00 00  0e 20 40 40 0f 0e 41", "explained [reset-pairs]"},
      // RESET's domain reset bit after DOMAIN 0,3,0: plasm writes three-byte pairs after it.
      {"00 00 00  0e 21 4c 20 41 28 52 40 40 40 52 40 40 40", "explained [reset-lengths]"},
      // The set 0x2441 is recorded by its number, designated as 0x41: the second time the set
      // 0x41 in G3 is found in G2.
      {"00 00 00  1b 24 2a 41 1b 6e 21 1b 2b 41 1b 6f 22", "explained [set-by-number]"},
      // 0x2447 is designated as 0x47, read as katakana, which plasm writes in 0x49.
      {"00 00 00  1b 24 2a 47 1b 6e 41 42", "explained [set-by-number]"},
      // 0x2457 is designated as 0x57, the PDI set: its data bytes join the LINEA after them.
      {"00 00 00  1b 24 57 41 49 54 28 42 30", "explained [set-by-number]"},
      // Raw katakana of 0x2449, designated as 0x49: code 0x7c is the lead byte 0xfc, whose
      // pair the second assembly leaves out of its TYPE text.
      {"00 00 00  1b 24 2a 49 1b 6e 7c 41", "explained [sjis-text]"},
      // Katakana code 0x65 is the byte 0xe5, a lead byte: with the space after it the kanji
      // code 0x6901 is written, whose second byte is SOH.
      {"00 00 00  1b 29 49 0e 65 20", "explained [sjis-text]"},
      // A sequence cut short by a hidden shift: the shift is listed as itself, so plasm writes
      // it back in place and the next byte no longer finishes the sequence. Once ESC 0x24 0x29
      // took the A as its final (a designation of 0x2441), ESC then F became a REPEAT, ESC and
      // DEFDRCS took the first byte of the next kanji.
      {"00 00 00  1b 24 29 0f 41", "same"},
      {"00 00 00  1b 0f 46", "same"},
      {"00 00 00  1b 24 29 42 0e 30 21 1b 0f 0e 4a 38", "same"},
      {"00 00 00  1b 24 29 42 0e 30 21 83 0f 0e 30 22", "same"},
      // A byte of GR that would finish such a sequence, or APS or REPEAT written raw: plasm
      // writes it in GL, after the shift listed before it. A single shift writes nothing, and
      // the cut holds for the byte after it. Once, the next byte finished them.
      {"00 00 00  0e 28 1b fe", "same"},
      {"00 00 00  0e 28 1c 21 e1", "same"},
      {"00 00 00  86 1d d2", "same"},
      {"00 00 00  1b 28 19 7c 41", "same"},
      // NSR without its parameters: plasm writes SI after it, the SI that -v lists. Once it
      // was written twice, and once more on every pass.
      {"02 00 00  1f 0f 41 0f", "same"},
      {"02 00 00  1f 41 0f", "same"},
      // ESC, then what plasm wrote for MOSAIC after the hidden SS3: a locking shift, which the
      // next listing gives as a raw ESC line; plasm then writes that shift again. (0x7f would
      // not finish the ESC, so no shift is listed before it.)
      {"00 00 00  1b 1d 7f", "explained [raw-shift]"},
      // Found by the fuzzer: after a designation listed raw, the listings compared by what they
      // say pass over it; and plasm, not knowing of it, designates into another G set.
      {"00 00 00 1b 24 2a 41 48 48 48 1b 6e 25 00 21 00 1b c6 1b 2b 41 1b 1d 7f 22 28",
       "explained [set-by-number] [raw-shift]"},
      {"00 00 00  1b 1b 2e 7d 1b 6e 21 1b 2a 7c 0e 21 1b 6e 22", "explained [raw-shift]"},
      // From such a line on plasm's record of the sets may differ in either direction: here
      // the first assembly shifts where the second does not.
      {"00 00 00  1b 1b 6f 0f 43 1b 6f 43", "explained [raw-shift]"},
      // The bytes of a set given by number, written under the record of the set that a raw
      // designation replaced, are kanji text, which the second assembly writes as TYPE text
      // with its spaces in the primary set: other items, the same text.
      {"00 00 00  1b 24 50 41 1b 1b 24 2a 42 20 21 21", "explained [raw-shift]"},
      // A raw designation of a two-byte set that is no kanji: plasm writes the space of the
      // TYPE text after it in that set, which the next listing gives by number.
      {"00 00 00  1b 1b 24 6b 1b 24 42 20 29 29", "explained [set-by-number]"},
      // A raw designation of katakana makes text of the bytes of a set given by number: code
      // 0x74 is the lead byte 0xf4, at the end of its line, which plasm drops.
      {"00 00 00  1b 24 74 20 1b 1b 2a 49 74", "explained [sjis-text]"},
      // The designation of 0x247c, by its final the supplementary set, which G2 holds
      // already; after ESC the one assembly lists a raw designation, the other a raw shift,
      // which do the same.
      {"00 00 00  1b 24 2b 7c 1b 1d 7f", "explained [set-by-number] [raw-shift]"},
      // Past a designation listed raw, plasm's record no longer tells what its bytes mean:
      // the raw bytes of 0x247c, by its final the supplementary set, are read in 0x40; the
      // kanji of 0x243b are cut by the end; the bytes of 0x2441 are read in the macro set.
      // The listings agree up to the raw line, and nothing is compared after it.
      {"14 00 20  1b 24 7c 1b 1b 2a 40 60", "explained [raw-shift]"},
      {"61 00 00  1b 24 3b 24 1b 1b 24 2a 40 29", "explained [raw-shift]"},
      {"40 0e 18  1b 24 41 21 1b 2b 41 1b 6f 1b 1b 2e 7a 60", "explained [raw-shift]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(c.verdict, roundtrip::describe(run(unhex(c.input))));
  }
  // Every row of the table has a stream that shows it.
  for (const roundtrip::Difference& d : roundtrip::differences) {
    std::string tag("[");
    tag += d.name;
    tag += ']';
    EXPECT_TRUE(std::ranges::any_of(cases, [&tag](const auto& c) { return c.verdict.find(tag) != std::string_view::npos; }))
        << d.name;
  }
}

}  // namespace
