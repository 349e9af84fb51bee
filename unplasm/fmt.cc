// Line formatter: words separated by commas, wrapped before column 80, and TYPE lines.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "unplasm/unplasm.h"

namespace unplasm {

void _nflush(Unplasm& u) { cli::flush(u, u.obuf.data(), u.olen); }

void _nspill(Unplasm& u) { cli::spill(u, u.obuf.data(), u.olen, obuf_size); }

void _nputs_long(Unplasm& u, std::string_view text) { cli::put_long(u, u.obuf.data(), u.olen, obuf_size, text); }

namespace {

// "0x0" to "0xff", four bytes each with the length last: the words of raw bytes, which
// stray data and the raw sets give one per byte.
constexpr auto hexwords = [] {
  std::array<std::array<char, 5>, 256> t{};
  for (unsigned v = 0; v < t.size(); ++v) {
    t[v] = {'0', 'x', "0123456789abcdef"[v < 16 ? v : v >> 4], "0123456789abcdef"[v & 15], v < 16 ? '\3' : '\4'};
  }
  return t;
}();

}  // namespace

void puthex(Unplasm& u, int n) {
  // n is never negative here, but stay in range anyway.
  auto v = static_cast<unsigned>(n);
  char* const b = wordbuf(u);
  if (v < hexwords.size()) {
    const auto& w = hexwords[v];
    std::memcpy(b, w.data(), 4);
    return putword_at(u, b, b + w[4]);
  }
  const int digits = std::max(1, (static_cast<int>(std::bit_width(v)) + 3) / 4);
  b[0] = '0';
  b[1] = 'x';
  char* const end = b + 2 + digits;
  for (char* p = end; p != b + 2; v >>= 4) *--p = "0123456789abcdef"[v & 15];
  putword_at(u, b, end);
}

void putdec(Unplasm& u, int n) {
  auto v = static_cast<unsigned>(n);
  if (n < 0) v = 0u - v;
  char* const b = wordbuf(u);
  char* p = b;
  if (n < 0) *p++ = '-';
  int digits = 1;
  for (unsigned w = v; w >= 10; w /= 10) ++digits;
  char* const end = p + digits;
  for (char* q = end; q != p; v /= 10) *--q = static_cast<char>('0' + v % 10);
  putword_at(u, b, end);
}

}  // namespace unplasm
