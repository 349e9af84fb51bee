// Decoders of the C0 and C1 control functions and of escape sequences. They test the raw
// byte ch: intermediates, finals and parameters are bytes below 0x80.
#include "unplasm/unplasm.h"

namespace unplasm {

namespace nc = naplps;

namespace {

constexpr bool in(int c, int lo, int hi) { return c >= lo && c <= hi; }
constexpr bool isinter(int c) { return in(c, 0x20, 0x2F); }
constexpr bool isfinal(int c) { return in(c, 0x30, 0x7E); }

// Up to two parameter bytes lo..hi, each written less lo; the second only after the first.
void params(Unplasm& u, int lo, int hi) {
  for (int i = 0; i < 2 && in(u.ch, lo, hi); ++i) {
    putdec(u, u.ch - lo);
    ngetch(u);
  }
}

// The one byte read next is classified with G(g) in GL.
void single_shift(Unplasm& u, int g) {
  const int saved = u.cx.gl;
  u.cx.gl = g;
  ngetch(u);
  u.cx.gl = saved;
}

// Locking shifts after ESC.
struct Shift {
  int f;                // byte after ESC
  const char* comment;  // shown under -v
  bool right;           // invokes into GR, else into GL
  int g;                // the G set invoked
};
constexpr std::array<Shift, 5> shifts{{
    {nc::ls2_final, "* LS2", false, 2},
    {nc::ls3_final, "* LS3", false, 3},
    {nc::ls1r_final, "* LS1R", true, 1},
    {nc::ls2r_final, "* LS2R", true, 2},
    {nc::ls3r_final, "* LS3R", true, 3},
}};

// Intermediates and a final that no rule took: raw bytes after the words already written.
void rawseq(Unplasm& u) {
  while (isinter(u.ch)) {
    puthex(u, u.ch);
    ngetch(u);
  }
  if (isfinal(u.ch)) {
    puthex(u, u.ch);
    ngetch(u);
  }
}

}  // namespace

void c0set(Unplasm& u, int code) {
  const bool shift = code == nc::so_code || code == nc::si_code || code == nc::ss2_code || code == nc::ss3_code;
  if (u.vflag || !shift) putword(u, c0tbl[static_cast<std::size_t>(code & 31)].name);
  switch (code) {
    case nc::so_code:
      u.cx.gl = 1;
      ngetch(u);
      break;
    case nc::si_code:
      u.cx.gl = 0;
      ngetch(u);
      break;
    case nc::ss2_code: single_shift(u, 2); break;
    case nc::ss3_code: single_shift(u, 3); break;
    case nc::aps_code:
      ngetch(u);
      params(u, nc::aps_offset, 0x7E);
      break;
    case nc::nsr_code:
      // The state is back to its default before the parameters are read.
      initgset(u);
      ngetch(u);
      params(u, nc::nsr_offset, 0x7E);
      break;
    default: ngetch(u); break;
  }
}

void esc(Unplasm& u, int /*code*/) {
  ngetch(u);
  const int f = u.ch;
  if (in(f, 0x40, 0x5F)) {
    // 7-bit form of a C1 function: its decoder takes the final, still current.
    const int k = f - nc::c1_offset;
    c1tbl[static_cast<std::size_t>(k)].fn(u, k);
    return;
  }
  for (const Shift& s : shifts) {
    if (f != s.f) continue;
    if (u.vflag) putword(u, s.comment);
    (s.right ? u.cx.gr : u.cx.gl) = s.g;
    ngetch(u);
    return;
  }
  if (f == nc::dollar) {
    ngetch(u);
    int i = -1;  // intermediate, -1 for the short form into G0
    if (in(u.ch, 0x28, 0x2F)) {
      i = u.ch;
      ngetch(u);
    }
    if (isfinal(u.ch)) {
      u.cx.gset[static_cast<std::size_t>(i < 0 ? 0 : i & 3)] = 0x2400 + u.ch;
      if (u.vflag) {
        putword(u, "* ESC");
        puthex(u, nc::dollar);
        if (i >= 0) puthex(u, i);
        puthex(u, u.ch);
      }
      ngetch(u);
      return;
    }
    putword(u, "ESC");
    puthex(u, nc::dollar);
    if (i >= 0) puthex(u, i);
  } else if (in(f, 0x28, 0x2F)) {
    ngetch(u);
    if (isfinal(u.ch)) {
      // The intermediate's two low bits choose G0..G3; 94- and 96-sets are alike.
      u.cx.gset[static_cast<std::size_t>(f & 3)] = u.ch;
      if (u.vflag) {
        putword(u, "* ESC");
        puthex(u, f);
        puthex(u, u.ch);
      }
      ngetch(u);
      return;
    }
    putword(u, "ESC");
    puthex(u, f);
  } else {
    putword(u, "ESC");
  }
  rawseq(u);
}

void c1set(Unplasm& u, int code) {
  putword(u, c1tbl[static_cast<std::size_t>(code & 31)].name);
  ngetch(u);
}

void repeat(Unplasm& u, int code) {
  putword(u, c1tbl[static_cast<std::size_t>(code & 31)].name);
  ngetch(u);
  if (in(u.ch, nc::repeat_offset, 0x7E)) {
    putdec(u, u.ch - nc::repeat_offset);
    ngetch(u);
  }
}

void macro(Unplasm& u, int code) {
  putword(u, c1tbl[static_cast<std::size_t>(code & 31)].name);
  ngetch(u);
  if (in(u.ch, 0x20, 0x7F)) {  // the identifier
    puthex(u, u.ch);
    ngetch(u);
  }
}

}  // namespace unplasm
