// Line formatter: words separated by commas, wrapped before column 80, and TYPE lines.
#include <cstring>

#include "unplasm/unplasm.h"

namespace unplasm {

void _nputs(Unplasm& u, std::string_view text) { fwrite_unlocked(text.data(), 1, text.size(), u.ofp); }

void _nputc(Unplasm& u, int c) { putc_unlocked(c, u.ofp); }

void brkln(Unplasm& u) {
  if (u.col != 0) _nputc(u, '\n');
  u.col = 0;
}

void putword(Unplasm& u, std::string_view text) {
  const int len = static_cast<int>(text.size());
  // The + 1 counts even on an empty line, so a line of words stays within 79 characters.
  if (u.col + len + 1 >= colmax) brkln(u);
  if (u.col != 0) {
    _nputc(u, ',');
    ++u.col;
  }
  _nputs(u, text);
  u.col += len;
}

void puthex(Unplasm& u, int n) {
  // Digits are built from the end of buf; n is never negative here, but stay in range anyway.
  auto v = static_cast<unsigned>(n);
  char* const end = u.buf.data() + u.buf.size();
  char* p = end;
  do {
    *--p = "0123456789abcdef"[v & 15];
    v >>= 4;
  } while (v != 0);
  *--p = 'x';
  *--p = '0';
  putword(u, {p, static_cast<std::size_t>(end - p)});
}

void putdec(Unplasm& u, int n) {
  auto v = static_cast<unsigned>(n);
  if (n < 0) v = 0u - v;
  char* const end = u.buf.data() + u.buf.size();
  char* p = end;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (n < 0) *--p = '-';
  putword(u, {p, static_cast<std::size_t>(end - p)});
}

void puttype(Unplasm& u, int b) {
  // The fixed width 80 here: the prefix and 73 bytes fill 79 columns.
  if (u.col + 1 >= 80) brkln(u);
  if (u.col == 0) putword(u, "TYPE \"");
  _nputc(u, b & 0xFF);
  ++u.col;
}

}  // namespace unplasm
