// Shapes of the display list: the pel as brush, outlines with line textures, filled areas.
// Used by the interpreter; everything here works in user units.
#pragma once

#include <array>
#include <cmath>
#include <span>

#include "plrender/render.h"

namespace plrender {

/// Contours of one paint are one fill up to this many points; past it a new fill starts, as
/// the rasteriser slows with the edges that share its rows. Real pages stay below half of it.
constexpr std::uint32_t merge_points = 1u << 15;

/// A position in user units.
struct UserPoint {
  double x, y;
};

/// Device pixels per unit across and up; for a pattern's interpreter, its cells.
inline double xscale(const Render& r) { return r.cells != 0 ? r.cells : r.opt.width; }
inline double yscale(const Render& r) { return r.cells != 0 ? r.cells : r.opt.height * 1.28; }

/// A fixed-point point as drawn: snapped to the corner of a device pixel, so that a pel
/// covers whole pixels and neighbouring pels meet without seams.
UserPoint at(const Render& r, std::int64_t x, std::int64_t y);
/// A fixed-point point as the page places it, in user units, not snapped.
inline UserPoint unsnapped(std::int64_t x, std::int64_t y) {
  return {static_cast<double>(x) / naplps::unit, static_cast<double>(y) / naplps::unit};
}
/// A point snapped to the corner of a device pixel at sx by sy pixels per unit, as at() does.
inline UserPoint snap(UserPoint p, double sx, double sy) { return {std::round(p.x * sx) / sx, std::round(p.y * sy) / sy}; }
/// The pel's sides in user units, signed, each rounded up to whole device pixels (at least one).
UserPoint pel(const Render& r, std::int32_t pw, std::int32_t ph);

/// The inks of the present colour state.
Ink drawing_ink(const Render& r);
/// Nominal black, or the background in mode 2: highlights and clearing by CS.
Ink black_or_background(const Render& r);

/// Paints a pel at a point in the drawing colour.
void point(Render& r, UserPoint at, UserPoint pel);
/// Paints a pel at a point in an ink.
void point(Render& r, UserPoint at, UserPoint pel, const Ink& ink);
/// An outline through pts in the drawing colour and line texture; closed joins the last point
/// back to the first. curve: only the first and last points are vertices (a flattened curve).
void outline(Render& r, std::span<const UserPoint> pts, bool closed, bool curve);
/// A filled area: the interior of the closed polygon plus its boundary swept by the pel, in
/// the fill paint, then the highlight. chord: the closing edge is not highlighted (an arc's
/// chord). convex: the polygon is convex, which the non-zero rule fills as well.
void area(Render& r, std::span<const UserPoint> poly, bool chord, bool convex);
/// A filled quadrilateral in a paint: a character field's background, an underline, a DRCS.
void fill_quad(Render& r, const std::array<UserPoint, 4>& q, const Paint& p);
/// A character's outline with its field's corner at o, in an ink; o is not snapped: the
/// display list keeps it so, and the painter snaps it to its surface's pixels.
void fill_outline(Render& r, const std::shared_ptr<const Outline>& g, UserPoint o, const Ink& ink);
/// A quadrilateral in an ink but for a character's outline at o (not snapped): reverse video.
void knock_out(Render& r, const std::array<UserPoint, 4>& q, const std::shared_ptr<const Outline>& g, UserPoint o,
               const Ink& ink);
/// Moves what lies inside the rectangle lo..hi by shift, cut to the rectangle, and fills the
/// strip that comes in with an ink; what lies outside stays.
void scroll(Render& r, UserPoint lo, UserPoint hi, UserPoint shift, const Ink& ink);
/// The page's display is about to drop or move what it holds: a playback takes it as it stands.
inline void rewriting(Render& r) {
  if (r.cells == 0 && r.opt.scene != nullptr) r.opt.scene(r, r.opt.scene_ctx);
}
/// Drops every shape and paints the whole display in an ink.
void clear(Render& r, const Ink& ink);

/// Appends the points of the arc of centre c and radius rad from angle a0 (its start already
/// in pts) through the sweep (radians, signed) to pts, ending exactly at e.
void arc_points(const Render& r, std::vector<UserPoint>& pts, UserPoint c, double rad, double a0, double sweep, UserPoint e);
/// Appends a cubic Bezier curve from a (already in pts) through controls b, c to d.
void bezier_points(const Render& r, std::vector<UserPoint>& pts, UserPoint a, UserPoint b, UserPoint c, UserPoint d);

}  // namespace plrender
