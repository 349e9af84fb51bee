// The source lexer: keywords, numbers and strings, with one character of push-back.
#include <array>
#include <cstring>

#include "plasm/plasm.h"

namespace plasm {
namespace {

// Byte classes, fixed ASCII: no locale may change what a byte is.
enum Class : unsigned char { sep, word, lf, star, quote, minus };
constexpr auto classes = [] {
  std::array<Class, 256> t{};  // every other byte only separates tokens
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = t[c - 'A' + 'a'] = word;
  for (int c = '0'; c <= '9'; ++c) t[c] = word;
  t['.'] = word;
  t['\n'] = lf;
  t['*'] = star;
  t['"'] = quote;
  t['-'] = minus;
  return t;
}();
static_assert(classes[0] == sep && classes[0x80] == sep && classes['\r'] == sep && classes[','] == sep);

constexpr bool isletter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool isdigit_(int c) { return c >= '0' && c <= '9'; }
constexpr bool isword(int c) { return c >= 0 && classes[static_cast<unsigned>(c) & 0xFF] == word; }

// Wraps instead of overflowing on a source of more than 2^31 lines.
void newline(Plasm& p) { p.line = static_cast<int>(static_cast<unsigned>(p.line) + 1u); }

// The kind of the word in buff.
int wordkind(const std::string& b) {
  if (b[0] == '.') return b.size() > 1 && isdigit_(b[1]) ? sym_num : sym_key;
  return isletter(b[0]) ? sym_key : sym_num;
}

const char* chars(const unsigned char* b) { return reinterpret_cast<const char*>(b); }

// The end of the word characters in hand from b on.
const unsigned char* word_end(const Plasm& p, const unsigned char* b) {
  while (b != p.iend && classes[*b] == word) ++b;
  return b;
}

// A word from its first character c on; buff already holds a leading "-" if there was one.
// The push-back is empty here: c was the last character read.
int getword(Plasm& p, int c) {
  p.buff.push_back(static_cast<char>(c));
  for (;;) {
    // The rest of the word straight from the bytes in hand.
    const unsigned char* s = word_end(p, p.ip);
    p.buff.append(chars(p.ip), static_cast<std::size_t>(s - p.ip));
    p.ip = s;
    c = _ngetc(p);
    if (!isword(c)) break;
    p.buff.push_back(static_cast<char>(c));
  }
  unngetc(p, c);
  return wordkind(p.buff);
}

// The bytes in hand up to the next line end, or all of them.
const unsigned char* to_lf(const Plasm& p) {
  if (p.ip == p.iend) return p.iend;
  const void* nl = std::memchr(p.ip, '\n', static_cast<std::size_t>(p.iend - p.ip));
  return nl ? static_cast<const unsigned char*>(nl) : p.iend;
}

// A string runs to the end of its line; there is no closing quote.
int getstr(Plasm& p) {
  const unsigned char* s = to_lf(p);
  if (s != p.iend) {
    // The whole line in hand: its end stays there, to be read and counted next.
    p.buff.assign(chars(p.ip), static_cast<std::size_t>(s - p.ip));
    p.ip = s;
    return sym_str;
  }
  p.buff.clear();
  for (;;) {
    p.buff.append(chars(p.ip), static_cast<std::size_t>(s - p.ip));
    p.ip = s;
    int c = _ngetc(p);
    if (c == '\n' || c == -1) {
      // The line end goes back, so line still names this token's line.
      unngetc(p, c);
      return sym_str;
    }
    p.buff.push_back(static_cast<char>(c));
    s = to_lf(p);
  }
}

}  // namespace

int getsym(Plasm& p) {
  for (;;) {
    if (p.bc == 0) {
      // Straight from the bytes in hand: separators, then a word that ends in hand, copied
      // once. The character after it stays there, where the push-back would have kept it.
      const unsigned char* b = p.ip;
      while (b != p.iend && classes[*b] == sep) ++b;
      p.ip = b;
      // A word, or a minus right before a digit or a point: a negative number.
      const unsigned char* w = b;
      if (w != p.iend && classes[*w] == minus && p.iend - w > 1 && (isdigit_(w[1]) || w[1] == '.')) ++w;
      if (w != p.iend && classes[*w] == word) {
        const unsigned char* e = word_end(p, w + 1);
        if (e != p.iend) {
          p.buff.assign(chars(b), static_cast<std::size_t>(e - b));
          p.ip = e;
          return wordkind(p.buff);
        }
      }
    }
    int c = _ngetc(p);
    if (c == -1) return sym_end;  // buff keeps the previous token
    switch (classes[static_cast<unsigned>(c)]) {
      case sep:  // any other byte only separates tokens
        break;
      case lf:
        newline(p);
        break;
      case star:  // comment to the end of the line
        do {
          p.ip = to_lf(p);
          c = _ngetc(p);
          if (c == -1) return sym_end;
        } while (c != '\n');
        newline(p);
        break;
      case quote:
        return getstr(p);
      case minus: {
        // A minus belongs to a number only right before a digit or a point.
        int d = _ngetc(p);
        if (isdigit_(d) || d == '.') {
          p.buff.assign(1, '-');
          return getword(p, d);
        }
        unngetc(p, d);
        break;
      }
      case word:
        p.buff.clear();
        return getword(p, c);
    }
  }
}

}  // namespace plasm
