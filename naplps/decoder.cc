// The stream decoder's sources and the 3-D operand layout.
#include "naplps/decoder.h"

namespace naplps {

void restart(Reader& r) {
  r.cx = disassembler_start;
  r.dim = 0;
  r.depth = 0;
  r.single = -1;
}

void setinput(Reader& r, std::span<const std::uint8_t> bytes) {
  r.in = {bytes.data(), bytes.data() + bytes.size()};
  r.fed += bytes.size();
  r.fill = nullptr;
  r.fill_ctx = nullptr;
  r.ended = false;
  r.rest = {};
}

bool _refill(Reader& r) {
  if (r.ended || r.fill == nullptr || !r.fill(r.fill_ctx, r.in) || r.in.p == r.in.end) {
    r.ended = true;
    r.in.p = r.in.end;
    return false;
  }
  r.fed += static_cast<std::uint64_t>(r.in.end - r.in.p);
  return true;
}

bool push(Reader& r, std::span<const std::uint8_t> bytes) {
  if (r.depth >= max_macro_depth) return false;
  r.mac[static_cast<std::size_t>(r.depth++)] = {bytes.data(), bytes.data() + bytes.size()};
  return true;
}

Pair unpack_point(std::span<const std::uint8_t> bytes, int dim) {
  if (dim == 0) return unpack_pair(bytes);
  // Two bits of x, y and z in each byte, most significant first; z is not kept.
  std::uint32_t x = 0, y = 0;
  for (std::size_t k = 0; k < bytes.size() && 2 * k < 14; ++k) {
    const std::uint32_t b = bytes[k];
    x |= ((b & 0x30u) << 8) >> (2 * k);
    y |= ((b & 0x0Cu) << 10) >> (2 * k);
  }
  auto extend = [](std::uint32_t v) {
    return v > 8191 ? static_cast<std::int32_t>(v) - 16384 : static_cast<std::int32_t>(v);
  };
  return {extend(x), extend(y)};
}

}  // namespace naplps
