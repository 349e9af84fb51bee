// The stream decoder: reads a NAPLPS byte stream the way a terminal does and hands its
// consumer one item at a time, typed: a control with its parameters, a PDI with its
// parameters, operands and stray tail (naplps/layout.h cuts them), a run of characters of
// one set. The disassembler lists the items, the renderer executes them; where the two read
// a stream differently, the reading's Policy and the layouts' columns say how. What a
// consumer has to have is the concept Consumer, at decode(); only the decoder takes bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "naplps/codeext.h"
#include "naplps/layout.h"
#include "naplps/operand.h"

namespace naplps {

/// Classes of a byte besides the set identifiers of graphic bytes.
constexpr int class_c0 = 0;
constexpr int class_c1 = 1;

/// Bytes in hand of one source of the stream.
struct Source {
  const std::uint8_t* p = nullptr;
  const std::uint8_t* end = nullptr;
};

/// Refills the input's bytes in hand; false when there are none left. ctx is Reader::fill_ctx.
using Fill = bool (*)(void* ctx, Source& in);

constexpr int max_macro_depth = 16;  // macros running inside one another

/// Locking and single shifts.
enum class Shift : std::uint8_t { si, so, ls2, ls3, ls1r, ls2r, ls3r, ss2, ss3 };
struct ShiftRule {
  Shift kind;
  int code;             // its C0 byte, or for ESC forms the byte after ESC
  bool escaped;         // an ESC sequence
  int g;                // the G set invoked
  bool right;           // into GR, else into GL
  bool single;          // for the next byte only
  const char* comment;  // how the disassembler shows it
};
/// ORDER Shift: one row per shift.
constexpr std::array<ShiftRule, 9> shift_rules{{
    {Shift::si, si_code, false, 0, false, false, "SI"},
    {Shift::so, so_code, false, 1, false, false, "SO"},
    {Shift::ls2, ls2_final, true, 2, false, false, "* LS2"},
    {Shift::ls3, ls3_final, true, 3, false, false, "* LS3"},
    {Shift::ls1r, ls1r_final, true, 1, true, false, "* LS1R"},
    {Shift::ls2r, ls2r_final, true, 2, true, false, "* LS2R"},
    {Shift::ls3r, ls3r_final, true, 3, true, false, "* LS3R"},
    {Shift::ss2, ss2_code, false, 2, false, true, "* SS2"},
    {Shift::ss3, ss3_code, false, 3, false, true, "* SS3"},
}};

namespace detail {
// Row of shift_rules + 1 by byte, 0 for none: C0 bytes, then the 128 bytes after ESC.
constexpr auto shift_rows = [] {
  std::array<std::uint8_t, 32 + 128> t{};
  for (std::size_t i = 0; i < shift_rules.size(); ++i)
    t[static_cast<std::size_t>(shift_rules[i].code + (shift_rules[i].escaped ? 32 : 0))] = static_cast<std::uint8_t>(i + 1);
  return t;
}();
}  // namespace detail

/// The locking shift that a byte after ESC makes, or nullptr.
constexpr const ShiftRule* esc_shift(int f) {
  if (f < 0 || f >= 128) return nullptr;
  const int row = detail::shift_rows[static_cast<std::size_t>(32 + f)];
  return row != 0 ? &shift_rules[static_cast<std::size_t>(row - 1)] : nullptr;
}
/// The shift that a C0 byte makes, or nullptr.
constexpr const ShiftRule* c0_shift(int b) {
  if (b < 0 || b >= 32) return nullptr;
  const int row = detail::shift_rows[static_cast<std::size_t>(b)];
  return row != 0 ? &shift_rules[static_cast<std::size_t>(row - 1)] : nullptr;
}

/// What sets one reading of a stream apart from the other, besides the layouts' columns.
struct Policy {
  bool reset_bit;      // RESET's domain bit restores the operand lengths and the dimension
  bool skips_in_data;  // C0 0x00..0x06 and 0x10..0x17 inside PDI data are passed over
  bool macros;         // bytes of the macro set are calls (Consumer::macro), inside PDI data too
  bool spaced_final;   // a space before the final of a macro or DRCS designation is taken
  bool definitions;    // a definition is one item, its body read to END (Consumer::define)
};
/// By Reading: the listing shows what the drawing obeys.
constexpr std::array<Policy, 2> policies{{
    {false, false, false, false, false},  // listing: a body is ordinary content
    {true, true, true, true, true},       // drawing
}};

/// The reader's state: what a reader of the stream knows besides the code-extension state
/// that a writer keeps too. A fresh instance reads a fresh stream.
struct Reader {
  CodeExt cx = disassembler_start;  // designations, shifts, operand lengths
  int dim = 0;                      // dimension bit of the last DOMAIN: 1 for 3-D operands
  bool sdc_ends = false;            // SDC (0x1A) ends the input (the disassembler without -b)
  Reading reading = Reading::listing;  // listed or drawn: the policy and the layouts' columns

