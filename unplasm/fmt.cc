// Line formatter: words separated by commas, wrapped before column 80, and TYPE lines.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <bit>

#include "unplasm/unplasm.h"

namespace unplasm {

namespace {

// One block: one write(2) on the descriptor, which costs less than the unbuffered stream
// around it; errors stay in werr, or in the stream, for the check at the end of the run.
void output(Unplasm& u, const char* data, std::size_t n) {
  if (u.ofd < 0) {
    fwrite_unlocked(data, 1, n, u.ofp);
    return;
  }
  while (n != 0 && !u.werr) {
    const ssize_t w = ::write(u.ofd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      u.werr = true;
      break;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace

void _nflush(Unplasm& u) {
  if (u.olen != 0) output(u, u.obuf.data(), u.olen);
  u.olen = 0;
}

void _nspill(Unplasm& u) {
  output(u, u.obuf.data(), obuf_size);
  u.olen -= obuf_size;
  std::copy_n(u.obuf.begin() + obuf_size, u.olen, u.obuf.begin());
}

void _nputs_long(Unplasm& u, std::string_view text) {
  // Fill the block, write it, go on: every block but the last goes out whole.
  while (!text.empty()) {
    const std::size_t n = std::min(text.size(), obuf_size - u.olen);
    std::copy_n(text.begin(), n, u.obuf.begin() + static_cast<std::ptrdiff_t>(u.olen));
    u.olen += n;
    text.remove_prefix(n);
    if (u.olen == obuf_size) _nflush(u);
  }
}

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
