// Control functions, text and raw bytes.
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "naplps/codes.h"
#include "naplps/kanji.h"
#include "plasm/plasm.h"

namespace plasm {
namespace {

// The text of a string token as the handlers see it: a NUL ends it.
std::string_view strtext(const Plasm& p) {
  std::string_view s = p.buff;
  return s.substr(0, s.find('\0'));
}

// Low eight bits of a value plus an offset, without signed overflow.
int plus(std::int32_t v, int off) {
  return static_cast<int>((static_cast<std::uint32_t>(v) + static_cast<std::uint32_t>(off)) & 0xFFu);
}

// The two parameters of NSR and APS; without both, SI takes their place.
int params(Plasm& p, int off) {
  int k = getsym(p);
  if (k == sym_num) {
    std::int32_t first = decimal_value(p.buff);
    if ((k = getsym(p)) == sym_num) {
      _nputc(p, plus(first, off));
      _nputc(p, plus(decimal_value(p.buff), off));
      return getsym(p);
    }
  }
  _si(p);
  return k;
}

// Kanji rows 9 to 15 hold no characters; they become the ideographic space.
constexpr bool nonstandard(unsigned code) { return code > 0x2920 && code <= 0x2F7E; }

// A character of CP932's user or vendor area has no JIS X 0208 code to write: it is left out
// and said, with its Unicode code point when the source was UTF-8.
void no_jis_code(Plasm& p, unsigned pair) {
  p.err = bad;
  const char sjis[] = {static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF)};
  if (const std::int32_t u = cli::code_point(p.from_utf8, {sjis, 2}); u >= 0)
    std::fprintf(p.efp, "%s(%d): No JIS X 0208 code for U+%04X\n", p.file, p.line, static_cast<unsigned>(u));
  else
    std::fprintf(p.efp, "%s(%d): No JIS X 0208 code for Shift-JIS %04X\n", p.file, p.line, pair);
}

// gselect for a character of a text: mostly the set is already in GL, and that needs no call.
void select(Plasm& p, int set) {
  if (p.cx.gset[static_cast<std::size_t>(p.cx.gl & 3)] == set)
    p.grbit = 0;
  else
    gselect(p, set);
}

}  // namespace

int hexcnv(Plasm& p) {
  for (;;) {
    int k = getsym(p);
    if (k == sym_str) {
      for (char c : strtext(p)) gputc(p, static_cast<unsigned char>(c));
    } else if (k == sym_num) {
      gputc(p, prefixed_value(p.buff));
    } else {
      return k;
    }
  }
}

int c0set(Plasm& p, int code) {
  _nputc(p, code);
  return getsym(p);
}

int c1set(Plasm& p, int code) {
  putc1set(p, code);
  return getsym(p);
}

int si(Plasm& p, int) {
  _si(p);
  return getsym(p);
}

int so(Plasm& p, int) {
  _so(p);
  return getsym(p);
}

int nsr(Plasm& p, int) {
  _nsr(p);
  return params(p, naplps::nsr_offset);
}

int aps(Plasm& p, int code) {
  _nputc(p, code);
  return params(p, naplps::aps_offset);
}

int repeat(Plasm& p, int code) {
  int k = getsym(p);
  if (k != sym_num) return k;
  putc1set(p, code);
  _nputc(p, plus(decimal_value(p.buff), naplps::repeat_offset));
  return getsym(p);
}

int defmacro(Plasm& p, int code) {
  // Selecting the set in GL clears grbit, so the raw bytes go out as written.
  gselect(p, p.cx.gset[p.cx.gl]);
  putc1set(p, code);
  return hexcnv(p);
}

int esc(Plasm& p, int code) {
  gselect(p, p.cx.gset[p.cx.gl]);
  _nputc(p, code);
  return hexcnv(p);
}

int gsetc(Plasm& p, int) {
  int k = getsym(p);
  if (k != sym_num) return k;
  gselect(p, prefixed_value(p.buff));
  return hexcnv(p);
}

int gsetn(Plasm& p, int code) {
  gselect(p, code);
  return hexcnv(p);
}

int type(Plasm& p, int) {
  int k;
  while ((k = getsym(p)) == sym_str) {
    std::string_view s = strtext(p);
    for (std::size_t i = 0; i < s.size();) {
      unsigned b = static_cast<unsigned char>(s[i]);
      if (naplps::iskanji(static_cast<int>(b))) {
        // A lead byte without its trail byte writes nothing.
        if (i + 1 >= s.size()) break;
        const unsigned pair = b << 8 | static_cast<unsigned char>(s[i + 1]);
        i += 2;
        if (naplps::beyond_jis(static_cast<int>(b))) {
          no_jis_code(p, pair);
          continue;
        }
        unsigned code = naplps::mstojis(pair);
        select(p, naplps::set_kanji);
        if (!p.nonstd && nonstandard(code)) code = 0x2121;
        gputc(p, static_cast<int>(code >> 8));
        gputc(p, static_cast<int>(code & 0xFF));
      } else if (b <= 0x80) {
        select(p, naplps::set_primary);
        gputc(p, static_cast<int>(b));
        ++i;
      } else {
        select(p, naplps::set_katakana);
        gputc(p, naplps::katakana_code(static_cast<int>(b)));
        ++i;
      }
    }
  }
  return k;
}

}  // namespace plasm
