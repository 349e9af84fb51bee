// Fuzz target: any byte stream disassembles to some text, from a fresh state, and the text
// keeps the form of a listing. Flags of byte 0: 1 = -b, 2 = -v, 4 = -u (the listing in
// UTF-8).
#include <cstdlib>
#include <cstring>

#include "fuzz/options.h"
#include "unplasm/unplasm.h"

namespace {

bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// The columns a line takes in Shift-JIS, which the limits count: in UTF-8 a half-width
// katakana (U+FF61 to U+FF9F) takes one, any other character beyond ASCII two; a byte that
// starts no character (a raw byte written as it is) one.
std::size_t sjis_width(const char* p, std::size_t len) {
  std::size_t w = 0;
  for (std::size_t i = 0; i < len;) {
    const auto b = static_cast<unsigned char>(p[i]);
    std::size_t n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (n > len - i) n = 1;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(p[i + k]) & 0xC0) != 0x80) n = 1;
    const bool kana = n == 3 && b == 0xEF &&
                      ((static_cast<unsigned char>(p[i + 1]) == 0xBD && static_cast<unsigned char>(p[i + 2]) >= 0xA1) ||
                       static_cast<unsigned char>(p[i + 1]) == 0xBE);
    w += n == 1 || kana ? 1 : 2;
    i += n;
  }
  return w;
}

// No empty line; an item starts with a keyword, a comment or TYPE, a continuation with an
// operand; a line of words stays within 79 characters, a TYPE line within 80. A line at a
// time through memchr: the text is several times the input, and this runs on every byte.
bool listing(std::string_view text, bool utf8) {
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
      // A character takes at most as many columns as bytes: most lines need no count.
      const std::size_t limit = type ? 80u : 79u;
      if (len > limit && (!utf8 || sjis_width(p, len) > limit)) return false;
      if (!(letter(p[0]) || p[0] == '*' || p[0] == '(' || digit(p[0]))) return false;
    }
    p = nl + 1;
  }
  return n >= 4;
}

// The characters that come back through UTF-8, found once: it takes some ten thousand
// conversions. nullptr without CP932 in iconv.
const unplasm::Unplasm* mapped() {
  static const unplasm::Unplasm* const tables = [] {
    auto* u = new unplasm::Unplasm;
    if (!unplasm::open_utf8(*u)) {
      delete u;
      return static_cast<unplasm::Unplasm*>(nullptr);
    }
    cli::close_to_utf8(*u);
    return u;
  }();
  return tables;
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
  const unplasm::Unplasm* t = (o.flags & 4u) != 0 ? mapped() : nullptr;
  if (t != nullptr) {
    u.byte_mapped = t->byte_mapped;
    u.pair_mapped = t->pair_mapped;
    u.utf8 = cli::open_to_utf8(u);
  }
  const std::string text = unplasm::disassemble(u, o.rest);
  cli::close_to_utf8(u);
  if (!listing(text, u.utf8)) std::abort();
  return 0;
}
