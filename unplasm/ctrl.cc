// Decoders of the C0 and C1 control functions and of escape sequences. Parameters are the
// bytes that the stream decoder took after the control, by the listing's ranges.
#include <array>
#include <span>

#include "unplasm/unplasm.h"

namespace unplasm {

namespace nc = naplps;

namespace {

// The set whose raw bytes plasm writes as they are while the stream holds set in GL: for
// text, the set that TYPE writes that kind in.
int held(int set) {
  if (set == nc::set_katakana_g) return nc::set_katakana;
  if (nc::is_kanji_set(set)) return nc::set_kanji;
  return set;
}

// Bytes of a control that no keyword writes back as they are, raw in a set. plasm's next
// byte may then be taken for a parameter, as after a sequence cut short.
void raw(Unplasm& u, int set, std::span<const int> bytes, int lo) {
  gsetrem(u, set);
  for (int b : bytes) puthex(u, b);
  cutshort(u, lo, 0x7E);
}

int glset(const Unplasm& u) { return held(u.rd.cx.gset[static_cast<std::size_t>(u.rd.cx.gl & 3)]); }

// plasm writes APS only with both parameters, and SI in their place otherwise: a shorter
// one goes raw, and an SI after it is listed as itself.
void aps(Unplasm& u) {
  const nc::Control& k = *u.ctl;
  if (k.count == 2) {
    putword(u, "APS");
    putdec(u, k.value(0));
    putdec(u, k.value(1));
    return;
  }
  // Not through the PDI set unless -v lists the shifts that put it into GL: else plasm -8,
  // which uses it in GR after NSR, would set bit 7 and make the control a C1 byte.
  const int set = glset(u) == nc::set_pdi && !u.vflag ? nc::set_primary : glset(u);
  const std::array<int, 2> bytes{nc::aps_code, k.param[0]};
  raw(u, set, std::span(bytes).first(static_cast<std::size_t>(1 + k.count)), nc::aps_offset);
}

// NSR's reset is the decoder's, before its parameters. Written raw, it would not reset
// plasm's record of the sets; so a lone parameter is lost.
void nsr(Unplasm& u) {
  const nc::Control& k = *u.ctl;
  putword(u, "NSR");
  for (std::size_t i = 0; i < k.count; ++i) putdec(u, k.value(i));
  // Without both parameters plasm writes SI after NSR: an SI that is the next item is that one.
  u.own_si = k.count < 2;
}

}  // namespace

void c0set(Unplasm& u, int code) {
  if (code == nc::aps_code) return aps(u);
  if (code == nc::nsr_code) return nsr(u);
  putword(u, c0tbl[static_cast<std::size_t>(code & 31)].name);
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
  if (u.ctl->count == 1) {
    putword(u, c1tbl[static_cast<std::size_t>(code & 31)].name);
    putdec(u, u.ctl->value(0));
    return;
  }
  // plasm writes no REPEAT without a count: the function raw, in the form it came in. The
  // byte 0x86 keeps bit 7 through GR, so any set plasm holds will do; the stream's own
  // needs no shift where plasm follows the stream.
  if (u.ctl->escaped) {
    putword(u, "ESC");
    puthex(u, nc::c1_offset + (code & 31));
    return cutshort(u, nc::repeat_offset, 0x7E);
  }
  const std::array<int, 1> c1{0x80 + (code & 31)};
  raw(u, glset(u), c1, nc::repeat_offset);
}

void macro(Unplasm& u, int code) {
  putword(u, c1tbl[static_cast<std::size_t>(code & 31)].name);
  if (u.ctl->count == 1) {  // the identifier
    puthex(u, u.ctl->param[0]);
  } else {
    cutshort(u, 0x20, 0x7F);
  }
}

}  // namespace unplasm
