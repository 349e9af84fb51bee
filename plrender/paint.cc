// The display list onto cairo: colours resolved from the map, patterns as repeating tiles.
#include "plrender/paint.h"

#include <algorithm>
#include <array>
#include <memory>

namespace plrender {
namespace {

// A colour as cairo takes it; ink_none is no colour at all.
struct Colour {
  bool none;
  Rgb c;
};

Colour resolve(const Render& r, const Ink& ink) {
  if (ink.entry == Ink::ink_none) return {true, {}};
  if (ink.entry == Ink::ink_direct) return {false, ink.rgb};
  return {false, r.g.map[static_cast<std::size_t>(ink.entry & 15)]};
}

std::uint32_t argb(const Colour& c) {
  return c.none ? 0u : 0xFF000000u | std::uint32_t{c.c.r} << 16 | std::uint32_t{c.c.g} << 8 | c.c.b;
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Pattern = std::unique_ptr<cairo_pattern_t, decltype(&cairo_pattern_destroy)>;

// One cell of hatching in device pixels, rows top first as on the device: a pel on and a
// pel off along each hatched axis, counted from the screen origin, the lower-left corner.
// A cell larger than the image is cut to it: its repeats fall outside. ty is the cell's row
// for the image's top row.
Surface hatch_tile(const Render& r, const Paint& p, Colour on, Colour off, int& ty) {
  const bool v = p.pattern == vertical || p.pattern == cross, h = p.pattern == horizontal || p.pattern == cross;
  const int w = v ? std::min(2 * p.pw, r.width) : 1, ht = h ? std::min(2 * p.ph, r.height) : 1;
  ty = (ht - r.height % ht) % ht;
  Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, ht), cairo_surface_destroy);
  cairo_surface_flush(s.get());
  auto* data = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  for (int t = 0; t < ht; ++t) {
    // A device row this cell row stands for, and its place counted up from the bottom.
    const int j = ((t - ty) % ht + ht) % ht;
    const bool row_on = h && (r.height - 1 - j) % (2 * p.ph) < p.ph;
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(t) * stride);
    for (int x = 0; x < w; ++x) row[x] = argb((v && x % (2 * p.pw) < p.pw) || row_on ? on : off);
  }
  cairo_surface_mark_dirty(s.get());
  return s;
}

// A mask bitmap, one device unit per bit, rows bottom first as pattern space has them.
Surface mask_tile(const Bitmap& b, Colour on, Colour off) {
  Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(b.w, 1), std::max(b.h, 1)), cairo_surface_destroy);
  cairo_surface_flush(s.get());
  auto* data = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  for (int y = 0; y < b.h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < b.w; ++x) row[x] = argb(b.bits[static_cast<std::size_t>(y * b.w + x)] != 0 ? on : off);
  }
  cairo_surface_mark_dirty(s.get());
  return s;
}

// Sets the source for a paint.
void source(const Render& r, cairo_t* cr, const Paint& p) {
  const Colour on = resolve(r, p.fg), off = resolve(r, p.bg);
  const bool hatched = p.pattern >= vertical && p.pattern <= cross;
  const bool masked = p.pattern >= mask_a && p.bitmap >= 0 && static_cast<std::size_t>(p.bitmap) < r.d.bitmaps.size();
  if (!hatched && !masked) {
    cairo_set_source_rgb(cr, on.c.r / 255.0, on.c.g / 255.0, on.c.b / 255.0);
    return;
  }
  cairo_matrix_t m;
  Surface tile{nullptr, cairo_surface_destroy};
  const bool device = hatched;
  if (hatched) {
    int ty = 0;
    tile = hatch_tile(r, p, on, off, ty);
    // Device pixels under a whole translation, which the compositor copies without resampling.
    cairo_matrix_init_translate(&m, 0, ty);
  } else {
    const Bitmap& b = r.d.bitmaps[static_cast<std::size_t>(p.bitmap)];
    tile = mask_tile(b, on, off);
    // The bitmap spans the mask size from its corner, turned with it; a negative side mirrors it.
    const double mw = p.mw != 0 ? p.mw : 1.0 / r.width, mh = p.mh != 0 ? p.mh : 1.0 / r.height;
    cairo_matrix_init_scale(&m, std::max(b.w, 1) / mw, std::max(b.h, 1) / mh);
    static constexpr std::array<int, 4> cosq{1, 0, -1, 0}, sinq{0, 1, 0, -1};
    const auto q = static_cast<std::size_t>(p.turn & 3);
    cairo_matrix_t turn;
    cairo_matrix_init(&turn, cosq[q], -sinq[q], sinq[q], cosq[q], 0, 0);
    cairo_matrix_multiply(&m, &turn, &m);
    cairo_matrix_translate(&m, -p.mx, -p.my);
  }
  Pattern pat(cairo_pattern_create_for_surface(tile.get()), cairo_pattern_destroy);
  cairo_pattern_set_matrix(pat.get(), &m);
  cairo_pattern_set_extend(pat.get(), CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pat.get(), CAIRO_FILTER_NEAREST);
  if (device) {
    // A pattern is locked to the user space in force when it is set.
    cairo_matrix_t user;
    cairo_get_matrix(cr, &user);
    cairo_identity_matrix(cr);
    cairo_set_source(cr, pat.get());
    cairo_set_matrix(cr, &user);
    return;
  }
  cairo_set_source(cr, pat.get());
}

}  // namespace

