// The disassembler as a consumer of the stream decoder: it lists each item. Inline, so that
// the decode loop and the text path compile into one; the round-trip judge wraps it too.
#pragma once

#include <array>
#include <cstdint>
#include <span>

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

// Characters of a text set on TYPE lines, formatted in the output block without a call per
// byte: katakana with bit 7, two-byte characters as Shift-JIS, spaces as spaces.
inline void typerun(Unplasm& u, int set, std::span<const std::uint8_t> bytes) {
  char* const ob = u.obuf.data();
  std::size_t olen = u.olen;
  int col = u.col;
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const e = p + bytes.size();
  const bool kanji = naplps::is_kanji_set(set);
  const unsigned high = set == naplps::set_primary ? 0 : 0x80;
  while (p != e) {
    const unsigned code = *p & 0x7Fu;
    typeopen(ob, olen, col);
    if (code == 0x20) {
      ob[olen++] = ' ';
      ++col;
      ++p;
    } else if (kanji) {
      // Both bytes on one line: no wrap test between them.
      const unsigned sj = sjis[(code - 0x20) * 96 + ((p[1] & 0x7Fu) - 0x20)];
      ob[olen] = static_cast<char>(sj >> 8);
      ob[olen + 1] = static_cast<char>(sj & 0xFF);
      olen += 2;
      col += 2;
      p += 2;
    } else {
      ob[olen++] = static_cast<char>(code | high);
      ++col;
      ++p;
    }
    if (olen >= obuf_size) {
      u.olen = olen;
      _nspill(u);
      olen = u.olen;
    }
  }
  u.olen = olen;
  u.col = col;
}

// Every item but text ends the line before it; the line it writes ends before the next.
inline void item(Unplasm& u) {
  brkln(u);
  u.lineset = 0;
}

// The decoder's consumer: lists each item.
struct Lister {
  Unplasm& u;
  void c0(naplps::Reader&, int b) {
    item(u);
    c0tbl[static_cast<std::size_t>(b)].fn(u, b);
  }
  void c1(naplps::Reader&, int k) {
    item(u);
    c1tbl[static_cast<std::size_t>(k)].fn(u, k);
  }
  void shift(naplps::Reader&, const naplps::ShiftRule& s) {
    item(u);
    shiftset(u, s);
  }
  void designate(naplps::Reader&, std::span<const std::uint8_t> seq) {
    item(u);
    designation(u, seq);
  }
  void escape(naplps::Reader&, std::span<const std::uint8_t> seq) {
    item(u);
    esc(u, seq);
  }
  void pdi(naplps::Reader& r, int op, std::span<const std::uint8_t> data) {
    const std::size_t n = instruction(op, data);
    // What the decoder did not take goes on as stray data, on a line of its own.
    if (n < data.size()) stray(r, data.subspan(n));
  }
  // The opcode's decoder on its data; returns how many data bytes it listed. Apart, for a
  // consumer that counts the rest, listed by stray(), as an item of its own.
  std::size_t instruction(int op, std::span<const std::uint8_t> data) {
    item(u);
    u.ops = data;
    u.op_at = 0;
    pditbl[static_cast<std::size_t>(op - 0x20)].fn(u, op);
    u.ops = {};
    return u.op_at;
  }
  void stray(naplps::Reader&, std::span<const std::uint8_t> data) {
    item(u);
    unplasm::stray(u, data);
  }
  void chars(naplps::Reader&, int set, std::span<const std::uint8_t> bytes) {
    if (naplps::is_text_set(set)) {
      // Text of any text set goes on on the same TYPE line.
      if (u.lineset != type_line) brkln(u);
      u.lineset = type_line;
      return typerun(u, set, bytes);
    }
    // Raw bytes of a set without a decoder of its own, after the set's word.
    if (u.lineset != set) {
      brkln(u);
      gsetrem(u, set);
      u.lineset = set;
    }
    for (std::uint8_t b : bytes) puthex(u, b & 0x7F);
  }
  void dropped(naplps::Reader&) { item(u); }
  void macro(naplps::Reader&, int) {}  // macro bytes come as characters: no rendering here
};


}  // namespace unplasm