  Source in;                // the input's bytes in hand
  Fill fill = nullptr;      // refills in; nullptr: in is all there is
  void* fill_ctx = nullptr;  // handed to fill
  bool ended = false;       // the input has given its end
  Source rest;              // the bytes in hand after an SDC that ended the input

  std::array<Source, max_macro_depth> mac{};  // macros running, innermost last
  int depth = 0;                              // how many of mac are running

  int single = -1;  // G set that a single shift invokes into GL for the next byte; -1 none
  std::vector<std::uint8_t> data;  // operand bytes of the PDI being read
  std::vector<std::uint8_t> seq;   // bytes of the escape sequence being read
  std::vector<std::uint8_t> body;  // bytes of the definition being read
  std::uint64_t body_limit = ~std::uint64_t{0};  // a body is read while taken is within this
  std::uint64_t taken = 0;         // bytes taken from all sources, macros included
  std::uint64_t fed = 0;           // bytes the input has handed over, setinput's and fill's
};

/// Bytes of the input taken so far: where the reading is in the stream, macros not counted.
inline std::uint64_t arrived(const Reader& r) { return r.fed - static_cast<std::uint64_t>(r.in.end - r.in.p); }

/// The policy of the reader's reading.
constexpr const Policy& policy(const Reader& r) { return policies[static_cast<std::size_t>(r.reading)]; }

/// A C0 or C1 control function as the decoder hands it, with the parameter bytes it took by
/// its row of param_layouts in the reader's reading.
struct Control {
  int code = 0;            // C0 byte, or C1 index 0..31
  bool escaped = false;    // a C1 function in its ESC form
  std::uint8_t count = 0;  // parameter bytes taken
  std::uint8_t mask = 0xFF, offset = 0;  // of the row's range: how a byte gives its value
  std::array<std::uint8_t, 2> param{};  // the bytes taken, as they came
  std::span<const std::uint8_t> params() const { return {param.data(), count}; }
  /// The value of parameter i < count.
  int value(std::size_t i) const { return (param[i] & mask) - offset; }
};

/// A definition as the drawing reads it: the bytes after its identifier up to END, or up to
/// the next definition, which is one of its own.
struct Definition {
  int kind;  // C1 index 0..4, DEFMACRO to DEFTEXTURE
  int id;    // its identifier, 0x20..0x7F
  std::span<const std::uint8_t> body;
  bool cut_off;  // taken passed Reader::body_limit before the body ended
};

/// The state of the start of an input; the input's bytes and the counter are kept.
void restart(Reader& r);
/// Points the input at bytes in memory, with nothing to refill them.
void setinput(Reader& r, std::span<const std::uint8_t> bytes);

/// Refills the input; false at its end.
bool _refill(Reader& r);

/// The next byte 0..255 without taking it, or -1 at the end of the stream. A macro that is
/// used up gives way to the source below it.
inline int peek(Reader& r) {
  while (r.depth > 0) {
    const Source& s = r.mac[static_cast<std::size_t>(r.depth - 1)];
    if (s.p != s.end) return *s.p;
    --r.depth;
  }
  if (r.in.p == r.in.end && !_refill(r)) return -1;
  const int b = *r.in.p;
  if (b == sdc_code && r.sdc_ends) {
    // SDC ends the input; what follows it is kept for whoever reads on.
    r.rest = {r.in.p + 1, r.in.end};
    r.in.p = r.in.end;
    r.ended = true;
    ++r.taken;
    return -1;
  }
  return b;
}

/// Takes the byte that peek() gave.
inline void take(Reader& r) {
  Source& s = r.depth > 0 ? r.mac[static_cast<std::size_t>(r.depth - 1)] : r.in;
  ++s.p;
  ++r.taken;
  r.single = -1;
}

/// The next byte, taken; -1 at the end.
inline int next(Reader& r) {
  const int b = peek(r);
  if (b >= 0) take(r);
  return b;
}

/// Runs bytes in place of the rest of the current source until they are used up; false
/// (nothing pushed) when max_macro_depth macros are running already.
bool push(Reader& r, std::span<const std::uint8_t> bytes);
/// Ends every running macro (CAN).
inline void end_macros(Reader& r) { r.depth = 0; }

/// The set identifier of a graphic byte (7-bit code 0x20..0x7F) in the present state.
inline int setof(const Reader& r, int b) {
  const int g = b >= 0x80 ? r.cx.gr : r.single >= 0 ? r.single : r.cx.gl;
  return r.cx.gset[static_cast<std::size_t>(g & 3)];
}
/// class_c0, class_c1, or the set identifier of a graphic byte.
inline int classify(const Reader& r, int b) {
  if ((b & 0x7F) < 0x20) return b >> 7;
  return setof(r, b);
}
/// True for a PDI data byte: 7-bit 0x40..0x7F of the PDI set.
inline bool isdata(const Reader& r, int b) { return b >= 0 && (b & 0x40) != 0 && setof(r, b) == set_pdi; }

/// Applies a shift to the state.
inline void apply(Reader& r, const ShiftRule& s) {
  if (s.single) {
    r.single = s.g;
  } else {
    (s.right ? r.cx.gr : r.cx.gl) = s.g;
  }
}

/// A coordinate operand: 2-D pairs, or with the dimension bit x and y of a 3-D triple.
Pair unpack_point(std::span<const std::uint8_t> bytes, int dim);

namespace detail {

constexpr bool in(int c, int lo, int hi) { return c >= lo && c <= hi; }
constexpr bool isinter(int c) { return in(c, 0x20, 0x2F); }
constexpr bool isfinal(int c) { return in(c, 0x30, 0x7E); }
// C0 codes that the renderer passes over inside PDI data.
constexpr bool ignored_in_data(int b) { return in(b, 0x00, 0x06) || in(b, 0x10, 0x17); }

inline Source& top(Reader& r) { return r.depth > 0 ? r.mac[static_cast<std::size_t>(r.depth - 1)] : r.in; }

// Data bytes from the current byte on into r.data.
template <class C>
void collect(Reader& r, C& c) {
  for (;;) {
    const int b = peek(r);
    if (b < 0) return;
    if (isdata(r, b)) {
      take(r);
      r.data.push_back(static_cast<std::uint8_t>(b & 0x7F));
      // The data bytes in hand after it, without a peek for each.
      Source& s = top(r);
      const bool left = r.cx.gset[static_cast<std::size_t>(r.cx.gl & 3)] == set_pdi;
      const bool right = r.cx.gset[static_cast<std::size_t>(r.cx.gr & 3)] == set_pdi;
      const std::uint8_t* p = s.p;
      const std::uint8_t* const e = s.end;
      while (p != e && (*p & 0x40) != 0 && ((*p & 0x80) != 0 ? right : left)) {
        r.data.push_back(static_cast<std::uint8_t>(*p & 0x7F));
        ++p;
      }
      r.taken += static_cast<std::uint64_t>(p - s.p);
      s.p = p;
      continue;
    }
    if (!policy(r).skips_in_data) return;
    if (ignored_in_data(b)) {
      take(r);
      continue;
    }
    if (policy(r).macros && (b & 0x7F) >= 0x20 && setof(r, b) == set_macro) {
      take(r);
      c.macro(r, b & 0x7F);
      continue;
    }
    return;
  }
}

// An opcode, taken, and its data.
template <class C>
void instruction(Reader& r, C& c, int op) {
  take(r);
  r.data.clear();
  collect(r, c);
  const std::span<const std::uint8_t> d{r.data};
  if (op == 0x21 && !d.empty()) {
    const auto f = domain_fields(d[0]);
    r.dim = f[0];
    r.cx.mvl = f[1];
    r.cx.svl = f[2];
  } else if (op == 0x20 && policy(r).reset_bit && !d.empty() && (d[0] & 1) != 0) {
    r.dim = 0;
    r.cx.mvl = after_nsr.mvl;
    r.cx.svl = after_nsr.svl;
  }
  c.pdi(r, read_pdi(r.reading, op, d, r.cx));
}

// Row of param_layouts + 1 by C0 byte, then by C1 index + 32; 0 for none.
constexpr auto param_rows = [] {
  std::array<std::uint8_t, 64> t{};
  for (std::size_t i = 0; i < param_layouts.size(); ++i)
    for (int k = param_layouts[i].first; k <= param_layouts[i].last; ++k)
      t[static_cast<std::size_t>(k + (param_layouts[i].c1 ? 32 : 0))] = static_cast<std::uint8_t>(i + 1);
  return t;
}();

// A control, taken, and the parameter bytes after it that its row lets the reading take.
inline Control control(Reader& r, bool c1, int code, bool escaped) {
  Control k;
  k.code = code;
  k.escaped = escaped;
  const int row = param_rows[static_cast<std::size_t>((code & 31) + (c1 ? 32 : 0))];
  if (row == 0) return k;
  const ParamLayout& p = param_layouts[static_cast<std::size_t>(row - 1)];
  const Range range = p.reads[static_cast<std::size_t>(r.reading)];
  k.mask = range.mask;
  k.offset = p.offset;
  while (k.count < p.count) {
    const int b = peek(r);
    if (!range.has(b)) break;
    take(r);
    k.param[k.count++] = static_cast<std::uint8_t>(b);
  }
  return k;
}

// The definition that a C1 index 0..4 starts, and those that end the body of one before
// them, each an item. A DEFDRCS that ends a DEFDRCS carries no identifier: it defines the
// next code.
template <class C>
void definitions(Reader& r, C& c, const Control& k) {
  int kind = k.code;
  int prev = -1;  // the DRCS code just defined, when DEFDRCS ends a DEFDRCS
  for (bool first = true;; first = false) {
    int id = 0;
    if (kind == c1_drcs && prev >= 0) {
      id = prev == 0x7F ? 0x20 : prev + 1;
    } else {
      int b = -1;
      if (first) {
        if (k.count == 1) b = k.param[0];
      } else if ((b = peek(r)) >= 0) {
        take(r);
      }
      if (b < 0 || !drawn_identifiers[static_cast<std::size_t>(kind)].has(b)) return;
      id = b & 0x7F;
    }
    r.body.clear();
    int then = -1;  // the definition that ended this one
    bool cut_off = false;
    for (;;) {
      if (r.taken > r.body_limit) {
        cut_off = true;
        break;
      }
      const int b = next(r);
      if (b < 0) break;
      int f = -1;
      if (b >= 0x80 && b <= 0x80 + c1_end) {
        f = b - 0x80;
      } else if (b == esc_code) {
        if (const int b2 = peek(r); b2 >= c1_offset && b2 <= c1_offset + c1_end) {
          take(r);
          f = b2 - c1_offset;
        }
      }
      if (f == c1_end) break;
      if (f >= 0) {
        then = f;
        break;
      }
      r.body.push_back(static_cast<std::uint8_t>(b));
    }
    c.define(r, Definition{kind, id, std::span<const std::uint8_t>{r.body}, cut_off});
    // A consumer that ends the reader ends the definitions too.
    if (cut_off || then < 0 || r.ended) return;
    prev = kind == c1_drcs && then == c1_drcs ? id : -1;
    kind = then;
  }
}

// A C1 function and, where the reading takes them whole, the definitions it starts.
template <class C>
void c1(Reader& r, C& c, const Control& k) {
  c.c1(r, k);
  if (policy(r).definitions && k.code < c1_end && !r.ended) definitions(r, c, k);
}

// ESC, taken: a C1 function, a shift, a designation or a sequence to pass on whole.
template <class C>
void escape(Reader& r, C& c) {
  int f = peek(r);
  if (in(f, 0x40, 0x5F)) {
    take(r);
    return c1(r, c, control(r, true, f - c1_offset, true));
  }
  if (const ShiftRule* s = esc_shift(f)) {
    take(r);
    apply(r, *s);
    return c.shift(r, *s);
  }
  r.seq.clear();
  auto keep = [&r](int b) {
    take(r);
    r.seq.push_back(static_cast<std::uint8_t>(b));
  };
  if (f == dollar) {
    keep(f);
    int i = -1;  // intermediate; -1 for the short form into G0
    if (int b = peek(r); in(b, 0x28, 0x2F)) {
      keep(b);
      i = b;
    }
    if (int b = peek(r); isfinal(b)) {
      keep(b);
      r.cx.gset[static_cast<std::size_t>(i < 0 ? 0 : i & 3)] = 0x2400 + b;
      return c.designate(r, std::span<const std::uint8_t>{r.seq});
    }
  } else if (in(f, 0x28, 0x2F)) {
    keep(f);
    int b = peek(r);
    if (b == 0x20 && policy(r).spaced_final) {
      keep(b);
      b = peek(r);
      if (b == set_macro || b == set_drcs) {
        keep(b);
        r.cx.gset[static_cast<std::size_t>(f & 3)] = b;
        return c.designate(r, std::span<const std::uint8_t>{r.seq});
      }
    } else if (isfinal(b)) {
      keep(b);
      // The intermediate's two low bits choose G0..G3; 94- and 96-sets alike.
      r.cx.gset[static_cast<std::size_t>(f & 3)] = b;
      return c.designate(r, std::span<const std::uint8_t>{r.seq});
    }
  }
  // No rule took it: intermediates, then one final, whatever came before.
  for (f = peek(r); isinter(f); f = peek(r)) keep(f);
  if (isfinal(f)) keep(f);
  c.escape(r, std::span<const std::uint8_t>{r.seq});
}

// The end of the run of a set that starts at p, whose first byte is of the set: bit 0 of
// in_set is the set in GL, bit 1 in GR, and in_kanji the same for any kanji set. A kanji run
// holds whole pairs and lone spaces; cut says that it stopped at a first byte whose second
// is not in hand or is no kanji byte.
inline const std::uint8_t* scan(const std::uint8_t* p, const std::uint8_t* e, bool kanji, unsigned in_set,
                                unsigned in_kanji, bool& cut) {
  auto in = [](unsigned mask, unsigned b) { return (b & 0x7F) >= 0x20 && ((mask >> (b >> 7)) & 1u) != 0; };
  cut = false;
  if (!kanji) {
    ++p;
    while (p != e && in(in_set, *p)) ++p;
    return p;
  }
  const std::uint8_t* const start = p;
  for (;;) {
    if ((*p & 0x7F) == 0x20) {
      ++p;
    } else if (e - p >= 2) {
      if (!in(in_kanji, p[1])) break;
      p += 2;
    } else {
      break;
    }
    if (p == e || !in(in_set, *p)) return p;
  }
  cut = p == start || p != e;
  return p;
}

inline unsigned halves(int gl, int gr, int set) { return (gl == set ? 1u : 0u) | (gr == set ? 2u : 0u); }
inline unsigned kanji_halves(int gl, int gr) { return (is_kanji_set(gl) ? 1u : 0u) | (is_kanji_set(gr) ? 2u : 0u); }

// Characters of one set from the current byte on, as long as they last in hand.
template <class C>
void run(Reader& r, C& c, int set) {
  // The first byte is of the set, perhaps under a single shift; the rest are classified
  // without it.
  r.single = -1;
  Source& s = top(r);
  const std::uint8_t* const start = s.p;
  const int gl = r.cx.gset[static_cast<std::size_t>(r.cx.gl & 3)];
  const int gr = r.cx.gset[static_cast<std::size_t>(r.cx.gr & 3)];
  bool cut = false;
  const std::uint8_t* const p = scan(start, s.end, is_kanji_set(set), halves(gl, gr, set), kanji_halves(gl, gr), cut);
  if (p != start) {
    r.taken += static_cast<std::uint64_t>(p - start);
    s.p = p;
    c.chars(r, set, std::span<const std::uint8_t>{start, p});
  }
  if (!cut) return;
  // A first byte whose second is not in hand, or is no kanji byte: which, the input says.
  const int b1 = next(r);
  const int b2 = peek(r);
  if (b2 >= 0 && (b2 & 0x7F) >= 0x20 && is_kanji_set(setof(r, b2))) {
    take(r);
    const std::array<std::uint8_t, 2> pair{static_cast<std::uint8_t>(b1), static_cast<std::uint8_t>(b2)};
    return c.chars(r, set, std::span<const std::uint8_t>{pair});
  }
  c.dropped(r);
}

// The locking shift at p, and how many bytes it takes; nullptr for any other byte.
inline const ShiftRule* lockshift(const std::uint8_t* p, const std::uint8_t* e, std::ptrdiff_t& n) {
  const ShiftRule* s = nullptr;
  if (*p == esc_code) {
    if (e - p < 2) return nullptr;
    s = esc_shift(p[1]);
    n = 2;
  } else {
    s = c0_shift(*p);
    n = 1;
  }
  return s != nullptr && !s->single ? s : nullptr;
}

// Text that switches sets does so often, by locking shifts between short runs. A consumer
// with a sink takes such runs and shifts through it, with the state of both in locals:
// sink(r) gives one (its member on false when it will not), chars(set, bytes) and
// shift(rule) take the items, unsink(r, sink) puts its state back.
template <class C, class T>
void sunk(Reader& r, C& c, T t, int set) {
  const std::uint8_t* p = r.in.p;
  const std::uint8_t* const e = r.in.end;
  const std::uint8_t* const begin = p;
  const std::array<int, 4> gset = r.cx.gset;
  int gl = r.cx.gl, gr = r.cx.gr;
  bool cut = false;
  r.single = -1;
  for (;;) {
    const int sl = gset[static_cast<std::size_t>(gl & 3)];
    const int sr = gset[static_cast<std::size_t>(gr & 3)];
    const std::uint8_t* const q = scan(p, e, is_kanji_set(set), halves(sl, sr, set), kanji_halves(sl, sr), cut);
    if (q != p) t.chars(set, std::span<const std::uint8_t>{p, q});
    p = q;
    std::ptrdiff_t n = 0;
    const ShiftRule* s = cut || p == e ? nullptr : lockshift(p, e, n);
    if (s == nullptr) break;
    p += n;
    (s->right ? gr : gl) = s->g;
    t.shift(*s);
    if (p == e || (*p & 0x7F) < 0x20) break;
    set = gset[static_cast<std::size_t>((*p >= 0x80 ? gr : gl) & 3)];
    if (set == set_pdi || (set == set_macro && policy(r).macros)) break;
  }
  r.in.p = p;
  r.taken += static_cast<std::uint64_t>(p - begin);
  r.cx.gl = gl;
  r.cx.gr = gr;
  c.unsink(r, t);
  if (cut) run(r, c, set);
}

// Runs of characters, and the locking shifts between them, as long as they alternate in the
// bytes in hand, without the main loop for every run.
template <class C>
void characters(Reader& r, C& c, int set) {
  if constexpr (requires { c.sink(r); }) {
    if (r.depth == 0) {
      if (auto t = c.sink(r); t.on) return sunk(r, c, t, set);
    }
  }
  for (;;) {
    run(r, c, set);
    const Source& s = top(r);
    if (s.p == s.end) return;
    std::ptrdiff_t n = 0;
    const ShiftRule* sh = lockshift(s.p, s.end, n);
    if (sh == nullptr) return;
    for (std::ptrdiff_t i = 0; i < n; ++i) take(r);
    apply(r, *sh);
    c.shift(r, *sh);
    const Source& t = top(r);
    if (t.p == t.end || (*t.p & 0x7F) < 0x20) return;
    set = setof(r, *t.p);
    if (set == set_pdi || (set == set_macro && policy(r).macros)) return;
  }
}

}  // namespace detail

/// What the decoder hands its consumer, one call per item; the reader's state already holds
/// the item's own changes (an NSR's reset, a DOMAIN's lengths, a shift or designation).
template <class C>
concept Consumer = requires(C& c, Reader& r, const Control& k, const ShiftRule& s, const PdiItem& pdi,
                            const Definition& def, std::span<const std::uint8_t> bytes, int n) {
  c.c0(r, k);  // a C0 control other than ESC and the shifts, with its parameters
  c.c1(r, k);  // a C1 control 0..31, 8-bit or ESC form, with its parameters
  c.shift(r, s);  // a locking or single shift, applied
  c.designate(r, bytes);  // a designation, applied: the bytes after ESC
  c.escape(r, bytes);  // any other escape sequence: the bytes after ESC that belong to it
  c.pdi(r, pdi);  // an opcode, cut as the reading takes it (naplps/layout.h)
  c.stray(r, bytes);  // PDI data without an opcode, 7-bit codes 0x40..0x7F
  // Graphic characters of set n, raw bytes (bit 7 as sent); for a kanji set whole pairs
  // and lone spaces. A consumer may add sink(r) and unsink(r, sink) for runs of text and
  // locking shifts in turn (detail::sunk).
  c.chars(r, n, bytes);
  c.dropped(r);  // a kanji first byte whose second byte never came
  c.macro(r, n);  // a byte of the macro set, where the policy calls macros; may push()
  c.define(r, def);  // a definition, where the policy reads them whole; after c1() of its code
};

/// Decodes the stream to its end, handing each item to c: by the reader's policy and the
/// layouts' columns for its reading.
template <Consumer C>
void decode(Reader& r, C& c) {
  for (;;) {
    const int b = peek(r);
    if (b < 0) return;
    const int code = b & 0x7F;
    if (code < 0x20) {
      take(r);
      if (b >= 0x80) {
        detail::c1(r, c, detail::control(r, true, code, false));
      } else if (b == esc_code) {
        detail::escape(r, c);
      } else if (const ShiftRule* s = c0_shift(b)) {
        apply(r, *s);
        c.shift(r, *s);
      } else {
        if (b == nsr_code) {
          r.cx = after_nsr;
          r.dim = 0;
        }
        c.c0(r, detail::control(r, false, b, false));
      }
      continue;
    }
    const int set = setof(r, b);
    if (set == set_pdi) {
      if (code < 0x40) {
        detail::instruction(r, c, code);
      } else {
        r.data.clear();
        detail::collect(r, c);
        c.stray(r, std::span<const std::uint8_t>{r.data});
      }
    } else if (set == set_macro && policy(r).macros) {
      take(r);
      c.macro(r, code);
    } else {
      detail::characters(r, c, set);
    }
  }
}

}  // namespace naplps
