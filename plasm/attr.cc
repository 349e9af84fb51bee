// Attribute and colour commands: RESET, DOMAIN, TEXT, TEXTURE, SETCOLOR, SELECTCOLOR, BLINK, WAIT.
#include <array>
#include <cstdint>

#include "naplps/operand.h"
#include "plasm/plasm.h"

namespace plasm {
namespace {

using i32 = std::int32_t;

// Reads a token; a number is stored as a whole number. Returns the kind.
int integer(Plasm& p, i32& n) {
  int k = getsym(p);
  if (k == sym_num) n = decimal_value(p.buff);
  return k;
}

// A parameter byte of three fields, written as soon as its first number is there, missing
// fields 0. Returns 1 when all three were read, else the kind of the token that broke it.
int param3(Plasm& p, int (*make)(i32, i32, i32)) {
  std::array<i32, 3> n{};
  int k = sym_num;
  std::size_t i = 0;
  for (; i < n.size(); ++i)
    if ((k = integer(p, n[i])) != sym_num) break;
  if (i > 0) gputc(p, make(n[0], n[1], n[2]));
  return i == n.size() ? sym_num : k;
}

}  // namespace

int getcoladr(Plasm& p, i32& a) {
  int k = getsym(p);
  if (k == sym_num) a = naplps::atop(p.buff.c_str(), p.ascale);
  return k;
}

void putcoladr(Plasm& p, i32 a) {
  putoperand(p, p.cx.svl, [a](std::uint32_t k) { return naplps::addr_byte(a, k); });
}

int reset(Plasm& p, int code) {
  opcode(p, code);
  i32 n1 = 0, n2 = 0, n3 = 0;
  int k = integer(p, n1);
  if (k != sym_num) return k;
  bool domain_reset = false;
  if ((k = integer(p, n2)) == sym_num && (k = integer(p, n3)) == sym_num && n3 != 0) {
    domain_reset = true;
    p.cx.mvl = 2;
    p.cx.svl = 0;
  }
  gputc(p, naplps::reset_byte1(n1, n2, domain_reset));
  if (k != sym_num) return k;

  std::array<i32, 6> n{};
  std::size_t i = 0;
  for (; i < n.size(); ++i)
    if ((k = integer(p, n[i])) != sym_num) break;
  if (i == 0) return k;
  gputc(p, naplps::reset_byte2(n));
  // No pairs follow RESET: a tenth number is left to the dispatcher.
  return i < n.size() ? k : getsym(p);
}

int domain(Plasm& p, int code) {
  opcode(p, code);
  i32 dim = 0, mvl = 0, svl = 0;
  int k = integer(p, dim);
  if (k != sym_num) return k;
  if ((k = integer(p, mvl)) != sym_num) return k;
  // The new length holds from here, even when the byte that tells it is never written.
  p.cx.mvl = mvl;
  if ((k = integer(p, svl)) != sym_num) return k;
  p.cx.svl = svl;
  gputc(p, naplps::domain_byte(dim, mvl, svl));
  return pairs(p);
}

int text(Plasm& p, int code) {
  opcode(p, code);
  int k = param3(p, naplps::text_byte);
  if (k != sym_num) return k;
  if ((k = param3(p, naplps::text_byte)) != sym_num) return k;
  return pairs(p);
}

int txtur(Plasm& p, int code) {
  opcode(p, code);
  int k = param3(p, naplps::texture_byte);
  return k == sym_num ? pairs(p) : k;
}

int setcol(Plasm& p, int code) {
  opcode(p, code);
  for (;;) {
    std::array<i32, 3> c;
    for (i32& v : c) {
      // An incomplete triple writes nothing.
      int k = getsym(p);
      if (k != sym_num) return k;
      v = naplps::atop(p.buff.c_str(), p.cscale);
    }
    putoperand(p, p.cx.mvl, [&c](std::uint32_t k) { return naplps::triple_byte(c[0], c[1], c[2], k); });
  }
}

int wait(Plasm& p, int code) {
  // Under -w not even the opcode: the counts reach the dispatcher, which skips them.
  if (p.wflag) return getsym(p);
  opcode(p, code);
  gputc(p, naplps::wait_marker);
  i32 n = 0;
  int k;
  while ((k = integer(p, n)) == sym_num) gputc(p, naplps::count_byte(n));
  return k;
}

int selcol(Plasm& p, int code) {
  opcode(p, code);
  i32 a = 0;
  int k;
  while ((k = getcoladr(p, a)) == sym_num) putcoladr(p, a);
  return k;
}

int blink(Plasm& p, int code) {
  opcode(p, code);
  // Groups of an address and three counts; a group cut short keeps what was written.
  for (;;) {
    i32 a = 0;
    int k = getcoladr(p, a);
    if (k != sym_num) return k;
    putcoladr(p, a);
    for (int i = 0; i < 3; ++i) {
      i32 n = 0;
      if ((k = integer(p, n)) != sym_num) return k;
      gputc(p, naplps::count_byte(n));
    }
  }
}

}  // namespace plasm
