// Drawing the display list onto a cairo surface: an image now, any other surface alike.
#pragma once

#include <cairo.h>

#include <cstdint>

#include "plrender/render.h"

namespace plrender {

/// How much of the display list a vector document takes, whose surface keeps everything
/// until it ends: paint stops before the shape that would pass either bound.
struct Budget {
  std::uint64_t bytes = UINT64_MAX;  // the document's bytes, as paint estimates them
  std::size_t shapes = SIZE_MAX;     // shapes painted at most
  std::size_t painted = 0;           // out: shapes painted
  bool cut = false;                  // out: stopped before the last shape
};

/// A moment of a playback: what had been drawn by then, in the colours shown then.
struct Moment {
  std::uint64_t until = UINT64_MAX;        // contours drawn at this clock or before (Display::at)
  const std::array<Rgb, 16>* map = nullptr;  // the colours shown; nullptr: the list's map
  std::size_t from = 0, to = SIZE_MAX;     // the shapes painted: a picture of those before from is
                                           // there already, as painting goes shape by shape
};

/// Draws a display list onto cr, whose surface is width by height device units; colours come
/// from the list's colour map as it is now, the final one once the page has ended. A
/// pattern's tile is made once and painted through wherever it is used.
void paint(const Display& d, int width, int height, cairo_t* cr, Budget* budget = nullptr,
           const Moment* moment = nullptr);

/// The display list of a pattern, drawn at cells per unit, as a w by h bitmap: cells that
/// nominal black painted last are off, other colours on.
Bitmap raster(const Display& d, int cells, int w, int h);

}  // namespace plrender
