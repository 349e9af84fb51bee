// Decoders of the C0 and C1 control functions and of escape sequences. Parameters are raw
// bytes below 0x80 after the control, read from the decoder.
#include "unplasm/unplasm.h"

namespace unplasm {

namespace nc = naplps;

namespace {

constexpr bool in(int c, int lo, int hi) { return c >= lo && c <= hi; }

// Up to two parameter bytes lo..hi, each written less lo; the second only after the first.
void params(Unplasm& u, int lo, int hi) {
  for (int i = 0; i < 2; ++i) {
    const int b = nc::peek(u.rd);
    if (!in(b, lo, hi)) return;
    putdec(u, b - lo);
    nc::take(u.rd);
  }
}

}  // namespace

void c0set(Unplasm& u, int code) {
  putword(u, c0tbl[static_cast<std::size_t>(code & 31)].name);
  // NSR's reset of the state is the decoder's, before its parameters.
  if (code == nc::aps_code) params(u, nc::aps_offset, 0x7E);
  if (code == nc::nsr_code) params(u, nc::nsr_offset, 0x7E);
}

void shiftset(Unplasm& u, const nc::ShiftRule& s) {
  // After a sequence that it cut short, a shift must come back as itself: hidden, or as a
  // comment, plasm's next byte would finish the sequence instead.
  if (u.cut && !s.single) {
    if (!s.escaped) return putword(u, c0tbl[static_cast<std::size_t>(s.code)].name);
    putword(u, "ESC");
    return puthex(u, s.code);
  }
  if (u.vflag) putword(u, s.comment);
}

void designation(Unplasm& u, std::span<const std::uint8_t> seq) {
  if (u.cut) return esc(u, seq);  // as for a shift
  if (!u.vflag) return;
  putword(u, "* ESC");
  for (std::uint8_t b : seq) puthex(u, b);
}

void esc(Unplasm& u, std::span<const std::uint8_t> seq) {
  putword(u, "ESC");
  for (std::uint8_t b : seq) puthex(u, b);
}

void c1set(Unplasm& u, int code) { putword(u, c1tbl[static_cast<std::size_t>(code & 31)].name); }

void repeat(Unplasm& u, int code) {
  putword(u, c1tbl[static_cast<std::size_t>(code & 31)].name);
  const int b = nc::peek(u.rd);
  if (in(b, nc::repeat_offset, 0x7E)) {
    putdec(u, b - nc::repeat_offset);
    nc::take(u.rd);
  }
}

void macro(Unplasm& u, int code) {
  putword(u, c1tbl[static_cast<std::size_t>(code & 31)].name);
  const int b = nc::peek(u.rd);
  if (in(b, 0x20, 0x7F)) {  // the identifier
    puthex(u, b);
    nc::take(u.rd);
  } else {
    u.cut = true;
  }
}

}  // namespace unplasm
