// Fuzz target: any byte stream disassembles to some text, from a fresh state, and the text
// keeps the form of a listing. Flags of byte 0: 1 = -b, 2 = -v.
#include <cstdlib>
#include <cstring>

#include "fuzz/options.h"
#include "unplasm/unplasm.h"

namespace {

bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// No empty line; an item starts with a keyword, a comment or TYPE, a continuation with an
// operand; a line of words stays within 79 characters, a TYPE line within 80. A line at a
// time through memchr: the text is several times the input, and this runs on every byte.
bool listing(std::string_view text) {
  const char* p = text.data();
  const char* const e = p + text.size();
  int n = 0;
  while (p != e) {
    const auto* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(e - p)));
    if (nl == nullptr) return false;
    const auto len = static_cast<std::size_t>(nl - p);
    if (++n <= 4) {
      if (len < 2 || p[0] != '*' || p[1] != ' ') return false;
    } else {
      if (len == 0) return false;
      const bool type = len >= 6 && std::memcmp(p, "TYPE \"", 6) == 0;
      if (len > (type ? 80u : 79u)) return false;
      if (!(letter(p[0]) || p[0] == '*' || p[0] == '(' || digit(p[0]))) return false;
    }
    p = nl + 1;
  }
  return n >= 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Picked o = fuzz::pick(data, size);
  unplasm::Unplasm u;
  u.binmode = (o.flags & 1u) != 0;
  u.vflag = (o.flags & 2u) != 0;
  u.scale = o.scale;
  u.cscale = o.cscale;
  u.ascale = o.ascale;
  if (!listing(unplasm::disassemble(u, o.rest))) std::abort();
  return 0;
}
