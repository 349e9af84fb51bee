// The source lexer: keywords, numbers and strings, with one character of push-back.
#include "plasm/plasm.h"

namespace plasm {
namespace {

// Fixed ASCII classes: no locale may change what a byte is.
constexpr bool isletter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool isdigit_(int c) { return c >= '0' && c <= '9'; }
constexpr bool isword(int c) { return isletter(c) || isdigit_(c) || c == '.'; }

// Wraps instead of overflowing on a source of more than 2^31 lines.
void newline(Plasm& p) { p.line = static_cast<int>(static_cast<unsigned>(p.line) + 1u); }

// A word from its first character c on; buff already holds a leading "-" if there was one.
int getword(Plasm& p, int c) {
  do {
    p.buff.push_back(static_cast<char>(c));
    c = _ngetc(p);
  } while (isword(c));
  unngetc(p, c);
  const std::string& b = p.buff;
  if (b[0] == '.') return b.size() > 1 && isdigit_(b[1]) ? sym_num : sym_key;
  return isletter(b[0]) ? sym_key : sym_num;
}

// A string runs to the end of its line; there is no closing quote.
int getstr(Plasm& p) {
  p.buff.clear();
  for (;;) {
    int c = _ngetc(p);
    if (c == '\n' || c == -1) {
      // The line end goes back, so line still names this token's line.
      unngetc(p, c);
      return sym_str;
    }
    p.buff.push_back(static_cast<char>(c));
  }
}

}  // namespace

int _ngetc(Plasm& p) {
  if (int c = p.bc) {
    p.bc = 0;
    return c;
  }
  int c = getc_unlocked(p.ifp);
  if (c == EOF) {
    // A read error ends the input where it struck, as the end would.
    if (ferror_unlocked(p.ifp)) p.rderr = true;
    return -1;
  }
  return c;
}

void unngetc(Plasm& p, int c) { p.bc = c; }

int getsym(Plasm& p) {
  for (;;) {
    int c = _ngetc(p);
    switch (c) {
      case -1:  // buff keeps the previous token
        return sym_end;
      case '\n':
        newline(p);
        break;
      case '*':  // comment to the end of the line
        do {
          c = _ngetc(p);
          if (c == -1) return sym_end;
        } while (c != '\n');
        newline(p);
        break;
      case '"':
        return getstr(p);
      case '-': {
        // A minus belongs to a number only right before a digit or a point.
        int d = _ngetc(p);
        if (isdigit_(d) || d == '.') {
          p.buff.assign(1, '-');
          return getword(p, d);
        }
        unngetc(p, d);
        break;
      }
      default:
        if (isword(c)) {
          p.buff.clear();
          return getword(p, c);
        }
        break;  // any other byte only separates tokens
    }
  }
}

}  // namespace plasm
