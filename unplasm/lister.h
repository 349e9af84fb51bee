// The disassembler as a consumer of the stream decoder: it lists each item. Inline, so that
// the decode loop and the text path compile into one; the round-trip judge wraps it too.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "naplps/kanji.h"
#include "unplasm/unplasm.h"

namespace unplasm {

// Shift-JIS of every pair of 7-bit codes 0x20..0x7F that a two-byte set can hold, high byte
// first: one load instead of the arithmetic, which the text path does for every character.
constexpr auto sjis = [] {
  std::array<std::uint16_t, 96 * 96> t{};
  for (unsigned hi = 0x20; hi < 0x80; ++hi)
    for (unsigned lo = 0x20; lo < 0x80; ++lo)
      t[(hi - 0x20) * 96 + (lo - 0x20)] = static_cast<std::uint16_t>(naplps::jistoms(hi * 256 + lo));
  return t;
}();

// The pairs that come back through a TYPE line as the same codes: plasm reads their Shift-JIS
// back to them, and keeps it (a lead byte from 0xF0 has no JIS X 0208 code, and plasm leaves
// such a pair out).
constexpr auto kept = [] {
  std::array<bool, 96 * 96> t{};
  for (std::size_t i = 0; i < t.size(); ++i) {
    const unsigned sj = sjis[i], lead = sj >> 8;
    t[i] = naplps::iskanji(static_cast<int>(lead)) && !naplps::beyond_jis(static_cast<int>(lead)) &&
           naplps::mstojis(sj) == ((i / 96 + 0x20) << 8 | (i % 96 + 0x20));
  }
  return t;
}();

inline std::size_t pair_index(const std::uint8_t* q) {
  return ((q[0] & 0x7Fu) - 0x20) * 96 + ((q[1] & 0x7Fu) - 0x20);
}

// Whether every pair of a two-byte text comes back through a TYPE line.
inline bool all_kept(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const e = p + bytes.size();
  while (p != e) {
    if ((*p & 0x7Fu) == 0x20) {
      ++p;
      continue;
    }
    if (e - p < 2 || !kept[pair_index(p)]) return false;
    p += 2;
  }
  return true;
}

// Characters of a text set on TYPE lines, formatted in the output block without a call per
// byte: katakana with bit 7, two-byte characters as Shift-JIS, spaces as spaces.
inline void typerun(Unplasm& u, std::size_t& olen_, int& col_, int set, std::span<const std::uint8_t> bytes) {
  char* const ob = u.obuf.data();
  std::size_t olen = olen_;
  int col = col_;
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const e = p + bytes.size();
  const bool kanji = naplps::is_kanji_set(set);
  const unsigned high = set == naplps::set_primary ? 0 : 0x80;
  // A line at a time: up to the wrap, then one test of the block. A line is far shorter
  // than the room past the block.
  while (p != e) {
    typeopen(ob, olen, col);
    if (kanji) {
      do {
        const unsigned code = *p & 0x7Fu;
        if (code == 0x20) {
          ob[olen++] = ' ';
          ++col;
          ++p;
          continue;
        }
        // Both bytes on one line: no wrap test between them.
        const unsigned sj = sjis[(code - 0x20) * 96 + ((p[1] & 0x7Fu) - 0x20)];
        ob[olen] = static_cast<char>(sj >> 8);
        ob[olen + 1] = static_cast<char>(sj & 0xFF);
        olen += 2;
        col += 2;
        p += 2;
      } while (p != e && col + 1 < colmax);
    } else {
      const auto n = std::min(static_cast<std::ptrdiff_t>(colmax - 1 - col), e - p);
      for (std::ptrdiff_t i = 0; i < n; ++i) {
        const unsigned code = p[i] & 0x7Fu;
        ob[olen + static_cast<std::size_t>(i)] = static_cast<char>(code == 0x20 ? code : code | high);
      }
      olen += static_cast<std::size_t>(n);
      col += static_cast<int>(n);
      p += n;
    }
    if (olen >= obuf_size) {
      u.olen = olen;
      _nspill(u);
      olen = u.olen;
    }
  }
  olen_ = olen;
  col_ = col;
}

// Text while the listing is converted to UTF-8, or two-byte text with pairs that a TYPE line
// would not give back: a character that would not come back through it ends its TYPE line
// and is listed raw, in the set that plasm writes TYPE text of its kind in, so that the same
// bytes come back.
inline void mapped_text(Unplasm& u, int set, std::span<const std::uint8_t> bytes) {
  const bool kanji = naplps::is_kanji_set(set);
  const unsigned high = set == naplps::set_primary ? 0 : 0x80;
  const int raw = kanji ? naplps::set_kanji : high != 0 ? naplps::set_katakana : naplps::set_primary;
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const e = p + bytes.size();
  while (p != e) {
    const std::uint8_t* q = p;
    std::ptrdiff_t width = 1;
    for (; q != e; q += width) {
      const unsigned code = *q & 0x7Fu;
      width = kanji && code != 0x20 ? 2 : 1;
      if (code == 0x20) continue;
      if (width > e - q) break;
      const bool back = kanji ? kept[pair_index(q)] && (!u.to_utf8.on || u.pair_mapped[pair_index(q)])
                              : u.byte_mapped[code | high];
      if (!back) break;
    }
    if (q != p) {
      if (u.lineset != type_line) brkln(u);
      u.lineset = type_line;
      typerun(u, u.olen, u.col, set, {p, q});
    }
    if (q == e) return;
    if (u.lineset != raw) {
      brkln(u);
      gsetrem(u, raw);
      u.lineset = raw;
    }
    width = std::min(width, e - q);
    for (std::ptrdiff_t i = 0; i < width; ++i) puthex(u, q[i] & 0x7F);
    p = q + width;
  }
}

// Every item but text ends the line before it; the line it writes ends before the next.
inline void item(Unplasm& u) {
  brkln(u);
  u.lineset = 0;
  u.own_si = false;
}

// After a cut, a byte that would continue the cut item came from GR (one from GL would
// have been taken). plasm writes it in GL where it holds the set there: the shift listed
// before it writes a byte between.
inline void unglue(Unplasm& u, int code, int set) {
  if (code < u.cut_lo || code > u.cut_hi) return;
  brkln(u);
  putword(u, set == naplps::set_pdi ? "SO" : "SI");
  brkln(u);
  u.lineset = 0;
}

// The decoder's consumer: lists each item.
struct Lister {
  Unplasm& u;
  void c0(naplps::Reader&, const naplps::Control& k) {
    item(u);
    u.cut = false;
    u.ctl = &k;
    c0tbl[static_cast<std::size_t>(k.code & 31)].fn(u, k.code);
    u.ctl = nullptr;
  }
  void c1(naplps::Reader&, const naplps::Control& k) {
    item(u);
    u.cut = false;  // a definition without its identifier sets it
    u.ctl = &k;
    c1tbl[static_cast<std::size_t>(k.code & 31)].fn(u, k.code);
    u.ctl = nullptr;
  }
  void shift(naplps::Reader&, const naplps::ShiftRule& s) {
    const bool own = std::exchange(u.own_si, false) && s.kind == naplps::Shift::si;
    item(u);
    if (own) {
      // plasm writes it with the NSR before: as itself it would be written twice.
      if (u.vflag) putword(u, "* SI");
    } else if (u.cut || u.vflag) {  // else hidden: the common case, without the call
      shiftset(u, s);
    }
    // plasm writes no single shift: the byte after it is the next one it writes.
    if (!s.single) u.cut = false;
  }
  void designate(naplps::Reader&, std::span<const std::uint8_t> seq) {
    item(u);
    designation(u, seq);
    u.cut = false;
  }
  void escape(naplps::Reader&, std::span<const std::uint8_t> seq) {
    item(u);
    esc(u, seq);
    // Without its final the sequence waits for a byte: the next one read back would do.
    u.cut = false;
    if (seq.empty() || seq.back() < 0x30 || seq.back() > 0x7E) cutshort(u, 0x20, 0x7E);
  }
  void pdi(naplps::Reader& r, const naplps::PdiItem& it) {
    instruction(it);
    // What the reading did not take goes on as stray data, on a line of its own.
    if (!it.tail.empty()) stray(r, it.tail);
  }
  // The opcode's decoder on the item; returns how many data bytes it listed. Apart, for a
  // consumer that counts the tail, listed by stray(), as an item of its own.
  std::size_t instruction(const naplps::PdiItem& it) {
    item(u);
    if (u.cut) unglue(u, it.op, naplps::set_pdi);
    u.cut = false;
    u.pdi = &it;
    pditbl[static_cast<std::size_t>(it.op - 0x20)].fn(u, it.op);
    u.pdi = nullptr;
    return it.taken();
  }
  void stray(naplps::Reader&, std::span<const std::uint8_t> data) {
    item(u);
    if (u.cut && !data.empty()) unglue(u, data[0], naplps::set_pdi);
    u.cut = false;
    unplasm::stray(u, data);
  }
  [[gnu::always_inline]] void chars(naplps::Reader&, int set, std::span<const std::uint8_t> bytes) {
    if (u.cut && !bytes.empty()) unglue(u, bytes[0] & 0x7F, set);
    u.cut = false;
    u.own_si = false;
    if (naplps::is_text_set(set)) {
      if (u.to_utf8.on || (naplps::is_kanji_set(set) && !all_kept(bytes))) return mapped_text(u, set, bytes);
      // Text of any text set goes on on the same TYPE line.
      if (u.lineset != type_line) brkln(u);
      u.lineset = type_line;
      return typerun(u, u.olen, u.col, set, bytes);
    }
    // Raw bytes of a set without a decoder of its own, after the set's word.
    if (u.lineset != set) {
      brkln(u);
      gsetrem(u, set);
      u.lineset = set;
    }
    for (std::uint8_t b : bytes) puthex(u, b & 0x7F);
  }
  // Runs of text and the hidden shifts between them, with the line's state in locals.
  struct TextRun {
    Lister* l;
    bool on;
    std::size_t olen;
    int col;
    int lineset;
    void chars(int set, std::span<const std::uint8_t> bytes) {
      if (!naplps::is_text_set(set) || (naplps::is_kanji_set(set) && !all_kept(bytes))) {
        // Raw bytes of another set, or pairs raw among text: rare here, through the usual path.
        Unplasm& un = l->u;
        un.olen = olen, un.col = col, un.lineset = lineset;
        l->chars(un.rd, set, bytes);
        olen = un.olen, col = un.col, lineset = un.lineset;
        return;
      }
      if (lineset != type_line && col != 0) {
        l->u.obuf[olen++] = '\n';
        col = 0;
      }
      lineset = type_line;
      typerun(l->u, olen, col, set, bytes);
    }
    void shift(const naplps::ShiftRule&) {
      // Hidden: it only ends the line.
      if (col != 0) {
        l->u.obuf[olen++] = '\n';
        col = 0;
      }
      lineset = 0;
    }
  };
  // Text to be converted to UTF-8 takes the usual path, which checks every character.
  TextRun sink(naplps::Reader&) {
    u.own_si = false;
    return {this, !u.vflag && !u.cut && !u.to_utf8.on, u.olen, u.col, u.lineset};
  }
  void unsink(naplps::Reader&, const TextRun& t) {
    u.olen = t.olen, u.col = t.col, u.lineset = t.lineset;
    u.cut = false;
    if (u.olen >= obuf_size) _nspill(u);
  }
  void dropped(naplps::Reader&) {
    item(u);  // the byte is not listed: a cut goes on
  }
  // Macro bytes come as characters, definitions as their code and ordinary content.
  void macro(naplps::Reader&, int) {}
  void define(naplps::Reader&, const naplps::Definition&) {}
};


}  // namespace unplasm
