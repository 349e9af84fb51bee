// Shapes of the display list: the pel as brush, outlines with line textures, filled areas.
// Used by the interpreter; everything here works in user units, which the painter snaps to
// the pixels of its surface.
#pragma once

#include <array>
#include <cmath>
#include <functional>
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

/// Device pixels per unit across and up of the picture; for a pattern's interpreter, its
/// cells. Only the work a shape costs depends on them.
inline double xscale(const Render& r) { return r.cells != 0 ? r.cells : r.opt.width; }
inline double yscale(const Render& r) { return r.cells != 0 ? r.cells : r.opt.height * 1.28; }

/// The reference grid: the default picture's pixels per unit across and up.
constexpr double ref_xscale = 640, ref_yscale = 480 * 1.28;
/// The grid the display list is made on, whatever the picture: a pattern's cells, else the
/// reference grid. A pel's length along a line texture, a glyph's curves and a pattern's
/// cells are measured on it.
inline double grid_x(const Render& r) { return r.cells != 0 ? r.cells : ref_xscale; }
inline double grid_y(const Render& r) { return r.cells != 0 ? r.cells : ref_yscale; }

/// A fixed-point point as the page places it, in user units, not snapped: the painter snaps
/// it to the corner of a pixel of its surface.
inline UserPoint unsnapped(std::int64_t x, std::int64_t y) {
  return {static_cast<double>(x) / naplps::unit, static_cast<double>(y) / naplps::unit};
}
/// A point snapped to the corner of a device pixel at sx by sy pixels per unit.
inline UserPoint snap(UserPoint p, double sx, double sy) { return {std::round(p.x * sx) / sx, std::round(p.y * sy) / sy}; }
/// The pel's sides in user units, signed, each rounded up to whole pixels of the grid.
UserPoint pel(const Render& r, std::int32_t pw, std::int32_t ph);

/// A pel's sides on a surface of sx by sy pixels per unit, in user units, each rounded up to
/// whole pixels.
struct PelStep {
  double x, y;
};
inline PelStep pel_step(PelSize pel, double sx, double sy) { return {pel_pixels(pel.w, sx) / sx, pel_pixels(pel.h, sy) / sy}; }

/// A point moved by the pel as its how bits say.
inline UserPoint moved(UserPoint q, std::uint8_t h, PelStep s) {
  if ((h & (how::east | how::west)) != 0) q.x += (h & how::east) != 0 ? s.x : -s.x;
  if ((h & (how::north | how::south)) != 0) q.y += (h & how::north) != 0 ? s.y : -s.y;
  return q;
}

/// Where point i of a contour lies, in user units, on a surface of sx by sy pixels per unit
/// on which its pel is step: with snapped, as the painter places it; without, as the page
/// placed it, moved by that pel.
inline UserPoint placed(const ContourView& c, std::size_t i, double sx, double sy, PelStep step, bool snapped) {
  const Pt& p = c.pts[i];
  if (c.glyph) {
    const UserPoint o = snapped ? snap({c.ox, c.oy}, sx, sy) : UserPoint{c.ox, c.oy};
    if (!c.snap || !snapped) return {o.x + p.x, o.y + p.y};
    return {o.x + std::round(p.x * sx) / sx, o.y + std::round(p.y * sy) / sy};
  }
  const std::uint8_t h = c.how[i];
  UserPoint q{p.x, p.y};
  if (snapped && (h & how::loose) == 0) q = snap(q, sx, sy);
  return moved(q, h, step);
}

/// A point of a shape being made: where the page puts it, and how the painter places it.
struct Vertex {
  double x, y;
  std::uint8_t how = 0;
};
inline Vertex vertex(UserPoint p, std::uint8_t h = 0) { return {p.x, p.y, h}; }

/// The inks of the present colour state.
Ink drawing_ink(const Render& r);
/// Nominal black, or the background in mode 2: highlights and clearing by CS.
Ink black_or_background(const Render& r);

/// Paints a pel (pw by ph, fixed point) at a point in the drawing colour.
void point(Render& r, UserPoint at, std::int32_t pw, std::int32_t ph);
/// An outline through pts in the drawing colour and line texture; closed joins the last point
/// back to the first. curve: only the first and last points are vertices (a flattened curve).
void outline(Render& r, std::span<const Vertex> pts, bool closed, bool curve);
/// A filled area: the interior of the closed polygon plus its boundary swept by the pel, in
/// the fill paint, then the highlight. chord: the closing edge is not highlighted (an arc's
/// chord). convex: the polygon is convex, which the non-zero rule fills as well.
void area(Render& r, std::span<const Vertex> poly, bool chord, bool convex);
/// A filled quadrilateral in a paint: a character field's background, a DRCS.
void fill_quad(Render& r, const std::array<UserPoint, 4>& q, const Paint& p);
/// The same with corners that move by a pel (pel's sides at least 0): an underline.
void fill_quad(Render& r, const std::array<Vertex, 4>& q, PelSize pel, const Paint& p);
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

/// Calls fn(corners) for each piece of the outline through pts that the line texture t turns
/// on (or, for its gaps, off): the pel, of signed sides pl in user units, swept along it, its
/// corners counter-clockwise. The pieces are measured in pels of pl: the painter's, rounded
/// to its pixels, or the grid's for what the page pays and cuts.
void texture_hulls(std::span<const UserPoint> pts, const LineTexture& t, UserPoint pl,
                   const std::function<void(std::span<const UserPoint>)>& fn);

/// Appends the points of the arc of centre c and radius rad from angle a0 (its start already
/// in pts) through the sweep (radians, signed) to pts, ending exactly at e: loose points
/// within a fixed distance of the circle in user units, whatever the picture, then e.
void arc_points(std::vector<Vertex>& pts, UserPoint c, double rad, double a0, double sweep, UserPoint e);
/// Appends a cubic Bezier curve from a (already in pts) through controls b, c to d, flattened
/// as arcs are.
void bezier_points(std::vector<Vertex>& pts, UserPoint a, UserPoint b, UserPoint c, UserPoint d);

}  // namespace plrender
