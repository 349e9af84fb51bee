// Decoders of the PDI opcodes: formatters of the items the stream decoder cuts by the table.
#include <algorithm>
#include <cstdint>

#include "naplps/layout.h"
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

void getnum(Unplasm& u, const naplps::Value& v) {
  const naplps::Pair p = naplps::unpack_pair(v.bytes);
  Word w(u);
  w << '(';
  w.num(p.x, u.scale) << ',';
  w.num(p.y, u.scale) << ')';
  w.put();
}

void getcol(Unplasm& u, const naplps::Value& v) {
  const auto c = naplps::unpack_triple(v.bytes);
  Word w(u);
  w << '(';
  w.num(c[0], u.cscale) << ',';
  w.num(c[1], u.cscale) << ',';
  w.num(c[2], u.cscale) << ')';
  w.put();
}

void getadr(Unplasm& u, const naplps::Value& v) {
  Word w(u);
  w.num(naplps::unpack_addr(v.bytes), u.ascale);
  w.put();
}

void _pdiset(Unplasm& u) {
  u.pdi->each([&u](const naplps::Value& v) {
    switch (v.kind) {
      case naplps::Kind::pair: return getnum(u, v);
      case naplps::Kind::triple: return getcol(u, v);
      case naplps::Kind::address: return getadr(u, v);
      case naplps::Kind::count: return putdec(u, v.bytes[0] & 63);
      case naplps::Kind::byte: return puthex(u, v.bytes[0]);
    }
  });
}

// The decoders: the name, the parameter bytes as their fields, the values. What the values
// are, and where they stop, is the table's (naplps/layout.h): WAIT's marker is not shown,
// and BLINK's later groups are left to the stray-data line.

void pdiset(Unplasm& u, int op) {
  name(u, op);
  _pdiset(u);
}

void setcolor(Unplasm& u, int op) { pdiset(u, op); }
void selectcolor(Unplasm& u, int op) { pdiset(u, op); }
void wait(Unplasm& u, int op) { pdiset(u, op); }
void blink(Unplasm& u, int op) { pdiset(u, op); }
void pdidef(Unplasm& u, int op) { pdiset(u, op); }

void domain(Unplasm& u, int op) {
  name(u, op);
  // The decoder has set the lengths from this byte already.
  for (std::uint8_t b : u.pdi->params) fields(u, naplps::domain_fields(b));
  _pdiset(u);
}

void text(Unplasm& u, int op) {
  name(u, op);
  for (std::uint8_t b : u.pdi->params) fields(u, naplps::text_fields(b));
  _pdiset(u);
}

void texture(Unplasm& u, int op) {
  name(u, op);
  for (std::uint8_t b : u.pdi->params) fields(u, naplps::texture_fields(b));
  _pdiset(u);
}

void reset(Unplasm& u, int op) {
  // The domain reset bit is shown, not obeyed: the listing's policy keeps mvl and svl.
  name(u, op);
  const std::span<const std::uint8_t> p = u.pdi->params;
  if (!p.empty()) fields(u, naplps::reset_fields1(p[0]));
  if (p.size() > 1) fields(u, naplps::reset_fields2(p[1]));
  _pdiset(u);
}

}  // namespace unplasm
