// Drawing commands: points, lines, arcs, rectangles, polygons, fields, incremental data.
#include <cstdint>

#include "naplps/codes.h"
#include "naplps/operand.h"
#include "plasm/plasm.h"

namespace plasm {
namespace {

using i32 = std::int32_t;

// Displacement between two fixed-point values, wrapping in 32 bits.
i32 sub(i32 a, i32 b) {
  return static_cast<i32>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// Pairs written as displacements, each from the point before.
int relative(Plasm& p) {
  i32 x, y;
  int k;
  while ((k = inputxy(p, x, y)) == sym_num) {
    putnum(p, sub(x, p.px), sub(y, p.py));
    p.px = x;
    p.py = y;
  }
  return k;
}

// One absolute point, which becomes the current point.
int start(Plasm& p) {
  i32 x, y;
  int k = inputxy(p, x, y);
  if (k != sym_num) return k;
  p.px = x;
  p.py = y;
  putnum(p, x, y);
  return k;
}

}  // namespace

void opcode(Plasm& p, int code) {
  gselect(p, naplps::set_pdi);
  gputc(p, code);
}

int pairs(Plasm& p) {
  i32 x, y;
  int k;
  while ((k = inputxy(p, x, y)) == sym_num) putnum(p, x, y);
  return k;
}

int inputxy(Plasm& p, i32& x, i32& y) {
  int k = getsym(p);
  if (k != sym_num) return k;
  i32 a = naplps::atop(p.buff.c_str(), p.scale);
  // A lone number is dropped.
  k = getsym(p);
  if (k != sym_num) return k;
  x = a;
  y = naplps::atop(p.buff.c_str(), p.scale);
  return sym_num;
}

void putnum(Plasm& p, i32 x, i32 y) {
  // mvl comes from DOMAIN untested: negative writes nothing, huge is bounded by outmax.
  putoperand(p, p.cx.mvl, [x, y](std::uint32_t k) { return naplps::pair_byte(x, y, k); });
}

int pdi(Plasm& p, int code) {
  opcode(p, code);
  int k;
  do k = start(p);
  while (k == sym_num);
  return k;
}

int polya(Plasm& p, int code) {
  opcode(p, code);
  return relative(p);
}

int recta(Plasm& p, int code) {
  opcode(p, code);
  i32 x, y;
  int k;
  // The opposite corner moves only px, so a second rectangle starts beside the first.
  while ((k = inputxy(p, x, y)) == sym_num) {
    putnum(p, sub(x, p.px), sub(y, p.py));
    p.px = x;
  }
  return k;
}

int sarca(Plasm& p, int code) {
  opcode(p, code);
  // Arcs of three points: an absolute start, then two displacements.
  for (;;) {
    int k = start(p);
    for (int i = 0; i < 2 && k == sym_num; ++i) {
      i32 x, y;
      k = inputxy(p, x, y);
      if (k != sym_num) break;
      putnum(p, sub(x, p.px), sub(y, p.py));
      p.px = x;
      p.py = y;
    }
    if (k != sym_num) return k;
  }
}

int spolya(Plasm& p, int code) {
  opcode(p, code);
  int k = start(p);
  return k == sym_num ? relative(p) : k;
}

int srecta(Plasm& p, int code) {
  opcode(p, code);
  // Rectangles of two points; the opposite corner never moves the current point.
  for (;;) {
    int k = start(p);
    if (k != sym_num) return k;
    i32 x, y;
    k = inputxy(p, x, y);
    if (k != sym_num) return k;
    putnum(p, sub(x, p.px), sub(y, p.py));
  }
}

int field(Plasm& p, int code) {
  opcode(p, code);
  return pairs(p);
}

int incr(Plasm& p, int code) {
  opcode(p, code);
  return hexcnv(p);
}

}  // namespace plasm
