// Drawing the display list onto a cairo surface: an image now, any other surface alike.
#pragma once

#include <cairo.h>

#include "plrender/render.h"

namespace plrender {

/// Draws r's display list onto cr, whose surface is r.width by r.height device units; colours
/// come from the colour map as it is now, the final one once the page has ended.
void paint(const Render& r, cairo_t* cr);

/// The display list of a pattern, drawn at r.pattern cells per unit, as a w by h bitmap:
/// cells that nominal black painted last are off, other colours on.
Bitmap raster(const Render& r, int w, int h);

}  // namespace plrender
