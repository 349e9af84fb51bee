// Shift-JIS (source text) and JIS X 0208 / JIS X 0201 (stream) conversions.
#pragma once

namespace naplps {

/// True for a Shift-JIS lead byte: 0x81..0x9F or 0xE0..0xFC.
constexpr bool iskanji(int b) { return (b > 0x80 && b <= 0x9F) || (b > 0xDF && b <= 0xFC); }

/// Shift-JIS value (lead * 256 + trail, taken modulo 65536) to its JIS X 0208 code.
/// Values whose lead byte is 0x80 or less pass unchanged.
unsigned mstojis(unsigned code);

/// JIS X 0208 code (row byte * 256 + cell byte) to its Shift-JIS value.
unsigned jistoms(unsigned code);

/// A one-byte source character above 0x80 that is no lead byte, as a code of the katakana set.
constexpr int katakana_code(int b) { return b & 0x7F; }

/// A code of the katakana set as a source byte; a space stays a space.
constexpr int katakana_byte(int code) { return code == 0x20 ? 0x20 : code + 0x80; }

}  // namespace naplps
