// Classifier and decode loop: every byte is a C0 or C1 control or a character of the set
// that the code-extension state invokes for its half of the code table.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "naplps/kanji.h"
#include "unplasm/lister.h"

namespace unplasm {

using naplps::set_pdi;

// ORDER CODE: the index of a row is its code; the names must be the library's. ESC and the
// shifts are the decoder's: their rows only name them.
constexpr std::array<Code, 32> c0tbl{{
    /* 0x00 */ {"NUL", c0set}, {"SOH", c0set}, {"STX", c0set}, {"ETX", c0set},
    /* 0x04 */ {"EOT", c0set}, {"ENQ", c0set}, {"ACK", c0set}, {"BEL", c0set},
    /* 0x08 */ {"APB", c0set}, {"APF", c0set}, {"APD", c0set}, {"APU", c0set},
    /* 0x0c */ {"CS", c0set}, {"APR", c0set}, {"SO", c0set}, {"SI", c0set},
    /* 0x10 */ {"DLE", c0set}, {"DC1", c0set}, {"DC2", c0set}, {"DC3", c0set},
    /* 0x14 */ {"DC4", c0set}, {"NAK", c0set}, {"SYN", c0set}, {"ETB", c0set},
    /* 0x18 */ {"CAN", c0set}, {"* SS2", c0set}, {"SDC", c0set}, {"ESC", c0set},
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

namespace {

// Hands the decoder the input's next block, which it then holds.
bool fill(void* ctx, naplps::Source& src) {
  cli::Input& in = *static_cast<cli::Input*>(ctx);
  if (cli::fill(in) < 0) return false;
  src = {in.ip - 1, in.iend};
  in.ip = in.iend;
  return true;
}

}  // namespace

void setinput(Unplasm& u, std::string_view bytes) {
  cli::set_input(u.in, bytes);
  naplps::setinput(u.rd, {u.in.ip, u.in.iend});
  u.in.ip = u.in.iend;
}

void setinput(Unplasm& u, std::FILE* fp) {
  cli::set_input(u.in, fp);
  // What an earlier "-" left of standard input is in hand already.
  naplps::setinput(u.rd, {u.in.ip, u.in.iend});
  u.in.ip = u.in.iend;
  u.rd.fill = fill;
  u.rd.fill_ctx = &u.in;
}

void initgset(Unplasm& u) { naplps::restart(u.rd); }

void gsetrem(Unplasm& u, int set) {
  if (const char* name = naplps::set_name(set)) {
    putword(u, name);
    return;
  }
  // "GSET,(0x" + up to eight hex digits + ")"
  char* const b = wordbuf(u);
  char* p = b;
  for (char c : std::string_view("GSET,(0x")) *p++ = c;
  auto v = static_cast<unsigned>(set);
  int shift = 28;
  while (shift > 0 && (v >> shift) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) *p++ = "0123456789abcdef"[(v >> shift) & 15];
  *p++ = ')';
  putword_at(u, b, p);
}

void stray(Unplasm& u, std::span<const std::uint8_t> data) {
  // A comment line first, straight to the output on the empty line.
  _nputs(u, "* PDI Set\n");
  gsetrem(u, set_pdi);
  for (std::uint8_t b : data) puthex(u, b);
}

namespace {

}  // namespace

void file(Unplasm& u) {
  header(u);
  initgset(u);
  u.rd.sdc_ends = !u.binmode;
  u.rd.reading = naplps::Reading::listing;
  u.lineset = 0;
  Lister l{u};
  naplps::decode(u.rd, l);
  brkln(u);
  if (u.rd.rest.p != u.rd.rest.end) {
    // An SDC ended the input: a later "-" reads on after it.
    u.in.ip = u.rd.rest.p;
    u.in.iend = u.rd.rest.end;
    cli::end_input(u.in);
  }
}

}  // namespace unplasm