void paint(const Render& r, cairo_t* cr) {
  const Display& d = r.d;
  cairo_save(cr);
  // y up from the bottom, 0.78125 of the unit to the top of the image.
  cairo_matrix_t m;
  cairo_matrix_init(&m, r.width, 0, 0, -r.height * 1.28, 0, r.height);
  cairo_transform(cr, &m);
  std::uint32_t last = UINT32_MAX;
  for (const Shape& s : d.shapes) {
    if (s.paint != last) {
      source(r, cr, d.paints[s.paint]);
      last = s.paint;
    }
    if (s.clear) {
      cairo_paint(cr);
      continue;
    }
    cairo_new_path(cr);
    for (std::uint32_t c = s.c0; c < s.c1; ++c) {
      const std::uint32_t b = c == 0 ? 0 : d.cend[c - 1], e = d.cend[c];
      if (b == e) continue;
      cairo_move_to(cr, d.pts[b].x, d.pts[b].y);
      for (std::uint32_t i = b + 1; i < e; ++i) cairo_line_to(cr, d.pts[i].x, d.pts[i].y);
      cairo_close_path(cr);
    }
    cairo_set_fill_rule(cr, s.evenodd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

Bitmap raster(const Render& r, int w, int h) {
  Bitmap b;
  b.w = std::max(w, 1);
  b.h = std::max(h, 1);
  b.bits.assign(static_cast<std::size_t>(b.w) * static_cast<std::size_t>(b.h), 0);
  Surface s(cairo_image_surface_create(CAIRO_FORMAT_A8, b.w, b.h), cairo_surface_destroy);
  cairo_t* cr = cairo_create(s.get());
  // Cells as device pixels, y up from the bottom row; whole cells on or off.
  cairo_matrix_t m;
  cairo_matrix_init(&m, r.pattern, 0, 0, -r.pattern, 0, b.h);
  cairo_transform(cr, &m);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  const Display& d = r.d;
  for (const Shape& sh : d.shapes) {
    // Nominal black turns bits off, any other colour on; patterns count as solid.
    const Ink& ink = d.paints[sh.paint].fg;
    if (ink.entry == Ink::ink_none) continue;
    const bool on = ink.entry == Ink::ink_direct ? ink.rgb != Rgb{} : ink.entry != 0;
    cairo_set_source_rgba(cr, 0, 0, 0, on ? 1 : 0);
    if (sh.clear) {
      cairo_paint(cr);
      continue;
    }
    cairo_new_path(cr);
    for (std::uint32_t c = sh.c0; c < sh.c1; ++c) {
      const std::uint32_t first = c == 0 ? 0 : d.cend[c - 1], end = d.cend[c];
      if (first == end) continue;
      cairo_move_to(cr, d.pts[first].x, d.pts[first].y);
      for (std::uint32_t i = first + 1; i < end; ++i) cairo_line_to(cr, d.pts[i].x, d.pts[i].y);
      cairo_close_path(cr);
    }
    cairo_set_fill_rule(cr, sh.evenodd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(s.get());
  const unsigned char* data = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  for (int y = 0; y < b.h; ++y) {
    const unsigned char* row = data + static_cast<std::ptrdiff_t>(b.h - 1 - y) * stride;
    for (int x = 0; x < b.w; ++x) b.bits[static_cast<std::size_t>(y * b.w + x)] = row[x] >= 128 ? 1 : 0;
  }
  return b;
}

void draw(Render& r) {
  const auto w = static_cast<std::size_t>(r.width), h = static_cast<std::size_t>(r.height);
  // A display list starts with a clear, which paints every pixel; only without one does the
  // buffer need clearing first.
  r.pixels.resize(w * h);
  if (r.d.shapes.empty() || !r.d.shapes.front().clear) std::fill(r.pixels.begin(), r.pixels.end(), 0u);
  // Rows of whole 32-bit pixels, the stride cairo wants for this format.
  Surface s(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(r.pixels.data()),
                                                CAIRO_FORMAT_RGB24, r.width, r.height, r.width * 4),
            cairo_surface_destroy);
  cairo_t* cr = cairo_create(s.get());
  // The fast anti-aliasing: to the eye the same edges as the default's on these shapes, in
  // three quarters of the time.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_FAST);
  paint(r, cr);
  cairo_destroy(cr);
  cairo_surface_flush(s.get());
}

}  // namespace plrender
