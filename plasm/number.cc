// Integer operands: the text-to-int conversions of the handlers, saturating.
#include <cstdint>

#include "plasm/plasm.h"

namespace plasm {

std::int32_t prefixed_value(std::string_view s) {
  const bool neg = cli::take_sign(s);
  if (s.starts_with('0')) {
    // "0x" counts as a prefix only before a hex digit; "0x" alone is the number 0.
    if (s.size() > 2 && (s[1] == 'x' || s[1] == 'X') && cli::digit(s[2]) < 16)
      return cli::digits_value(s.substr(2), 16, neg);
    return cli::digits_value(s, 8, neg);
  }
  return cli::digits_value(s, 10, neg);
}

}  // namespace plasm
