// Colour-map defaults and colour operands.
#include <algorithm>

#include "plrender/render.h"

namespace plrender {

// A grey ramp from black to white, then hues spaced evenly around the circle from blue
// through red and green: the nearest primary full, the second by its angular distance.
const std::array<Rgb, 16> default_map{{
    /* 0 */ {0x00, 0x00, 0x00}, {0x24, 0x24, 0x24}, {0x49, 0x49, 0x49}, {0x6d, 0x6d, 0x6d},
    /* 4 */ {0x92, 0x92, 0x92}, {0xb6, 0xb6, 0xb6}, {0xdb, 0xdb, 0xdb}, {0xff, 0xff, 0xff},
    /* 8 */ {0x00, 0x00, 0xff}, {0xbf, 0x00, 0xff}, {0xff, 0x00, 0x80}, {0xff, 0x40, 0x00},
    /* 12 */ {0xff, 0xff, 0x00}, {0x40, 0xff, 0x00}, {0x00, 0xff, 0x80}, {0x00, 0xbf, 0xff},
}};

std::uint8_t component(std::int32_t v, int mvl) {
  // Two bits per byte; all ones is full intensity whatever the length.
  const int b = std::min(2 * (mvl + 1), 13);
  const std::uint32_t t = static_cast<std::uint32_t>(v & 8191) >> (13 - b);
  const std::uint32_t top = (std::uint32_t{1} << b) - 1;
  return static_cast<std::uint8_t>((255 * t + top / 2) / top);
}

int reflected_next(int e) {
  // Counting with the bits read from the low end: set the highest 0 bit, clear the 1s above.
  for (int bit = 8; bit != 0; bit >>= 1) {
    if ((e & bit) == 0) return (e | bit) & ~(((bit << 1) - 1) ^ 15) & 15;
  }
  return -1;
}

}  // namespace plrender
