// UTF-8 through CP932: the inputs converted before they are in hand, the output after it is
// formatted, both with iconv(3).
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>

#include "cli/cli.h"

namespace cli {
namespace {

const char cp932[] = "CP932";
const char utf8[] = "UTF-8";
constexpr std::size_t stage_size = 4096;

bool failed(iconv_t cd) { return cd == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1)); }

// iconv takes the input through a pointer to char*, but reads it only.
char* readonly(const void* p) { return const_cast<char*>(static_cast<const char*>(p)); }

// The Unicode character that starts at p, in well-formed UTF-8 (no overlong form, no
// surrogate, nothing above U+10FFFF), and its length; code -1 when there is none.
struct Decoded {
  std::int32_t code;
  std::ptrdiff_t len;
};
Decoded decode(const unsigned char* p, const unsigned char* e) {
  const unsigned b = *p;
  if (b < 0x80) return {static_cast<std::int32_t>(b), 1};
  int n = 0;
  unsigned code = 0, lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 1, code = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 2, code = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 3, code = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return {-1, 1};
  }
  if (e - p <= n) return {-1, 1};
  for (int i = 1; i <= n; ++i) {
    const unsigned c = p[i];
    if (c < lo || c > hi) return {-1, 1};
    code = code << 6 | (c & 0x3F);
    lo = 0x80, hi = 0xBF;
  }
  return {static_cast<std::int32_t>(code), n + 1};
}

void count_lines(FromUtf8& u, const unsigned char* from, const unsigned char* to) {
  const auto n = std::count(from, to, static_cast<unsigned char>('\n'));
  // Wraps as the lexer's count does, instead of overflowing.
  u.line = static_cast<int>(static_cast<unsigned>(u.line) + static_cast<unsigned>(n));
}

// One more character left out; true while its message is still to be said.
bool say_left_out(FromUtf8& u) {
  u.left_out = true;
  return ++u.left <= max_left_out_said;
}

// What iconv refused at rp: a character that CP932 has no code for, or malformed UTF-8, which
// goes as far as the continuation bytes after it. Left out, with a message.
void leave_out(FromUtf8& u) {
  const Decoded d = decode(u.rp, u.rend);
  const bool say = say_left_out(u);
  if (d.code >= 0) {
    if (say) std::fprintf(u.efp, "%s(%d): No Shift-JIS code for U+%04X\n", u.label, u.line, static_cast<unsigned>(d.code));
    u.rp += d.len;
  } else {
    if (say) std::fprintf(u.efp, "%s(%d): Malformed UTF-8\n", u.label, u.line);
    ++u.rp;
    while (u.rp != u.rend && (*u.rp & 0xC0) == 0x80) ++u.rp;
  }
}

// What iconv is given after it refused a character: the whole rest of the block would make
// it go over that rest again for every character it refuses, so it gets a window that
// starts small there and doubles with each stretch it converts.
constexpr std::size_t small_window = 64;

constexpr unsigned char bom[] = {0xEF, 0xBB, 0xBF};

// Editors start a file with a byte-order mark, which is no character of the text. False while
// the bytes in hand could still be the start of one.
bool pass_bom(FromUtf8& u) {
  const auto n = std::min(static_cast<std::size_t>(u.rend - u.rp), std::size(bom));
  const bool prefix = std::equal(u.rp, u.rp + n, bom);
  if (prefix && n < std::size(bom) && !u.eof) return false;
  if (prefix && n == std::size(bom)) u.rp += n;
  u.at_start = false;
  return true;
}

// Converts the UTF-8 in hand into out, at most cap bytes, and returns how many it made. An
// incomplete character at the end stays for more input.
std::size_t convert(FromUtf8& u, unsigned char* out, std::size_t cap) {
  if (u.at_start && !pass_bom(u)) return 0;
  char* ob = reinterpret_cast<char*>(out);
  std::size_t oleft = cap;
  std::size_t window = SIZE_MAX;
  while (u.rp != u.rend) {
    const auto rest = static_cast<std::size_t>(u.rend - u.rp);
    const std::size_t given = std::min(rest, window);
    char* ib = readonly(u.rp);
    std::size_t ileft = given;
    const std::size_t r = iconv(u.cd, &ib, &ileft, &ob, &oleft);
    const int why = errno;
    const auto* const done = reinterpret_cast<const unsigned char*>(ib);
    count_lines(u, u.rp, done);
    u.rp = done;
    if (r != static_cast<std::size_t>(-1) || (why == EINVAL && given < rest)) {
      // The window converted, or cut a character: the rest follows in a larger one.
      if (given == rest) break;
      window = window > SIZE_MAX / 2 ? SIZE_MAX : 2 * window;
      continue;
    }
    if (why != EILSEQ) break;  // EINVAL: cut by the block's end; E2BIG: the next fill goes on
    leave_out(u);
    window = small_window;
  }
  return cap - oleft;
}

