// Fuzz target: any byte stream disassembles to some text, from a fresh state, and the text
// keeps the form of a listing. Flags of byte 0: 1 = -b, 2 = -v.
#include <cstdlib>

#include "fuzz/options.h"
#include "unplasm/unplasm.h"

namespace {

bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// No empty line; an item starts with a keyword, a comment or TYPE, a continuation with an
// operand; a line of words stays within 79 characters, a TYPE line within 80.
bool listing(std::string_view text) {
  int n = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (++n <= 4) {
      if (!line.starts_with("* ")) return false;
      continue;
    }
    if (line.empty()) return false;
    const bool type = line.starts_with("TYPE \"");
    if (line.size() > (type ? 80u : 79u)) return false;
    if (!(letter(line[0]) || line[0] == '*' || line[0] == '(' || digit(line[0]))) return false;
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
