// Options, their numbers and the scale factors.
#include "cli/cli.h"

#include <cstdint>
#include <limits>

#include "naplps/operand.h"

namespace cli {

const char version[] = NAPLPS_VERSION;

namespace {

constexpr bool isblank_(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Value of a digit in base 2..16, or 16 when it is none.
constexpr unsigned digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return 16;
}

static_assert(std::numeric_limits<int>::digits == 31, "digits_value saturates at 32-bit limits");

}  // namespace

const char* option_value(int argc, char** argv, int& i) {
  const char* a = argv[i];
  if (a[2] != '\0') return a + 2;
  return i + 1 < argc ? argv[++i] : nullptr;
}

void unknown_option(std::FILE* efp, const char* arg) {
  // "-f" alone reports the NUL that ends it.
  if (upper(arg[1]) == 'F')
    std::fprintf(efp, "unknown option 'f%c'\n", arg[2]);
  else
    std::fprintf(efp, "unknown option '%c'\n", arg[1]);
}

bool take_sign(std::string_view& s) {
  std::size_t i = 0;
  while (i < s.size() && isblank_(s[i])) ++i;
  const bool neg = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  s.remove_prefix(i);
  return neg;
}

int digits_value(std::string_view s, unsigned base, bool neg) {
  // The magnitude stops growing once it is past any int, so both signs saturate.
  constexpr std::uint64_t cap = std::uint64_t{1} << 31;
  std::uint64_t n = 0;
  for (char c : s) {
    const unsigned d = digit(c);
    if (d >= base) break;
    n = n * base + d;
    if (n > cap) n = cap + 1;
  }
  if (neg) return n >= cap ? INT32_MIN : -static_cast<std::int32_t>(n);
  return n >= cap ? INT32_MAX : static_cast<std::int32_t>(n);
}

int decimal_value(std::string_view s) {
  const bool neg = take_sign(s);
  return digits_value(s, 10, neg);
}

bool numchk(std::FILE* efp, int v, const char* label) {
  // Above 8192 one source unit would be less than one fixed-point step.
  if (naplps::power_of_two_factor(v) && v <= naplps::max_factor) return true;
  std::fprintf(efp, "%s number error [%d]\n", label, v);
  return false;
}

int factor_option(const char* arg, int& scale, int& cscale, int& ascale, std::FILE* efp) {
  struct Factor {
    int* value;
    const char* label;
  };
  Factor f{};
  switch (upper(arg[2])) {
    case 'S': f = {&scale, "-fs option"}; break;
    case 'C': f = {&cscale, "-fc option"}; break;
    case 'A': f = {&ascale, "-fa option"}; break;
    default: return badopt;
  }
  *f.value = decimal_value(arg + 3);
  return numchk(efp, *f.value, f.label) ? ok : bad;
}

}  // namespace cli