// Converts the Shift-JIS held, writing the UTF-8; a character cut by the block's end waits
// for the next one, unless this is the end.
void recode(Writer& w, bool end) {
  ToUtf8& t = w.to_utf8;
  char* ib = t.stage.data();
  std::size_t ileft = t.held;
  char* const out = t.out.data();
  char* ob = out;
  std::size_t oleft = t.out.size();
  while (ileft != 0) {
    if (iconv(t.cd, &ib, &ileft, &ob, &oleft) != static_cast<std::size_t>(-1)) break;
    if (errno == EINVAL && !end) break;
    if (errno == E2BIG || oleft == 0) {
      write_bytes(w, out, static_cast<std::size_t>(ob - out));
      ob = out;
      oleft = t.out.size();
      continue;
    }
    // No character of CP932, or cut at the very end: the byte goes out as it is.
    *ob++ = *ib++;
    --oleft;
    --ileft;
  }
  write_bytes(w, out, static_cast<std::size_t>(ob - out));
  std::copy_n(ib, ileft, t.stage.data());
  t.held = ileft;
}

}  // namespace

void write_utf8(Writer& w, const char* data, std::size_t n) {
  ToUtf8& t = w.to_utf8;
  while (n != 0) {
    const std::size_t k = std::min(n, t.stage.size() - t.held);
    std::copy_n(data, k, t.stage.data() + t.held);
    t.held += k;
    data += k;
    n -= k;
    recode(w, false);
  }
}

bool open_to_utf8(Writer& w) {
  ToUtf8& t = w.to_utf8;
  t.cd = iconv_open(utf8, cp932);
  if (failed(t.cd)) return false;
  t.on = true;
  t.held = 0;
  t.stage.assign(stage_size, '\0');
  // A character of CP932 takes at most three bytes of UTF-8.
  t.out.assign(3 * stage_size, '\0');
  return true;
}

void end_utf8(Writer& w) {
  if (w.to_utf8.on) recode(w, true);
}

void close_to_utf8(Writer& w) {
  ToUtf8& t = w.to_utf8;
  if (!t.on) return;
  recode(w, true);
  iconv_close(t.cd);
  t.on = false;
}

void write_as_is(Writer& w, std::string_view bytes) {
  end_utf8(w);
  write_bytes(w, bytes.data(), bytes.size());
}

bool open_from_utf8(Input& in, std::FILE* efp) {
  FromUtf8& u = in.from_utf8;
  u.cd = iconv_open(cp932, utf8);
  if (failed(u.cd)) return false;
  u.back = iconv_open(utf8, cp932);
  if (failed(u.back)) {
    iconv_close(u.cd);
    return false;
  }
  u.on = true;
  u.efp = efp;
  // The block for a stream is made when one is read: an input in memory needs none.
  u.raw.clear();
  u.rp = u.rend = nullptr;
  return true;
}

void close_from_utf8(Input& in) {
  FromUtf8& u = in.from_utf8;
  if (!u.on) return;
  iconv_close(u.cd);
  iconv_close(u.back);
  u.on = false;
  u.raw = {};
  u.rp = u.rend = nullptr;
}

int fill_utf8(Input& in) {
  FromUtf8& u = in.from_utf8;
  for (;;) {
    if (in.ended) return -1;
    const std::size_t n = convert(u, in.ibuf.data(), in.ibuf.size());
    in.ip = in.ibuf.data();
    in.iend = in.ip + n;
    if (n != 0) return *in.ip++;
    if (u.eof || in.ifp == nullptr) {
      // A character cut by the end of the input.
      if (u.rp != u.rend) {
        if (say_left_out(u)) std::fprintf(u.efp, "%s(%d): Malformed UTF-8\n", u.label, u.line);
        u.rp = u.rend;
      }
      in.ended = true;
      return -1;
    }
    // What is left is a character cut by the block's end: it goes on in the next.
    const auto tail = static_cast<std::size_t>(u.rend - u.rp);
    if (u.raw.empty()) u.raw.resize(in_block);
    std::copy_n(u.rp, tail, u.raw.data());
    const std::size_t got = fread_unlocked(u.raw.data() + tail, 1, u.raw.size() - tail, in.ifp);
    if (got < u.raw.size() - tail) {
      u.eof = true;
      if (ferror_unlocked(in.ifp)) in.rderr = true;
    }
    u.rp = u.raw.data();
    u.rend = u.rp + tail + got;
  }
}

