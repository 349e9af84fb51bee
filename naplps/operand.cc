#include "naplps/operand.h"

#include <bit>

namespace naplps {
namespace {

using u32 = std::uint32_t;

constexpr std::int32_t s32(u32 v) { return static_cast<std::int32_t>(v); }
constexpr u32 u(std::int32_t v) { return static_cast<u32>(v); }

constexpr bool isdigit_(char c) { return c >= '0' && c <= '9'; }

// Bits (v >> shift) & mask where a negative shift moves v left and fills with zeros.
constexpr u32 field(std::int32_t v, std::int64_t shift, u32 mask) {
  if (shift >= 0) return shift >= 32 ? (v < 0 ? mask : 0) : (u(v >> shift) & mask);
  return -shift >= 32 ? 0 : ((u(v) << -shift) & mask);
}

// Low eight bits, for parameter bytes that may spill.
constexpr int low8(u32 v) { return static_cast<int>(v & 0xFF); }

}  // namespace

std::int32_t imul(std::int32_t a, std::int32_t b) { return s32(u(a) * u(b)) >> 13; }

std::int32_t idiv(std::int32_t a, std::int32_t b) { return s32(u(a) << 13) / b; }

std::int32_t atopx(const char*& p, int factor) {
  bool neg = *p == '-';
  if (neg) ++p;
  u32 n = 0;  // digits beyond 32 bits wrap
  for (; isdigit_(*p); ++p) n = n * 10 + static_cast<u32>(*p - '0');
  u32 v = u(idiv(s32(n), factor));
  if (*p == '.') {
    ++p;
    std::int32_t f = 0;
    // Four digits at most; a fifth neither counts nor rounds.
    for (std::int32_t w = 1000; w > 0 && isdigit_(*p); w /= 10, ++p) f += (*p - '0') * w;
    v += u(imul(idiv(f, 10000), unit / factor));
  }
  return s32(neg ? 0u - v : v);
}

std::int32_t atop(const char* p, int factor) { return atopx(p, factor); }

char* ptoa(char* buf, std::int32_t v, int factor) {
  // k = 8192 / factor is a power of two, so division and remainder are shifts and masks.
  const int shift = std::countr_zero(static_cast<u32>(unit / factor));
  const u32 mask = (u32{1} << shift) - 1;
  char* o = buf;
  u32 t = u(v);
  if (v < 0) {
    *o++ = '-';
    t = 0u - t;
  }
  u32 whole = t >> shift;
  if (whole < 10) {
    *o++ = static_cast<char>('0' + whole);
  } else {
    char digits[12];
    int n = 0;
    for (; whole != 0; whole /= 10) digits[n++] = static_cast<char>('0' + whole % 10);
    while (n > 0) *o++ = digits[--n];
  }
  // The fraction is a finite decimal; ten digits are kept.
  u32 r = t & mask;
  if (r != 0) {
    *o++ = '.';
    for (int i = 0; i < 10 && r != 0; ++i) {
      std::uint64_t r10 = std::uint64_t{r} * 10;
      *o++ = static_cast<char>('0' + (r10 >> shift));
      r = static_cast<u32>(r10 & mask);
    }
  }
  *o = '\0';
  return buf;
}

int pair_byte(std::int32_t x, std::int32_t y, u32 k) {
  std::int64_t shift = 11 - 3 * std::int64_t{k};
  return static_cast<int>(0x40 | field(x, shift, 7) << 3 | field(y, shift, 7));
}

int triple_byte(std::int32_t a, std::int32_t b, std::int32_t c, u32 k) {
  std::int64_t p = 12 - 2 * std::int64_t{k};
  return static_cast<int>(0x40 | field(a, p, 1) << 5 | field(b, p, 1) << 4 | field(c, p, 1) << 3 |
                          field(a, p - 1, 1) << 2 | field(b, p - 1, 1) << 1 | field(c, p - 1, 1));
}

int addr_byte(std::int32_t a, u32 k) {
  return static_cast<int>(0x40 | field(a, 7 - 6 * std::int64_t{k}, 0x3F));
}

Pair unpack_pair(std::span<const std::uint8_t> bytes) {
  u32 x = 0, y = 0;
  for (std::size_t k = 0; k < bytes.size() && 3 * k < 14; ++k) {
    u32 b = bytes[k];
    x |= ((b & 0x38) << 8) >> (3 * k);
    y |= ((b & 7) << 11) >> (3 * k);
  }
  auto extend = [](u32 v) { return v > 8191 ? s32(v) - 16384 : s32(v); };
  return {extend(x), extend(y)};
}

std::array<std::int32_t, 3> unpack_triple(std::span<const std::uint8_t> bytes) {
  u32 a = 0, b = 0, c = 0;
  for (std::size_t k = 0; k < bytes.size() && 2 * k < 13; ++k) {
    u32 v = bytes[k];
    a |= ((v & 0x20) << 7 | (v & 4) << 9) >> (2 * k);
    b |= ((v & 0x10) << 8 | (v & 2) << 10) >> (2 * k);
    c |= ((v & 8) << 9 | (v & 1) << 11) >> (2 * k);
  }
  return {s32(a), s32(b), s32(c)};
}

std::int32_t unpack_addr(std::span<const std::uint8_t> bytes) {
  u32 a = 0;
  for (std::size_t k = 0; k < bytes.size() && 6 * k < 13; ++k) a |= ((bytes[k] & 0x3Fu) << 7) >> (6 * k);
  return s32(a);
}

int reset_byte1(std::int32_t n1, std::int32_t n2, bool domain_reset) {
  return low8((u(n1) * 8 + 0x40) | u(n2) * 2 | (domain_reset ? 1u : 0u));
}

int reset_byte2(const std::array<std::int32_t, 6>& n) {
  u32 v = u(n[0]) * 32 + 0x40;
  for (int i = 1; i < 6; ++i) v |= u(n[i]) << (5 - i);
  return low8(v);
}

int domain_byte(std::int32_t dim, std::int32_t mvl, std::int32_t svl) {
  return low8((u(dim) * 32 + 0x40) | u(mvl) * 4 | u(svl));
}

int text_byte(std::int32_t a, std::int32_t b, std::int32_t c) {
  return low8((u(a) * 16 + 0x40) | u(b) * 4 | u(c));
}

int texture_byte(std::int32_t a, std::int32_t b, std::int32_t c) {
  return low8((u(a) * 8 + 0x40) | u(b) * 4 | u(c));
}

int count_byte(std::int32_t n) { return static_cast<int>((u(n) & 63) + 0x40); }

std::array<int, 3> reset_fields1(int b) { return {(b >> 3) & 7, (b >> 1) & 3, b & 1}; }

std::array<int, 6> reset_fields2(int b) {
  return {(b >> 5) & 1, (b >> 4) & 1, (b >> 3) & 1, (b >> 2) & 1, (b >> 1) & 1, b & 1};
}

std::array<int, 3> domain_fields(int b) { return {(b >> 5) & 1, (b >> 2) & 7, b & 3}; }

std::array<int, 3> text_fields(int b) { return {(b >> 4) & 3, (b >> 2) & 3, b & 3}; }

std::array<int, 3> texture_fields(int b) { return {(b >> 3) & 7, (b >> 2) & 1, b & 3}; }

}  // namespace naplps
