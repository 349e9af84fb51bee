#include "plrender/glyph.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "naplps/codes.h"

namespace plrender {
namespace {

using naplps::set_primary;
using naplps::set_supplement;

// Proportional spacing: width classes from code 0x20 to 0x7E, one digit each.
constexpr std::string_view primary_class =
    "9046999011993509"  // 0x20
    "5155555555035858"  // 0x30
    "9555555852555959"  // 0x40
    "5655959999949429"  // 0x50
    "1555555550450955"  // 0x60
    "555525999555059";  // 0x70
constexpr std::string_view supplement_class =
    "9095999691689797"  // 0x20
    "4944769091689998"  // 0x30
    "9222955049179482"  // 0x40
    "5199969999999999"  // 0x50
    "6965999599955969"  // 0x60
    "996560447996425";  // 0x70
static_assert(primary_class.size() == 95 && supplement_class.size() == 95);

// Advances for the narrow fields, n = 6..11, and the reduction of each class beyond.
constexpr int propmin = 6;
constexpr std::array<std::array<int, 10>, 6> proprows{{
    //  k: 0  1  2  3  4  5   6  7   8   9
    /* 6 */ {2, 3, 4, 3, 4, 5, 6, 4, 5, 6},
    /* 7 */ {3, 4, 5, 4, 5, 6, 7, 5, 6, 7},
    /* 8 */ {2, 3, 4, 4, 5, 6, 7, 6, 7, 8},
    /* 9 */ {3, 4, 5, 5, 6, 7, 8, 7, 8, 9},
    /* 10 */ {4, 5, 6, 6, 7, 8, 9, 8, 9, 10},
    /* 11 */ {3, 4, 6, 6, 7, 8, 10, 8, 10, 11},
}};
constexpr std::array<int, 10> propreduce{{6, 5, 4, 4, 3, 2, 1, 2, 1, 0}};

}  // namespace

int propadvance(int n, int k) {
  k = std::clamp(k, 0, 9);
  n = std::min(n, 1 << 16);  // keeps n * 256 * 11 inside an int
  const auto kk = static_cast<size_t>(k);
  if (n < propmin) return std::max(1, proprows[0][kk] * std::max(n, 0) / propmin);
  if (n < propmin + static_cast<int>(proprows.size()))
    return proprows[static_cast<size_t>(n - propmin)][kk];
  int x = n * 256 * 11 / 13;
  x = ((x - 256) | 256) - 256;
  const int f = x / 256;
  // floor((R*f*256/6 + 128) / 256), in integers: all terms are positive.
  return n - (propreduce[kk] * f * 256 + 6 * 128) / (6 * 256);
}

int widthclass(int set, int code) {
  if (code < 0x20 || code > 0x7E) return 9;
  const auto i = static_cast<size_t>(code - 0x20);
  if (set == set_primary) return primary_class[i] - '0';
  if (set == set_supplement) return supplement_class[i] - '0';
  return 9;
}

}  // namespace plrender
