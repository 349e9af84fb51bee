// The leading bytes of a fuzz input pick the options that change the conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace fuzz {

/// A factor of the legal set, 4 to 8192, chosen by a nibble.
constexpr int factor(unsigned nibble) { return 4 << (nibble % 12); }

/// Options and the input behind them: byte 0 holds flags, byte 1 the coordinate factor (low
/// nibble) and the colour-value factor (high nibble), byte 2 the colour-address factor, each
/// counted from its default, so that three zero bytes give the defaults. An input shorter
/// than three bytes runs with the defaults.
struct Picked {
  unsigned flags = 0;
  int scale = 256;
  int cscale = 8;
  int ascale = 16;
  std::string_view rest;
};

inline Picked pick(const std::uint8_t* data, std::size_t size) {
  Picked p;
  const auto* chars = reinterpret_cast<const char*>(data);
  if (size < 3) {
    p.rest = {chars, size};
    return p;
  }
  p.flags = data[0];
  p.scale = factor((data[1] & 15u) + 6);  // 256
  p.cscale = factor((data[1] >> 4) + 1);  // 8
  p.ascale = factor((data[2] & 15u) + 2);  // 16
  p.rest = {chars + 3, size - 3};
  return p;
}

/// A stream that drops what is written to it: the messages of a run.
inline std::FILE* sink() {
  static constexpr cookie_io_functions_t drop{
      nullptr, [](void*, const char*, std::size_t n) -> ssize_t { return static_cast<ssize_t>(n); }, nullptr,
      nullptr};
  return fopencookie(nullptr, "w", drop);
}

}  // namespace fuzz
