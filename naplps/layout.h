// The layouts of what follows a code: the data bytes of every PDI opcode and the parameter
// bytes of APS, NSR, REPEAT and the definitions. plasm writes by these rows, and both
// readings of a stream, the disassembler's listing and the renderer's drawing, take by them;
// where the writer and the readings part, that is a column, not a branch in their code.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "naplps/codeext.h"
#include "naplps/codes.h"
#include "naplps/operand.h"

namespace naplps {

/// The two readings of a stream: the disassembler lists it, the renderer draws it.
enum class Reading : std::uint8_t { listing, drawing };

/// What an opcode's data bytes hold after its parameter bytes.
enum class Args : std::uint8_t {
  none,       // nothing: every byte there is left over
  pairs,      // coordinate pairs of mvl + 1 bytes
  triples,    // colour triples of mvl + 1 bytes
  addresses,  // colour-map addresses of svl + 1 bytes
  counts,     // one-byte counts
  group,      // one address and at most three counts
  groups,     // groups of an address and three counts, one after another
  bytes,      // bytes, each a value of its own
  step,       // one coordinate pair, then bytes of three two-bit moves each
};

/// The kind of one value among the operands.
enum class Kind : std::uint8_t { pair, triple, address, count, byte };

/// One PDI opcode. A reading takes the parameter bytes there are, up to params; operands
/// follow only after all of them, and only behind the marker when the row has one.
struct PdiLayout {
  std::string_view name;        // as codes.h names the opcode
  std::uint8_t params;          // parameter bytes before the operands
  std::int16_t marker;          // data byte that has to come first, else no operand is taken; -1 none
  Args writes;                  // what plasm writes after the parameters
  std::array<Args, 2> reads;    // what each reading takes there, by Reading
};

// ORDER PDI: the index of a row is its opcode - 0x20. Where plasm and a reading differ:
// RESET's pairs are listed but never written (plasm passes over numbers after the ninth);
// WAIT's marker is always written, and the listing takes counts only behind it and does not
// show it; BLINK's later groups are written, and the listing leaves them as stray data. The
// renderer draws INCRLINE and INCRPOLY from a step and moves, takes INCRPOINT's first byte
// for a bit count, and takes all of BLINK's groups.
constexpr std::array<PdiLayout, 32> pdi_layouts{{
    //         name, parameters, marker, plasm writes, {the listing takes, the drawing takes}
    /* 0x20 */ {"RESET", 2, -1, Args::none, {Args::pairs, Args::none}},
    /* 0x21 */ {"DOMAIN", 1, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x22 */ {"TEXT", 2, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x23 */ {"TEXTURE", 1, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x24 */ {"PSETA", 0, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x25 */ {"PSETR", 0, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x26 */ {"POINTA", 0, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x27 */ {"POINTR", 0, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x28 */ {"LINEA", 0, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x29 */ {"LINER", 0, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x2a */ {"SLINEA", 0, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x2b */ {"SLINER", 0, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x2c */ {"ARCL", 0, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x2d */ {"ARCF", 0, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x2e */ {"SARCL", 0, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x2f */ {"SARCF", 0, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x30 */ {"RECTL", 0, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x31 */ {"RECTF", 0, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x32 */ {"SRECTL", 0, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x33 */ {"SRECTF", 0, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x34 */ {"POLYL", 0, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x35 */ {"POLYF", 0, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x36 */ {"SPOLYL", 0, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x37 */ {"SPOLYF", 0, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x38 */ {"FIELD", 0, -1, Args::pairs, {Args::pairs, Args::pairs}},
    /* 0x39 */ {"INCRPOINT", 0, -1, Args::bytes, {Args::bytes, Args::bytes}},
    /* 0x3a */ {"INCRLINE", 0, -1, Args::bytes, {Args::bytes, Args::step}},
    /* 0x3b */ {"INCRPOLY", 0, -1, Args::bytes, {Args::bytes, Args::step}},
    /* 0x3c */ {"SETCOLOR", 0, -1, Args::triples, {Args::triples, Args::triples}},
    /* 0x3d */ {"WAIT", 0, wait_marker, Args::counts, {Args::counts, Args::counts}},
    /* 0x3e */ {"SELECTCOLOR", 0, -1, Args::addresses, {Args::addresses, Args::addresses}},
    /* 0x3f */ {"BLINK", 0, -1, Args::groups, {Args::group, Args::groups}},
}};
static_assert(std::ranges::equal(pdi_layouts, pdinames, {}, &PdiLayout::name), "pdi_layouts: names differ");

/// The layout of an opcode 0x20..0x3F.
constexpr const PdiLayout& pdi_layout(int op) { return pdi_layouts[static_cast<std::size_t>(op & 31)]; }

/// One value of the operands: its kind, its bytes (fewer than whole when the data stopped
/// early) and the bytes it has when whole.
struct Value {
  Kind kind;
  std::span<const std::uint8_t> bytes;
  std::size_t whole;
};

/// How the operands of one Args lie: a head value, then values of one kind, in cycles of
/// at most reps when the head comes back (groups), or without a bound.
struct Shape {
  bool head = false;           // a value of head_kind first
  Kind head_kind = Kind::byte;
  std::uint8_t head_len = 0;
  Kind rep_kind = Kind::byte;  // the values after it
  std::uint8_t rep_len = 0;    // 0: none
  std::uint8_t reps = 0;       // values after each head; 0 no bound
  bool again = false;          // the head comes back after reps values
};

/// The shape of an Args with the operand lengths in force.
constexpr Shape shape(Args a, int mvl, int svl) {
  // The lengths are three- and two-bit fields; a length from elsewhere is kept in 1..8.
  const auto m = static_cast<std::uint8_t>(std::clamp(mvl + 1, 1, 8));
  const auto s = static_cast<std::uint8_t>(std::clamp(svl + 1, 1, 8));
  switch (a) {
    case Args::none: return {};
    case Args::pairs: return {false, Kind::byte, 0, Kind::pair, m, 0, false};
    case Args::triples: return {false, Kind::byte, 0, Kind::triple, m, 0, false};
    case Args::addresses: return {false, Kind::byte, 0, Kind::address, s, 0, false};
    case Args::counts: return {false, Kind::byte, 0, Kind::count, 1, 0, false};
    case Args::group: return {true, Kind::address, s, Kind::count, 1, 3, false};
    case Args::groups: return {true, Kind::address, s, Kind::count, 1, 3, true};
    case Args::bytes: return {false, Kind::byte, 0, Kind::byte, 1, 0, false};
    case Args::step: return {true, Kind::pair, m, Kind::byte, 1, 0, false};
  }
  return {};
}

/// One PDI as a reading takes it: the opcode, its parameter bytes, the operands that follow
/// and the data bytes left over, which a listing shows as stray data.
struct PdiItem {
  int op = 0;                            // 0x20..0x3F
  std::span<const std::uint8_t> data;    // all its data bytes, 7-bit codes 0x40..0x7F
  std::span<const std::uint8_t> params;  // the parameter bytes there were, up to the row's
  bool marked = false;                   // the row's marker came first (and is no operand)
  Shape form;                            // how the operands lie
  std::span<const std::uint8_t> operands;  // their bytes
  std::span<const std::uint8_t> tail;      // the data bytes that the reading leaves

  /// Data bytes the item takes, the tail left out.
  std::size_t taken() const { return data.size() - tail.size(); }
  /// The number of values among the operands.
  std::size_t size() const {
    const std::size_t n = operands.size();
    if (!form.head) return form.rep_len == 0 ? 0 : (n + form.rep_len - 1) / form.rep_len;
    if (!form.again) return after_head(n);
    return n / cycle() * (form.reps + 1) + after_head(n % cycle());
  }
  /// Value i: its kind and its bytes, those there were.
  Value operator[](std::size_t i) const {
    const auto [begin, end] = value_at(i);
    const bool head = is_head(i);
    return {head ? form.head_kind : form.rep_kind, operands.subspan(begin, std::min(end, operands.size()) - begin),
            head ? form.head_len : form.rep_len};
  }
  /// Calls f with each value in turn: the loop of a consumer that takes them all.
  template <class F>
  void each(F f) const {
    const std::size_t n = operands.size();
    if (!form.head) {
      // Values of one kind and length: the common case, without the test for a head.
      const std::size_t len = form.rep_len;
      if (len == 0) return;
      for (std::size_t at = 0; at < n; at += len) f(Value{form.rep_kind, operands.subspan(at, std::min(len, n - at)), len});
      return;
    }
    for (std::size_t at = 0, i = 0; at < n; ++i) {
      const bool head = is_head(i);
      const std::size_t len = head ? form.head_len : form.rep_len;
      if (len == 0) return;
      f(Value{head ? form.head_kind : form.rep_kind, operands.subspan(at, std::min(len, n - at)), len});
      at += len;
    }
  }
  /// The operand bytes from value i on, as they stand.
  std::span<const std::uint8_t> from(std::size_t i) const {
    return operands.subspan(std::min(value_at(i).first, operands.size()));
  }

 private:
  // The values in n bytes from a head on, the last perhaps short.
  std::size_t after_head(std::size_t n) const {
    if (n == 0) return 0;
    if (n <= form.head_len || form.rep_len == 0) return 1;
    return 1 + (n - form.head_len + form.rep_len - 1) / form.rep_len;
  }
  std::size_t cycle() const { return form.head_len + form.reps * form.rep_len; }
  bool is_head(std::size_t i) const {
    if (!form.head) return false;
    return form.again ? i % (form.reps + 1) == 0 : i == 0;
  }
  // The first byte of value i and the byte after it, were the operands whole.
  std::pair<std::size_t, std::size_t> value_at(std::size_t i) const {
    if (!form.head) return {i * form.rep_len, (i + 1) * form.rep_len};
    if (form.again) {
      const std::size_t c = i / (form.reps + 1), k = i % (form.reps + 1);
      const std::size_t at = c * cycle();
      if (k == 0) return {at, at + form.head_len};
      const std::size_t b = at + form.head_len + (k - 1) * form.rep_len;
      return {b, b + form.rep_len};
    }
    if (i == 0) return {0, form.head_len};
    const std::size_t b = form.head_len + (i - 1) * form.rep_len;
    return {b, b + form.rep_len};
  }
};

/// A PDI's data bytes cut as args take them after the row's parameters: all for a shape
/// without a bound, else one head and at most its reps.
constexpr PdiItem split(int op, const PdiLayout& row, Args args, std::span<const std::uint8_t> data, int mvl,
                      int svl) {
  PdiItem it;
  it.op = op;
  it.data = data;
  it.form = shape(args, mvl, svl);
  const std::size_t np = std::min<std::size_t>(row.params, data.size());
  it.params = data.first(np);
  std::span<const std::uint8_t> rest = data.subspan(np);
  if (np < row.params || args == Args::none) {
    it.operands = rest.first(0);
    it.tail = args == Args::none ? rest : rest.first(0);
    return it;
  }
  if (row.marker >= 0) {
    if (rest.empty() || rest[0] != row.marker) {
      it.operands = rest.first(0);
      it.tail = rest;
      return it;
    }
    it.marked = true;
    rest = rest.subspan(1);
  }
  std::size_t n = rest.size();
  if (it.form.head && !it.form.again && it.form.reps != 0) n = std::min<std::size_t>(n, it.form.head_len + it.form.reps * it.form.rep_len);
  it.operands = rest.first(n);
  it.tail = rest.subspan(n);
  return it;
}

/// A PDI as a reading takes it, with the lengths in force.
constexpr PdiItem read_pdi(Reading how, int op, std::span<const std::uint8_t> data, const CodeExt& cx) {
  const PdiLayout& row = pdi_layout(op);
  return split(op, row, row.reads[static_cast<std::size_t>(how)], data, cx.mvl, cx.svl);
}

/// Parameter bytes a reading takes: those whose code, after the mask, is lo..hi.
struct Range {
  std::uint8_t mask, lo, hi;
  constexpr bool has(int b) const { return b >= 0 && (b & mask) >= lo && (b & mask) <= hi; }
};

/// The parameters of a control: up to count bytes, each taken while it is in the reading's
/// range; a value is the byte, masked, minus offset. plasm writes value + offset as its low
/// eight bits, all count bytes or none: APS and NSR then write SI in their place, REPEAT
/// writes nothing, and a definition's identifier is whatever raw byte the source gives.
struct ParamLayout {
  std::string_view name;      // the first code's name in codes.h
  bool c1;                    // a C1 index, else a C0 byte
  std::uint8_t first, last;   // the codes of the row
  std::uint8_t count;         // parameter bytes at most
  std::uint8_t offset;        // subtracted from a byte for its value
  std::array<Range, 2> reads;  // by Reading
};

// ORDER CODE: C0 rows, then C1 rows, by code. The renderer takes an APS parameter with bit 7
// set and any byte for an identifier (it drops the definition whose identifier's low seven
// bits are a control); the listing takes only the bytes that plasm writes for values in range.
constexpr std::array<ParamLayout, 4> param_layouts{{
    {"APS", false, aps_code, aps_code, 2, aps_offset, {Range{0xFF, 0x20, 0x7E}, Range{0x7F, 0x20, 0x7F}}},
    {"NSR", false, nsr_code, nsr_code, 2, nsr_offset, {Range{0xFF, 0x40, 0x7E}, Range{0xFF, 0x40, 0x7E}}},
    {"DEFMACRO", true, 0, 4, 1, 0, {Range{0xFF, 0x20, 0x7F}, Range{0x00, 0x00, 0x00}}},
    {"REPEAT", true, c1_repeat, c1_repeat, 1, repeat_offset, {Range{0xFF, 0x40, 0x7E}, Range{0xFF, 0x40, 0x7E}}},
}};
static_assert([] {
  for (std::size_t i = 0; i < param_layouts.size(); ++i) {
    const ParamLayout& p = param_layouts[i];
    if ((p.c1 ? c1names[p.first] : c0names[p.first]) != p.name) return false;
    if (i > 0 && std::pair(param_layouts[i - 1].c1, param_layouts[i - 1].last) >= std::pair(p.c1, p.first)) return false;
  }
  return true;
}(), "param_layouts: names differ or rows out of order");

/// The identifiers that the drawing keeps a definition under, by C1 index 0..4, bit 7 dropped;
/// with any other the definition is dropped with its code and its body read as the stream.
constexpr std::array<Range, 5> drawn_identifiers{{
    {0x7F, 0x20, 0x7F}, {0x7F, 0x20, 0x7F}, {0x7F, 0x20, 0x7F}, {0x7F, 0x20, 0x7F}, {0x7F, 0x41, 0x44},
}};

/// The row of a C0 byte or a C1 index, or nullptr for a control without parameters.
constexpr const ParamLayout* param_layout(bool c1, int code) {
  for (const ParamLayout& p : param_layouts)
    if (p.c1 == c1 && code >= p.first && code <= p.last) return &p;
  return nullptr;
}

}  // namespace naplps
