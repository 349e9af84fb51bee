// The round-trip property: bytes -> unplasm -> plasm -7 -> unplasm -> plasm -7. After one pass
// the stream is in the assembler's own form, so the second assembly must equal the first byte
// for byte, except where a known difference between the two programs can still occur.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fuzz/options.h"

namespace roundtrip {

/// Options of one round trip; the three factors go to both programs.
struct Options {
  bool binmode = false;  // unplasm -b
  bool vflag = false;    // unplasm -v
  int scale = 256;       // -fs
  int cscale = 8;        // -fc
  int ascale = 16;       // -fa
};

/// The options that the leading bytes of a fuzz input pick: flags 1 = -b, 2 = -v.
inline Options options(const fuzz::Picked& p) {
  return {(p.flags & 1u) != 0, (p.flags & 2u) != 0, p.scale, p.cscale, p.ascale};
}

enum class Verdict {
  same,       // the second assembly equals the first byte for byte
  explained,  // they differ, and only as the known differences allow
  skipped,    // too large to compare
  fault,      // they differ and nothing explains it
};

struct Result {
  Verdict verdict = Verdict::same;
  std::vector<std::string> notes;  // filters used, or what went wrong
};

/// Runs the round trip on bytes and judges the second assembly against the first.
Result check(std::string_view bytes, const Options& o);

/// One line for a report: the verdict and its notes.
std::string describe(const Result& r);

}  // namespace roundtrip
