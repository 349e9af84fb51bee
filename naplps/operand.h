// Fixed-point numbers of the source language and the data-byte layouts of PDI operands.
//
// A value is a signed 32-bit fixed-point number with 13 fraction bits (8192 is one unit).
// All arithmetic wraps in 32 bits; it is done on unsigned types so that nothing overflows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace naplps {

constexpr std::int32_t unit = 8192;  // 1.0 of the unit screen
constexpr int max_factor = 8192;     // above this one source unit is less than one step
constexpr int wait_marker = 0x5C;    // first data byte of WAIT

/// True when a scale factor is a power of two of at least 4 (the option check).
constexpr bool power_of_two_factor(int v) { return v >= 3 && (v & (v - 1)) == 0; }

/// (a * b) >> 13 with a 32-bit wrapping product and an arithmetic shift.
std::int32_t imul(std::int32_t a, std::int32_t b);
/// (a << 13, wrapping in 32 bits) / b, truncated toward zero; b > 0.
std::int32_t idiv(std::int32_t a, std::int32_t b);

/// Converts the number text at p with a factor (4 to 8192) and leaves p behind the digits used.
std::int32_t atopx(const char*& p, int factor);
/// The same on a copy of the position: only the value.
std::int32_t atop(const char* p, int factor);

/// Room that ptoa needs for any 32-bit value and factor: at most 23 bytes of text, and
/// scratch bytes after it up to the whole size.
constexpr std::size_t ptoa_size = 32;
/// Writes the source text of a value at a factor (4 to 8192) into buf; returns buf.
char* ptoa(char* buf, std::int32_t v, int factor);
/// The same text without the terminating NUL; returns its end. buf needs ptoa_size bytes. The
/// primitive under ptoa, for words formatted in place in an output block.
char* _ptoa(char* buf, std::int32_t v, int factor);

/// The operands of PDI data: a coordinate pair, a colour triple, a colour-map address.
enum class Operand : std::uint8_t { pair, triple, address };

// Writers: data byte k (0 = first) of an operand, 0x40..0x7F, without the GR bit.
// Positions that fall below bit 0 of the value carry 0.

/// From this byte on every byte of an operand of any kind is 0x40: all its positions have
/// fallen below bit 0, by more than 32 bits.
constexpr std::uint32_t operand_alike = 32;

/// Byte k of a coordinate pair: three bits of x in bits 5..3, of y in bits 2..0.
int pair_byte(std::int32_t x, std::int32_t y, std::uint32_t k);
/// Byte k of a colour triple: two bits of each component.
int triple_byte(std::int32_t a, std::int32_t b, std::int32_t c, std::uint32_t k);
/// Byte k of a colour-map address: six bits.
int addr_byte(std::int32_t a, std::uint32_t k);

// Readers: unpack an operand from its data bytes (7-bit codes 0x40..0x7F). The span holds
// the bytes that were there, at most the operand's length; a short span leaves zeros in the
// low bits.

struct Pair {
  std::int32_t x, y;
  friend constexpr bool operator==(const Pair&, const Pair&) = default;
};
/// A coordinate pair, sign-extended from bit 13.
Pair unpack_pair(std::span<const std::uint8_t> bytes);
/// A colour triple, 13 bits each without sign.
std::array<std::int32_t, 3> unpack_triple(std::span<const std::uint8_t> bytes);
/// A colour-map address, 13 bits without sign.
std::int32_t unpack_addr(std::span<const std::uint8_t> bytes);

// Parameter bytes. Writers shift the first field into place, add 0x40 and OR in the others
// unmasked, so an out-of-range field spills; the result is the low eight bits. Readers mask
// each field to its width.

/// RESET first byte: n1 in bits 5-3, n2 in bits 2-1, the domain reset bit in bit 0.
int reset_byte1(std::int32_t n1, std::int32_t n2, bool domain_reset);
/// RESET second byte: six one-bit fields in bits 5..0.
int reset_byte2(const std::array<std::int32_t, 6>& n);
/// DOMAIN: dimension bit 5, mvl bits 4-2, svl bits 1-0.
int domain_byte(std::int32_t dim, std::int32_t mvl, std::int32_t svl);
/// TEXT: three two-bit fields in bits 5-4, 3-2, 1-0.
int text_byte(std::int32_t a, std::int32_t b, std::int32_t c);
/// TEXTURE: n1 in bits 5-3, n2 in bit 2, n3 in bits 1-0.
int texture_byte(std::int32_t a, std::int32_t b, std::int32_t c);
/// WAIT and BLINK counts: masked to six bits.
int count_byte(std::int32_t n);

std::array<int, 3> reset_fields1(int b);
std::array<int, 6> reset_fields2(int b);
/// {dim, mvl, svl}
std::array<int, 3> domain_fields(int b);
std::array<int, 3> text_fields(int b);
std::array<int, 3> texture_fields(int b);

}  // namespace naplps
