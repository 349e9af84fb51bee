// Line formatter: words separated by commas, wrapped before column 80, and TYPE lines.
#include <algorithm>
#include <bit>

#include "unplasm/unplasm.h"

namespace unplasm {

void _nflush(Unplasm& u) { cli::flush(u, u.obuf.data(), u.olen); }

void _nspill(Unplasm& u) { cli::spill(u, u.obuf.data(), u.olen, obuf_size); }

void _nputs_long(Unplasm& u, std::string_view text) { cli::put_long(u, u.obuf.data(), u.olen, obuf_size, text); }

void puthex(Unplasm& u, int n) {
  // n is never negative here, but stay in range anyway.
  auto v = static_cast<unsigned>(n);
  char* const b = wordbuf(u);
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
