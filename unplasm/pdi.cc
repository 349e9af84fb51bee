// Decoders of the PDI opcodes and readers of their operands.
#include <algorithm>
#include <cstdint>

#include "naplps/operand.h"
#include "unplasm/unplasm.h"

namespace unplasm {

namespace {

// A word assembled where wordbuf puts it; the longest, a colour triple, needs well under
// buf_size, scratch bytes of ptoa included. Nothing else may be written until put().
struct Word {
  Unplasm& u;
  char* begin;
  char* p;
  explicit Word(Unplasm& un) : u(un), begin(wordbuf(un)), p(begin) {}
  void put() { putword_at(u, begin, p); }
  Word& operator<<(std::string_view s) {
    p = std::copy(s.begin(), s.end(), p);
    return *this;
  }
  Word& operator<<(char c) {
    *p++ = c;
    return *this;
  }
  // A number at a factor, as the source writes it.
  Word& num(std::int32_t v, int factor) {
    p = naplps::_ptoa(p, v, factor);
    return *this;
  }
  // Parameter fields are 0..7.
  Word& field(int v) { return *this << static_cast<char>('0' + (v & 7)); }
};
static_assert(3 * naplps::ptoa_size + 4 < buf_size);

// Up to n data bytes of one operand, consumed; returns how many there were.
std::size_t operand(Unplasm& u, int n, std::span<std::uint8_t, 8> bytes) {
  const auto len = static_cast<std::size_t>(std::clamp(n, 1, 8));
  if (!isdata(u)) return 0;
  bytes[0] = static_cast<std::uint8_t>(u.chcode);
  std::size_t k = 1;
  // The bytes in hand after it, classified here as ngetch would: a data byte has bit 6 of
  // its code set and the PDI set in its half.
  const bool left = u.cx.gset[static_cast<std::size_t>(u.cx.gl & 3)] == naplps::set_pdi;
  const bool right = u.cx.gset[static_cast<std::size_t>(u.cx.gr & 3)] == naplps::set_pdi;
  const unsigned char* const p = u.ip;
  const auto avail = static_cast<std::size_t>(u.iend - p);
  for (; k < len && k - 1 < avail; ++k) {
    const unsigned c = p[k - 1];
    if ((c & 0x40) == 0 || !(c & 0x80 ? right : left)) break;
    bytes[k] = static_cast<std::uint8_t>(c & 0x7F);
  }
  u.ip = p + (k - 1);
  // The byte after them is the current one, as if each had been read with ngetch.
  ngetch(u);
  for (; k < len && isdata(u); ++k) {
    bytes[k] = static_cast<std::uint8_t>(u.chcode);
    ngetch(u);
  }
  return k;
}

void name(Unplasm& u, int op) { putword(u, c1tbl[static_cast<std::size_t>(op & 63)].name); }

// Fields of a parameter byte joined by commas, as one word.
template <std::size_t N>
void fields(Unplasm& u, const std::array<int, N>& f) {
  Word w(u);
  for (std::size_t i = 0; i < N; ++i) {
    if (i != 0) w << ',';
    w.field(f[i]);
  }
  w.put();
}

}  // namespace

int getnum(Unplasm& u) {
  if (!isdata(u)) return 0;
  std::array<std::uint8_t, 8> b{};
  const std::size_t n = operand(u, u.cx.mvl + 1, b);
  const naplps::Pair v = naplps::unpack_pair({b.data(), n});
  Word w(u);
  w << '(';
  w.num(v.x, u.scale) << ',';
  w.num(v.y, u.scale) << ')';
  w.put();
  return 1;
}

int getcol(Unplasm& u) {
  if (!isdata(u)) return 0;
  std::array<std::uint8_t, 8> b{};
  const std::size_t n = operand(u, u.cx.mvl + 1, b);
  const auto c = naplps::unpack_triple({b.data(), n});
  Word w(u);
  w << '(';
  w.num(c[0], u.cscale) << ',';
  w.num(c[1], u.cscale) << ',';
  w.num(c[2], u.cscale) << ')';
  w.put();
  return 1;
}

int getadr(Unplasm& u) {
  if (!isdata(u)) return 0;
  std::array<std::uint8_t, 8> b{};
  const std::size_t n = operand(u, u.cx.svl + 1, b);
  Word w(u);
  w.num(naplps::unpack_addr({b.data(), n}), u.ascale);
  w.put();
  return 1;
}

void _pdiset(Unplasm& u) {
  while (getnum(u) != 0) {
  }
}

void pdiset(Unplasm& u, int op) {
  name(u, op);
  _pdiset(u);
}

void setcolor(Unplasm& u, int op) {
  name(u, op);
  while (getcol(u) != 0) {
  }
}

void selectcolor(Unplasm& u, int op) {
  name(u, op);
  while (getadr(u) != 0) {
  }
}

void domain(Unplasm& u, int op) {
  name(u, op);
  if (!isdata(u)) return;
  const auto f = naplps::domain_fields(u.chcode);
  u.cx.dim = f[0];
  u.cx.mvl = f[1];
  u.cx.svl = f[2];
  fields(u, f);
  ngetch(u);
  _pdiset(u);  // already with the new lengths
}

void text(Unplasm& u, int op) {
  name(u, op);
  for (int i = 0; i < 2; ++i) {
    if (!isdata(u)) return;  // one parameter byte: no pairs
    fields(u, naplps::text_fields(u.chcode));
    ngetch(u);
  }
  _pdiset(u);
}

void texture(Unplasm& u, int op) {
  name(u, op);
  if (!isdata(u)) return;
  fields(u, naplps::texture_fields(u.chcode));
  ngetch(u);
  _pdiset(u);
}

void reset(Unplasm& u, int op) {
  // The domain reset bit is shown, not obeyed: mvl and svl keep their values.
  name(u, op);
  if (!isdata(u)) return;
  fields(u, naplps::reset_fields1(u.chcode));
  ngetch(u);
  if (!isdata(u)) return;
  fields(u, naplps::reset_fields2(u.chcode));
  ngetch(u);
  _pdiset(u);
}

void wait(Unplasm& u, int op) {
  name(u, op);
  // Without its marker the data bytes are left to the loop.
  if (!isdata(u) || u.chcode != naplps::wait_marker) return;
  ngetch(u);
  while (isdata(u)) {
    putdec(u, u.chcode & 63);
    ngetch(u);
  }
}

void blink(Unplasm& u, int op) {
  name(u, op);
  if (getadr(u) == 0) return;
  // One group per BLINK: a later group goes to the loop.
  for (int i = 0; i < 3 && isdata(u); ++i) {
    putdec(u, u.chcode & 63);
    ngetch(u);
  }
}

void pdidef(Unplasm& u, int op) {
  name(u, op);
  while (isdata(u)) {
    puthex(u, u.chcode);
    ngetch(u);
  }
}

}  // namespace unplasm
