#include "naplps/operand.h"

#include <bit>
#include <cstring>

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

// Digits of a number as ptoa writes them, left-aligned, with their count; copied whole.
template <std::size_t N>
struct Digits {
  char d[N - 1];
  std::uint8_t n;
};

// The text of 0..999, for the whole part.
constexpr auto wholes = [] {
  std::array<Digits<4>, 1000> t{};
  for (u32 v = 0; v < t.size(); ++v) {
    char r[3];
    std::uint8_t n = 0;
    for (u32 w = v; n == 0 || w != 0; w /= 10) r[n++] = static_cast<char>('0' + w % 10);
    for (std::uint8_t i = 0; i < n; ++i) t[v].d[i] = r[n - 1 - i];
    t[v].n = n;
  }
  return t;
}();

// The finest fraction: one step at factor 4 is 1/2048.
constexpr int frac_bits = 11;

// The decimal digits of r / 2048, at most ten (finite decimals, cut after the tenth), for
// every r: coarser steps index it shifted up.
constexpr auto fractions = [] {
  constexpr u32 mask = (u32{1} << frac_bits) - 1;
  std::array<Digits<16>, std::size_t{1} << frac_bits> t{};
  for (u32 v = 0; v < t.size(); ++v) {
    u32 r = v;
    std::uint8_t n = 0;
    for (; n < 10 && r != 0; ++n) {
      std::uint64_t r10 = std::uint64_t{r} * 10;
      t[v].d[n] = static_cast<char>('0' + (r10 >> frac_bits));
      r = static_cast<u32>(r10 & mask);
    }
    t[v].n = n;
  }
  return t;
}();
static_assert(fractions[1024].n == 1 && fractions[1024].d[0] == '5');
static_assert(fractions[1].n == 10 && fractions[1].d[9] == '2', "1/2048 is cut after ten digits");

}  // namespace

std::int32_t imul(std::int32_t a, std::int32_t b) { return s32(u(a) * u(b)) >> 13; }

std::int32_t idiv(std::int32_t a, std::int32_t b) { return s32(u(a) << 13) / b; }

std::int32_t atopx(const char*& p, int factor) {
  // A factor that is a power of two (all that the options allow) divides by shifting; the
  // shift rounds toward zero as the division does.
  const u32 f = u(factor);
  const bool pow2 = f != 0 && (f & (f - 1)) == 0 && f <= u32{unit};
  const int k = pow2 ? std::countr_zero(f) : 0;
  auto div = [&](std::int32_t a) {
    if (!pow2) return idiv(a, factor);
    const std::int32_t x = s32(u(a) << 13);
    return s32(u(x) + (u(x >> 31) & (f - 1))) >> k;
  };
  bool neg = *p == '-';
  if (neg) ++p;
  u32 n = 0;  // digits beyond 32 bits wrap
  for (; isdigit_(*p); ++p) n = n * 10 + static_cast<u32>(*p - '0');
  u32 v = u(div(s32(n)));
  if (*p == '.') {
    ++p;
    // Four digits at most; a fifth neither counts nor rounds.
    std::int32_t fr = 0;
    for (const std::int32_t w : {1000, 100, 10, 1}) {
      if (!isdigit_(*p)) break;
      fr += (*p++ - '0') * w;
    }
    const std::int32_t step = idiv(fr, 10000);  // the fraction in units, 0..8191
    v += u(pow2 ? s32(u(step) << (13 - k)) >> 13 : imul(step, unit / factor));
  }
  return s32(neg ? 0u - v : v);
}

std::int32_t atop(const char* p, int factor) { return atopx(p, factor); }

char* ptoa(char* buf, std::int32_t v, int factor) {
  *_ptoa(buf, v, factor) = '\0';
  return buf;
}

char* _ptoa(char* buf, std::int32_t v, int factor) {
  // k = 8192 / factor is a power of two, so division and remainder are shifts and masks.
  const u32 f = u(factor);
  const bool pow2 = f != 0 && (f & (f - 1)) == 0 && f <= u32{unit};
  const int shift = pow2 ? 13 - std::countr_zero(f) : std::countr_zero(u(unit / factor));
  const u32 mask = (u32{1} << shift) - 1;
  // The sign without a branch: signs of neighbouring numbers follow no pattern.
  const bool neg = v < 0;
  buf[0] = '-';
  char* o = buf + neg;
  const u32 t = neg ? 0u - u(v) : u(v);
  // Table entries are copied whole, count byte and all; only their digits are kept.
  u32 whole = t >> shift;
  if (whole < wholes.size()) {
    std::memcpy(o, &wholes[whole], sizeof wholes[0]);
    o += wholes[whole].n;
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
    if (shift <= frac_bits) {
      const auto& d = fractions[r << (frac_bits - shift)];
      std::memcpy(o, &d, sizeof d);
      o += d.n;
    } else {
      for (int i = 0; i < 10 && r != 0; ++i) {
        std::uint64_t r10 = std::uint64_t{r} * 10;
        *o++ = static_cast<char>('0' + (r10 >> shift));
        r = static_cast<u32>(r10 & mask);
      }
    }
  }
  return o;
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
