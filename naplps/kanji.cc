#include "naplps/kanji.h"

namespace naplps {

unsigned mstojis(unsigned code) {
  code &= 0xFFFF;
  unsigned hi = code >> 8;
  unsigned lo = code & 0xFF;
  if (hi <= 0x80) return code;
  if (hi <= 0x9F)
    hi -= 0x70;
  else if (hi <= 0xEF)
    hi -= 0xB0;
  if (lo >= 0x80) --lo;  // trail bytes skip 0x7F
  hi *= 2;
  if (lo >= 0x9E)
    lo -= 0x5E;
  else
    --hi;
  // A trail byte below 0x1F borrows: its sign bits fill the high byte.
  return (((hi & 0xFF) << 8) | (lo - 0x1F)) & 0xFFFF;
}

unsigned jistoms(unsigned code) {
  if (code == 0x2121) return 0x8140;
  int hi = static_cast<int>((code >> 8) & 0xFF);
  int lo = static_cast<int>(code & 0xFF) + 0x1F;
  if (hi & 1) {
    hi = (hi - 1) / 2;
  } else {
    hi = hi / 2 - 1;
    lo += 0x5E;
  }
  if (lo > 0x7E) ++lo;
  hi += hi > 0x2E ? 0xB1 : 0x71;
  return static_cast<unsigned>(hi * 256 + lo) & 0xFFFF;
}

}  // namespace naplps
