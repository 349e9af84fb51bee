// The round-trip property: bytes -> unplasm -> plasm -7 -> unplasm -> plasm -7. After one pass
// the stream is in the assembler's own form, so the second assembly must equal the first byte
// for byte, except where a known difference between the two programs can still occur.
#pragma once

#include <array>
#include <cstdint>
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

/// The known differences between the two programs that survive the first pass.
enum class Known : std::uint8_t {
  fraction,
  short_operand,
  unread_bits,
  reset_pairs,
  reset_lengths,
  set_by_number,
  sjis_text,
  raw_shift,
};

/// What the judge does where a known difference applies.
enum class Effect : std::uint8_t {
  normalise,  // the unit must equal the first assembly's bytes made canonical
  span,       // units are not compared over a span the row bounds
  stop,       // nothing is compared from the unit on
};

struct Difference {
  Known id;
  std::string_view name;  // as the verdict names it
  Effect effect;
  bool settles;            // the page reaches a fixpoint a pass after the row applied
  std::string_view when;   // the items and options where it applies
  std::string_view what;   // what the judge normalises, or where comparison stops
};

/// ORDER Known: the index of a row is its difference.
inline constexpr std::array<Difference, 8> differences{{
    {Known::fraction, "fraction", Effect::normalise, false,
     "an operand of a PDI item whose kept step, at the option's factor, is finer than 1/16 and whose "
     "value needs more than four fraction digits",
     "each such value is read back to four digits; every pass may lose one step"},
    {Known::short_operand, "short-operand", Effect::normalise, true,
     "a PDI item whose last operand has fewer bytes than its length: stray data joined it where only a "
     "hidden shift stood between",
     "the last operand completed with 0x40"},
    {Known::unread_bits, "unread-bits", Effect::normalise, true,
     "a PDI item whose operand sets bits that the reader does not take (from the fifth byte of a pair, "
     "the seventh of a triple, the third of an address)",
     "those bits cleared"},
    {Known::reset_pairs, "reset-pairs", Effect::normalise, true,
     "RESET with data bytes after its two parameter bytes", "the item cut after its parameter bytes"},
    {Known::reset_lengths, "reset-lengths", Effect::span, false,
     "RESET with its domain reset bit while DOMAIN had set other lengths than 2 and 0",
     "no unit compared up to the next NSR or DOMAIN with its parameter byte; the page grows on every pass"},
    {Known::set_by_number, "set-by-number", Effect::normalise, false,
     "a designation of a two-byte set other than kanji by number, which plasm records by number and "
     "designates by its final",
     "the first assembly made again with the set given by its final, which must say the same; for the "
     "final 0x57 (PDI) nothing compared from the unit that reaches the designation"},
    {Known::sjis_text, "sjis-text", Effect::stop, false,
     "characters that are no valid Shift-JIS: kanji outside 94 x 94, katakana 0x20 and 0x60 to 0x7C, a "
     "kanji first byte left at the end of a line",
     "nothing compared from the unit that reaches the first of them"},
    {Known::raw_shift, "raw-shift", Effect::span, false,
     "a shift or designation that cut an item short, listed as a raw ESC line, which plasm writes without "
     "recording it",
     "units compared by what they say over the fewest units where both agree; nothing compared where "
     "none do"},
}};
static_assert([] {
  for (std::size_t i = 0; i < differences.size(); ++i)
    if (static_cast<std::size_t>(differences[i].id) != i) return false;
  return true;
}());

constexpr const Difference& difference(Known k) { return differences[static_cast<std::size_t>(k)]; }

enum class Verdict {
  same,       // the second assembly equals the first byte for byte
  explained,  // they differ, and only as the known differences allow
  skipped,    // too large to compare
  fault,      // they differ and nothing explains it
};

struct Result {
  Verdict verdict = Verdict::same;
  std::vector<Known> known;        // the differences that explain it, in the order found
  std::vector<std::string> notes;  // what went wrong, for a fault or a skip
};

/// Runs the round trip on bytes and judges the second assembly against the first.
Result check(std::string_view bytes, const Options& o);

/// The listing as the judge's recorder makes it, item by item: unplasm's own, which the suite
/// checks once, so that the judge need not disassemble each input twice.
std::string recorded_listing(std::string_view bytes, const Options& o);

/// The text of each TYPE line as the judge makes it from the items, in order: the listing's
/// own, which the suite checks once.
std::vector<std::string> type_lines(std::string_view bytes, const Options& o);

/// One line for a report: the verdict and its notes.
std::string describe(const Result& r);

}  // namespace roundtrip
