// The work bound of a page: what its drawing costs, counted in units of about a nanosecond
// of this program's work, so that one budget ends any page in seconds and a bounded memory.
// The weights were measured on the hostile pages of bench/budget.py (docs/rendering.md).
#pragma once

#include <cstdint>

#include "plrender/render.h"

namespace plrender::budget {

constexpr std::uint64_t contour = 1024;     // a contour of the display list
constexpr std::uint64_t point = 2048;       // a point of it: memory, the rasteriser, an SVG's text
constexpr std::uint64_t row = 4;            // a device row that a fill's edges cross
constexpr std::uint64_t solid_pixel = 1;    // a device pixel painted in one colour
constexpr std::uint64_t pattern_pixel = 4;  // one painted through hatching or a mask
constexpr std::uint64_t tile_pixel = 128;   // a pixel of a hatching tile, made for each fill
constexpr std::uint64_t tile_cell = 256;    // a mask cell, made (and written) for each fill
constexpr std::uint64_t cell = 16;          // a cell of a DRCS or mask pattern made
constexpr std::uint64_t glyph = 20000;      // an outline asked of the fonts
constexpr std::uint64_t glyph_point = 1000; // and each of its points
constexpr std::uint64_t moved = 64;         // a point that a scroll cuts and moves
constexpr std::uint64_t screen_pixel = 4;   // a pixel of a slide show's PNG screen, drawn and written
constexpr std::uint64_t screen = 1 << 16;   // a slide show's SVG or PDF screen: its file
constexpr std::uint64_t frame_pixel = 16;   // a pixel of an animation's frame: copied, compared, encoded
constexpr std::uint64_t redrawn = 256;      // a point of the display list painted again for one

/// Adds units of work to the page; past the budget the page stops. Saturates, never wraps.
inline void spend(Render& r, std::uint64_t units) {
  r.d.cost = units > UINT64_MAX - r.d.cost ? UINT64_MAX : r.d.cost + units;
  if (r.d.cost > r.opt.max_cost && r.stop == running) r.stop = too_costly;
}

/// a times b, saturating.
inline std::uint64_t times(std::uint64_t a, std::uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

}  // namespace plrender::budget
