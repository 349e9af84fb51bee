// Shift-JIS (source text) and JIS X 0208 / JIS X 0201 (stream) conversions.
#pragma once

namespace naplps {

/// True for a Shift-JIS lead byte: 0x81..0x9F or 0xE0..0xFC.
constexpr bool iskanji(int b) { return (b > 0x80 && b <= 0x9F) || (b > 0xDF && b <= 0xFC); }

/// True for a lead byte of CP932's user and vendor areas, 0xF0..0xFC: its characters lie past
/// the 94 rows of JIS X 0208 and have no code there.
constexpr bool beyond_jis(int b) { return b >= 0xF0 && b <= 0xFC; }

// Inline: both run once per character of every text.

/// Shift-JIS value (lead * 256 + trail, taken modulo 65536) to its JIS X 0208 code.
/// Values whose lead byte is 0x80 or less pass unchanged.
constexpr unsigned mstojis(unsigned code) {
  code &= 0xFFFF;
  unsigned hi = code >> 8;
  unsigned lo = code & 0xFF;
  if (hi <= 0x80) return code;
  // The rest without branches: lead bytes and trail bytes of a text follow no pattern.
  hi -= hi <= 0x9F ? 0x70 : hi <= 0xEF ? 0xB0 : 0;
  lo -= lo >= 0x80;  // trail bytes skip 0x7F
  // A trail byte from 0x9E on is in the even row of the pair.
  const bool even = lo >= 0x9E;
  hi = hi * 2 - !even;
  lo -= even ? 0x5E : 0;
  // A trail byte below 0x1F borrows: its sign bits fill the high byte.
  return (((hi & 0xFF) << 8) | (lo - 0x1F)) & 0xFFFF;
}

/// JIS X 0208 code (row byte * 256 + cell byte) to its Shift-JIS value.
constexpr unsigned jistoms(unsigned code) {
  // Without branches, as the rows and cells of a text follow no pattern: two rows share a
  // lead byte, the even one taking the upper cells, and trail bytes skip 0x7F.
  const unsigned row = (code >> 8) & 0xFF;
  unsigned lo = (code & 0xFF) + 0x1F + ((row & 1) ^ 1) * 0x5E;
  lo += lo > 0x7E;
  unsigned hi = ((row + 1) >> 1) - 1;  // wraps for row 0, as the lead byte does
  // Lead bytes run 0x81..0x9F, then from 0xE0 on.
  hi += hi - 0x2F <= 0x7F - 0x2F ? 0xB1 : 0x71;
  return (hi * 256 + lo) & 0xFFFF;
}

/// A one-byte source character above 0x80 that is no lead byte, as a code of the katakana set.
constexpr int katakana_code(int b) { return b & 0x7F; }

/// A code of the katakana set as a source byte; a space stays a space.
constexpr int katakana_byte(int code) { return code == 0x20 ? 0x20 : code + 0x80; }

}  // namespace naplps
