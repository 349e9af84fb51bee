// Integer operands: the text-to-int conversions of the handlers and the options, saturating.
#include <cstdint>

#include "plasm/plasm.h"

namespace plasm {
namespace {

constexpr bool isblank_(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Value of a digit in base 2..16, or 16 when it is none.
constexpr unsigned digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return 16;
}

// Digits of s from i on in the base; the magnitude stops growing once it is past any int32.
std::int32_t accumulate(std::string_view s, std::size_t i, unsigned base, bool neg) {
  constexpr std::uint64_t cap = std::uint64_t{1} << 31;
  std::uint64_t n = 0;
  for (; i < s.size(); ++i) {
    unsigned d = digit(s[i]);
    if (d >= base) break;
    n = n * base + d;
    if (n > cap) n = cap + 1;
  }
  if (neg) return n >= cap ? INT32_MIN : -static_cast<std::int32_t>(n);
  return n >= cap ? INT32_MAX : static_cast<std::int32_t>(n);
}

// Skips blanks and one sign; returns whether the sign was a minus.
bool sign(std::string_view s, std::size_t& i) {
  while (i < s.size() && isblank_(s[i])) ++i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) return s[i++] == '-';
  return false;
}

}  // namespace

std::int32_t decimal_value(std::string_view s) {
  std::size_t i = 0;
  bool neg = sign(s, i);
  return accumulate(s, i, 10, neg);
}

std::int32_t prefixed_value(std::string_view s) {
  std::size_t i = 0;
  bool neg = sign(s, i);
  if (i < s.size() && s[i] == '0') {
    // "0x" counts as a prefix only before a hex digit; "0x" alone is the number 0.
    if (i + 2 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X') && digit(s[i + 2]) < 16)
      return accumulate(s, i + 2, 16, neg);
    return accumulate(s, i, 8, neg);
  }
  return accumulate(s, i, 10, neg);
}

}  // namespace plasm
