// Code-set selection and the byte output: every byte written passes through _nputc.
#include <algorithm>

#include "naplps/codes.h"
#include "plasm/plasm.h"

namespace plasm {

using naplps::esc_code;

void _nflush(Plasm& p) {
  // Errors wait for the end of the run.
  cli::flush(p, p.obuf.data(), p.olen);
}

void putrun(Plasm& p, int v, std::uint64_t n) {
  n = std::min(n, p.outmax - std::min(p.outmax, p.nout));
  const char c = static_cast<char>(v | p.grbit);
  // A block at a time, flushed when full as _nputc does.
  while (n != 0) {
    const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(n, p.obuf.size() - p.olen));
    std::fill_n(p.obuf.data() + p.olen, k, c);
    p.olen += k;
    p.nout += k;
    n -= k;
    if (p.olen == p.obuf.size()) _nflush(p);
  }
}

void _si(Plasm& p) {
  _nputc(p, naplps::si_code);
  p.cx.gl = 0;
}

void _so(Plasm& p) {
  _nputc(p, naplps::so_code);
  p.cx.gl = 1;
}

void _ls2(Plasm& p) {
  _nputc(p, esc_code);
  _nputc(p, naplps::ls2_final);
  p.cx.gl = 2;
}

void _ls3(Plasm& p) {
  _nputc(p, esc_code);
  _nputc(p, naplps::ls3_final);
  p.cx.gl = 3;
}

void _nsr(Plasm& p) {
  _nputc(p, naplps::nsr_code);
  p.cx = naplps::after_nsr;
}

void _designate(Plasm& p, int pos, int set) {
  p.cx.gset[pos] = set;
  _nputc(p, esc_code);
  if (naplps::is_set96(set)) {
    _nputc(p, naplps::_set96[pos]);
  } else if (set == naplps::set_kanji) {
    _nputc(p, naplps::dollar);
    _nputc(p, naplps::_set94[pos]);
  } else {
    // Any other identifier, 0x2440 included, goes out as a 94-set of its low seven bits.
    _nputc(p, naplps::_set94[pos]);
  }
  _nputc(p, set & 0x7F);
}

void gselect(Plasm& p, int set) {
  auto& g = p.cx.gset;
  p.grbit = 0;
  if (g[p.cx.gl] == set) return;
  // In the 8-bit environment a set in GR is used there, never shifted into GL.
  if (p.env8bit && g[p.cx.gr] == set) {
    p.grbit = naplps::gr_bit;
    return;
  }
  if (g[0] == set) return _si(p);
  if (g[1] == set) return _so(p);
  if (g[2] == set) return _ls2(p);
  if (g[3] == set) return _ls3(p);
  // A new set goes into G3 only when G2 is the one in use.
  if (p.cx.gl == 2) {
    _designate(p, 3, set);
    _ls3(p);
  } else {
    _designate(p, 2, set);
    _ls2(p);
  }
}

void putc1set(Plasm& p, int final) {
  if (p.env8bit) {
    _nputc(p, final + naplps::c1_offset);
  } else {
    _nputc(p, esc_code);
    _nputc(p, final);
  }
}

}  // namespace plasm