void end_from_utf8(FromUtf8& u) {
  if (u.left > max_left_out_said)
    std::fprintf(u.efp, "%s: %llu characters left out in all\n", u.label, static_cast<unsigned long long>(u.left));
}

std::int32_t code_point(FromUtf8& u, std::string_view sjis) {
  if (!u.on) return -1;
  char out[8];
  char* ib = readonly(sjis.data());
  std::size_t ileft = sjis.size();
  char* ob = out;
  std::size_t oleft = sizeof out;
  const bool whole = iconv(u.back, &ib, &ileft, &ob, &oleft) != static_cast<std::size_t>(-1) && ileft == 0;
  iconv(u.back, nullptr, nullptr, nullptr, nullptr);
  const auto* const b = reinterpret_cast<const unsigned char*>(out);
  const auto* const e = reinterpret_cast<const unsigned char*>(ob);
  if (!whole || b == e) return -1;
  const Decoded d = decode(b, e);
  return d.len == e - b ? d.code : -1;
}

bool open_check(Cp932Check& c) {
  c.to_utf8 = iconv_open(utf8, cp932);
  if (failed(c.to_utf8)) return false;
  c.from_utf8 = iconv_open(cp932, utf8);
  if (failed(c.from_utf8)) {
    iconv_close(c.to_utf8);
    return false;
  }
  c.on = true;
  return true;
}

void close_check(Cp932Check& c) {
  if (!c.on) return;
  iconv_close(c.to_utf8);
  iconv_close(c.from_utf8);
  c.on = false;
}

bool round_trips(Cp932Check& c, std::string_view bytes) {
  char u[8];
  char back[8];
  char* ib = readonly(bytes.data());
  std::size_t ileft = bytes.size();
  char* ob = u;
  std::size_t oleft = sizeof u;
  // The whole of it must be one character: a lead byte alone is incomplete.
  if (iconv(c.to_utf8, &ib, &ileft, &ob, &oleft) == static_cast<std::size_t>(-1) || ileft != 0) {
    iconv(c.to_utf8, nullptr, nullptr, nullptr, nullptr);
    return false;
  }
  const auto* const e = reinterpret_cast<const unsigned char*>(ob);
  const Decoded d = decode(reinterpret_cast<const unsigned char*>(u), e);
  if (d.code < 0 || d.len != ob - u) return false;
  ib = u;
  ileft = static_cast<std::size_t>(ob - u);
  ob = back;
  oleft = sizeof back;
  if (iconv(c.from_utf8, &ib, &ileft, &ob, &oleft) == static_cast<std::size_t>(-1)) {
    iconv(c.from_utf8, nullptr, nullptr, nullptr, nullptr);
    return false;
  }
  return std::string_view(back, static_cast<std::size_t>(ob - back)) == bytes;
}

std::string utf8_name(std::string_view name) {
  // Opened only for a name beyond ASCII, which is rare.
  const iconv_t cd = iconv_open(cp932, utf8);
  // True when CP932 has a code for the one character of n bytes at p.
  auto coded = [cd](const unsigned char* p, std::size_t n) {
    if (failed(cd)) return false;
    char out[8];
    char* ib = readonly(p);
    char* ob = out;
    std::size_t oleft = sizeof out;
    const bool ok = iconv(cd, &ib, &n, &ob, &oleft) != static_cast<std::size_t>(-1) && n == 0;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return ok;
  };
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  const auto* const e = p + name.size();
  while (p != e) {
    const Decoded d = decode(p, e);
    const auto n = static_cast<std::size_t>(d.len);
    if (d.code >= 0 && (d.code < 0x80 || coded(p, n))) {
      out.append(reinterpret_cast<const char*>(p), n);
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        char x[5];
        std::snprintf(x, sizeof x, "\\x%02x", p[i]);
        out += x;
      }
    }
    p += d.len;
  }
  if (!failed(cd)) iconv_close(cd);
  return out;
}

}  // namespace cli
