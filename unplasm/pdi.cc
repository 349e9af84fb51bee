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

// Up to n data bytes of one operand, listed; returns how many there were.
std::span<const std::uint8_t> operand(Unplasm& u, naplps::Operand kind, int n) {
  const auto whole = static_cast<std::size_t>(std::clamp(n, 1, 8));
  const auto len = std::min(whole, u.ops.size() - u.op_at);
  const std::span<const std::uint8_t> bytes = u.ops.subspan(u.op_at, len);
  if (u.operands != nullptr) u.operands->push_back({kind, u.op_at, len, whole});
  u.op_at += len;
  return bytes;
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
  const naplps::Pair v = naplps::unpack_pair(operand(u, naplps::Operand::pair, u.rd.cx.mvl + 1));
  Word w(u);
  w << '(';
  w.num(v.x, u.scale) << ',';
  w.num(v.y, u.scale) << ')';
  w.put();
  return 1;
}

int getcol(Unplasm& u) {
  if (!isdata(u)) return 0;
  const auto c = naplps::unpack_triple(operand(u, naplps::Operand::triple, u.rd.cx.mvl + 1));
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
  const std::int32_t a = naplps::unpack_addr(operand(u, naplps::Operand::address, u.rd.cx.svl + 1));
  Word w(u);
  w.num(a, u.ascale);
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
  // The decoder has set the lengths from this byte already.
  fields(u, naplps::domain_fields(opcode(u)));
  ++u.op_at;
  _pdiset(u);
}

void text(Unplasm& u, int op) {
  name(u, op);
  for (int i = 0; i < 2; ++i) {
    if (!isdata(u)) return;  // one parameter byte: no pairs
    fields(u, naplps::text_fields(opcode(u)));
    ++u.op_at;
  }
  _pdiset(u);
}

void texture(Unplasm& u, int op) {
  name(u, op);
  if (!isdata(u)) return;
  fields(u, naplps::texture_fields(opcode(u)));
  ++u.op_at;
  _pdiset(u);
}

void reset(Unplasm& u, int op) {
  // The domain reset bit is shown, not obeyed: the decoder keeps mvl and svl.
  name(u, op);
  if (!isdata(u)) return;
  fields(u, naplps::reset_fields1(opcode(u)));
  ++u.op_at;
  if (!isdata(u)) return;
  fields(u, naplps::reset_fields2(opcode(u)));
  ++u.op_at;
  _pdiset(u);
}

void wait(Unplasm& u, int op) {
  name(u, op);
  // Without its marker the data bytes are left to the loop.
  if (!isdata(u) || opcode(u) != naplps::wait_marker) return;
  ++u.op_at;
  while (isdata(u)) {
    putdec(u, opcode(u) & 63);
    ++u.op_at;
  }
}

void blink(Unplasm& u, int op) {
  name(u, op);
  if (getadr(u) == 0) return;
  // One group per BLINK: a later group goes to the loop.
  for (int i = 0; i < 3 && isdata(u); ++i) {
    putdec(u, opcode(u) & 63);
    ++u.op_at;
  }
}

void pdidef(Unplasm& u, int op) {
  name(u, op);
  while (isdata(u)) {
    puthex(u, opcode(u));
    ++u.op_at;
  }
}

}  // namespace unplasm
