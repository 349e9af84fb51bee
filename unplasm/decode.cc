// Classifier and decode loop: every byte is a C0 or C1 control or a character of the set
// that the code-extension state invokes for its half of the code table.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "naplps/kanji.h"
#include "unplasm/unplasm.h"

namespace unplasm {

using naplps::set_pdi;

// ORDER CODE: the index of a row is its code; the names must be the library's.
constexpr std::array<Code, 32> c0tbl{{
    /* 0x00 */ {"NUL", c0set}, {"SOH", c0set}, {"STX", c0set}, {"ETX", c0set},
    /* 0x04 */ {"EOT", c0set}, {"ENQ", c0set}, {"ACK", c0set}, {"BEL", c0set},
    /* 0x08 */ {"APB", c0set}, {"APF", c0set}, {"APD", c0set}, {"APU", c0set},
    /* 0x0c */ {"CS", c0set}, {"APR", c0set}, {"SO", c0set}, {"SI", c0set},
    /* 0x10 */ {"DLE", c0set}, {"DC1", c0set}, {"DC2", c0set}, {"DC3", c0set},
    /* 0x14 */ {"DC4", c0set}, {"NAK", c0set}, {"SYN", c0set}, {"ETB", c0set},
    /* 0x18 */ {"CAN", c0set}, {"* SS2", c0set}, {"SDC", c0set}, {"ESC", esc},
    /* 0x1c */ {"APS", c0set}, {"* SS3", c0set}, {"APH", c0set}, {"NSR", c0set},
}};

constexpr std::array<Code, 64> c1tbl{{
    /* 0x00 */ {"DEFMACRO", macro}, {"DEFPMACRO", macro}, {"DEFTMACRO", macro}, {"DEFDRCS", macro},
    /* 0x04 */ {"DEFTEXTURE", macro}, {"END", c1set}, {"REPEAT", repeat}, {"REPTEOL", c1set},
    /* 0x08 */ {"REVERSEVIDEO", c1set}, {"NORMALVIDEO", c1set}, {"SMALL", c1set}, {"MEDIUM", c1set},
    /* 0x0c */ {"NORMAL", c1set}, {"WHEIGHT", c1set}, {"BLINKSTART", c1set}, {"WSIZE", c1set},
    /* 0x10 */ {"PROTECT", c1set}, {"EDC1", c1set}, {"EDC2", c1set}, {"EDC3", c1set},
    /* 0x14 */ {"EDC4", c1set}, {"WRAPON", c1set}, {"WRAPOFF", c1set}, {"SCROLLON", c1set},
    /* 0x18 */ {"SCROLLOFF", c1set}, {"UNDERLINESTART", c1set}, {"UNDERLINESTOP", c1set}, {"FLASH", c1set},
    /* 0x1c */ {"STEADY", c1set}, {"CURSOROFF", c1set}, {"BLINKSTOP", c1set}, {"UNPROTECT", c1set},
    // PDI opcodes
    /* 0x20 */ {"RESET", reset}, {"DOMAIN", domain}, {"TEXT", text}, {"TEXTURE", texture},
    /* 0x24 */ {"PSETA", pdiset}, {"PSETR", pdiset}, {"POINTA", pdiset}, {"POINTR", pdiset},
    /* 0x28 */ {"LINEA", pdiset}, {"LINER", pdiset}, {"SLINEA", pdiset}, {"SLINER", pdiset},
    /* 0x2c */ {"ARCL", pdiset}, {"ARCF", pdiset}, {"SARCL", pdiset}, {"SARCF", pdiset},
    /* 0x30 */ {"RECTL", pdiset}, {"RECTF", pdiset}, {"SRECTL", pdiset}, {"SRECTF", pdiset},
    /* 0x34 */ {"POLYL", pdiset}, {"POLYF", pdiset}, {"SPOLYL", pdiset}, {"SPOLYF", pdiset},
    /* 0x38 */ {"FIELD", pdiset}, {"INCRPOINT", pdidef}, {"INCRLINE", pdidef}, {"INCRPOLY", pdidef},
    /* 0x3c */ {"SETCOLOR", setcolor}, {"WAIT", wait}, {"SELECTCOLOR", selectcolor}, {"BLINK", blink},
}};

constexpr std::span<const Code, 32> pditbl{c1tbl.data() + 32, 32};

static_assert(std::ranges::equal(c0tbl, naplps::c0names, {}, &Code::name), "c0tbl: names differ");
static_assert(std::ranges::equal(c1tbl, naplps::c1names, {}, &Code::name), "c1tbl: names differ");
static_assert(std::ranges::equal(pditbl, naplps::pdinames, {}, &Code::name), "pditbl: names differ");

void setinput(Unplasm& u, std::string_view bytes) {
  u.ifp = nullptr;
  u.ip = reinterpret_cast<const unsigned char*>(bytes.data());
  u.iend = u.ip + bytes.size();
  u.ended = false;
  u.rderr = false;
}

void setinput(Unplasm& u, std::FILE* fp) {
  u.ifp = fp;
  u.ip = u.iend = u.ibuf.data();
  u.ended = false;
  u.rderr = false;
  if (fp == stdin && !u.rest.empty()) {
    // What an earlier "-" read ahead past its SDC comes first.
    u.iend = std::copy(u.rest.begin(), u.rest.end(), u.ibuf.begin());
    u.rest.clear();
  }
}

int _nfill(Unplasm& u) {
  if (u.ended || u.ifp == nullptr) {
    u.ended = true;
    return -1;
  }
  const std::size_t n = fread_unlocked(u.ibuf.data(), 1, u.ibuf.size(), u.ifp);
  // A short read is the end, or a read error, which counts as the end too.
  if (n < u.ibuf.size()) {
    u.ended = true;
    if (ferror_unlocked(u.ifp)) u.rderr = true;
  }
  u.ip = u.ibuf.data();
  u.iend = u.ip + n;
  return n != 0 ? *u.ip++ : -1;
}

void _nend(Unplasm& u) {
  // Standard input is read on by a later "-": keep what was read ahead of it.
  if (u.ifp == stdin) u.rest.assign(u.ip, u.iend);
  u.ip = u.iend;
  u.ended = true;
}

void initgset(Unplasm& u) { u.cx = naplps::disassembler_start; }

void gsetrem(Unplasm& u) {
  if (u.chtype == set_pdi) {
    // Stray PDI data: a comment line first, straight to the output on the empty line.
    _nputs(u, "* PDI Set\n");
  } else if (const char* name = naplps::set_name(u.chtype)) {
    putword(u, name);
    return;
  }
  // "GSET,(0x" + up to eight hex digits + ")"
  char* const b = wordbuf(u);
  char* p = b;
  for (char c : std::string_view("GSET,(0x")) *p++ = c;
  auto v = static_cast<unsigned>(u.chtype);
  int shift = 28;
  while (shift > 0 && (v >> shift) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) *p++ = "0123456789abcdef"[(v >> shift) & 15];
  *p++ = ')';
  putword_at(u, b, p);
}

namespace {

// What a half of the code table holds, by the set invoked there: 0 no text, 1 characters as
// they stand, 2 katakana, 3 two-byte characters.
constexpr int textkind(int set) {
  if (set == naplps::set_primary) return 1;
  if (set == naplps::set_katakana || set == naplps::set_katakana_g) return 2;
  return naplps::is_kanji_set(set) ? 3 : 0;
}

// Shift-JIS of every pair of 7-bit codes 0x20..0x7F that a two-byte set can hold, high byte
// first: one load instead of the arithmetic, which the fast path does for every character.
constexpr auto sjis = [] {
  std::array<std::uint16_t, 96 * 96> t{};
  for (unsigned hi = 0x20; hi < 0x80; ++hi)
    for (unsigned lo = 0x20; lo < 0x80; ++lo)
      t[(hi - 0x20) * 96 + (lo - 0x20)] = static_cast<std::uint16_t>(naplps::jistoms(hi * 256 + lo));
  return t;
}();

// The locking shifts by the byte after ESC: the G set invoked + 1 (0 for none), and whether
// into GR.
struct Lock {
  std::int8_t g1;
  bool right;
};
constexpr auto locks = [] {
  std::array<Lock, 128> t{};
  t[naplps::ls2_final] = {3, false};
  t[naplps::ls3_final] = {4, false};
  t[naplps::ls1r_final] = {2, true};
  t[naplps::ls2r_final] = {3, true};
  t[naplps::ls3r_final] = {4, true};
  return t;
}();

// The G set that a locking shift in hand at p invokes, and into which half (true: GR); the
// number of its bytes, 0 for no such shift.
int lockshift(const unsigned char* p, const unsigned char* e, int& g, bool& right) {
  if (*p == naplps::si_code || *p == naplps::so_code) {
    g = *p == naplps::si_code ? 0 : 1;
    right = false;
    return 1;
  }
  if (*p != naplps::esc_code || e - p < 2 || p[1] >= locks.size()) return 0;
  const Lock l = locks[p[1]];
  g = l.g1 - 1;
  right = l.right;
  return l.g1 != 0 ? 2 : 0;
}

// The text bytes in hand after the current one, taken as textrun would take them one by one,
// without the round trip through ch, chtype and chcode; without -v, also the locking shifts
// between runs, which end the line and write nothing, as their decoders do. Stops before any
// byte that is no text or that it cannot finish, which ngetch then reads as usual.
void textfast(Unplasm& u) {
  // Shifts change here, designations do not: the kind of each G set, once.
  std::array<int, 4> kinds{};
  for (std::size_t g = 0; g < kinds.size(); ++g) kinds[g] = textkind(u.cx.gset[g]);
  int left = kinds[static_cast<std::size_t>(u.cx.gl & 3)];
  int right = kinds[static_cast<std::size_t>(u.cx.gr & 3)];
  const unsigned char* p = u.ip;
  const unsigned char* const e = u.iend;
  char* const ob = u.obuf.data();
  std::size_t olen = u.olen;
  int col = u.col;
  auto done = [&] {
    u.ip = p;
    u.olen = olen;
    u.col = col;
  };
  // What puttype does before a character: wrap, and open a TYPE line.
  auto open = [&] {
    if (col + 1 >= 80) {
      ob[olen++] = '\n';
      col = 0;
    }
    if (col == 0) {
      std::memcpy(ob + olen, "TYPE \"", 6);
      olen += 6;
      col = 6;
    }
  };
  auto spill = [&] {
    if (olen >= obuf_size) {
      u.olen = olen;
      _nspill(u);
      olen = u.olen;
    }
  };
  while (p != e) {
    unsigned code = *p & 0x7Fu;
    if (code < 0x20) {
      int g = 0;
      bool gr = false;
      const int n = u.vflag ? 0 : lockshift(p, e, g, gr);
      if (n == 0) break;
      (gr ? u.cx.gr : u.cx.gl) = g;
      (gr ? right : left) = kinds[static_cast<std::size_t>(g)];
      if (col != 0) {
        ob[olen++] = '\n';
        col = 0;
      }
      p += n;
      continue;
    }
    const int kind = *p & 0x80 ? right : left;
    if (kind == 0) break;
    if (kind == 3 && code != 0x20) {
      // Two-byte characters for as long as they last, each pair on one line.
      for (;;) {
        if (e - p < 2) return done();
        const unsigned code2 = p[1] & 0x7Fu;
        if (code2 < 0x20 || (p[1] & 0x80 ? right : left) != 3) return done();
        const unsigned sj = sjis[(code - 0x20) * 96 + (code2 - 0x20)];
        open();
        ob[olen] = static_cast<char>(sj >> 8);
        ob[olen + 1] = static_cast<char>(sj & 0xFF);
        olen += 2;
        col += 2;
        p += 2;
        spill();
        if (p == e) return done();
        code = *p & 0x7Fu;
        if (code <= 0x20 || (*p & 0x80 ? right : left) != 3) break;
      }
      continue;
    }
    // One-byte characters for as long as they last: katakana are written with bit 7.
    for (int k = kind;;) {
      open();
      ob[olen++] = static_cast<char>(k == 2 && code != 0x20 ? code + 0x80 : code);
      ++col;
      ++p;
      spill();
      if (p == e) return done();
      code = *p & 0x7Fu;
      k = *p & 0x80 ? right : left;
      if (code < 0x20 || k == 0 || (k == 3 && code != 0x20)) break;
    }
  }
  done();
}

// Characters of the five text sets as TYPE lines; ends at the first byte of any other set.
void textrun(Unplasm& u) {
  while (naplps::is_text_set(u.chtype)) {
    if (u.chtype == naplps::set_primary || u.chcode == 0x20) {
      // A space is a plain space in every text set, alone also in the two-byte sets.
      puttype(u, u.chcode);
    } else if (!naplps::is_kanji_set(u.chtype)) {
      puttype(u, naplps::katakana_byte(u.chcode));
    } else {
      const int first = u.chcode;
      ngetch(u);
      // A first byte without a second is dropped.
      if (!naplps::is_kanji_set(u.chtype)) return;
      const unsigned sj = naplps::jistoms(static_cast<unsigned>(first * 256 + u.chcode));
      // Both bytes on one line: no wrap test between them.
      puttype(u, static_cast<int>(sj >> 8));
      _nputc(u, static_cast<int>(sj & 0xFF));
      ++u.col;
    }
    textfast(u);
    ngetch(u);
  }
}

// Raw bytes of a set without a decoder of its own, after the set's word.
void rawset(Unplasm& u) {
  gsetrem(u);
  if (u.chtype == set_pdi) {
    do {
      puthex(u, u.chcode);
      ngetch(u);
    } while (isdata(u));
    return;
  }
  const int set = u.chtype;
  do {
    puthex(u, u.chcode);
    ngetch(u);
  } while (u.chtype == set);
}

}  // namespace

void file(Unplasm& u) {
  header(u);
  initgset(u);
  ngetch(u);
  while (u.ch != -1) {
    if (u.chtype == 0) {
      c0tbl[static_cast<std::size_t>(u.chcode)].fn(u, u.chcode);
    } else if (u.chtype == 1) {
      c1tbl[static_cast<std::size_t>(u.chcode)].fn(u, u.chcode);
    } else if (u.chtype == set_pdi && u.chcode <= 0x3F) {
      const int op = u.chcode;
      ngetch(u);
      pditbl[static_cast<std::size_t>(op - 0x20)].fn(u, op);
    } else if (naplps::is_text_set(u.chtype)) {
      textrun(u);
    } else {
      rawset(u);
    }
    brkln(u);
  }
}

}  // namespace unplasm
