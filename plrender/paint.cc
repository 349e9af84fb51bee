// The display list onto cairo: colours resolved from the map, patterns as repeating tiles.
#include "plrender/paint.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>

#include "plrender/shape.h"

namespace plrender {
namespace {

// What is painted and onto how many device units.
struct Target {
  const Display& d;
  int width, height;
  const std::array<Rgb, 16>& map;  // the colours shown
};

// A colour as cairo takes it; ink_none is no colour at all.
struct Colour {
  bool none;
  Rgb c;
};

// A hatching's pel in whole device pixels of this target.
struct Pels {
  int w, h;
};
Pels pels(const Target& r, const Paint& p) { return {pel_pixels(p.pw, r.width), pel_pixels(p.ph, r.height * 1.28)}; }

Colour resolve(const Target& r, const Ink& ink) {
  if (ink.entry == Ink::ink_none) return {true, {}};
  if (ink.entry == Ink::ink_direct) return {false, ink.rgb};
  return {false, r.map[static_cast<std::size_t>(ink.entry & 15)]};
}

std::uint32_t argb(const Colour& c) {
  return c.none ? 0u : 0xFF000000u | std::uint32_t{c.c.r} << 16 | std::uint32_t{c.c.g} << 8 | c.c.b;
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Pattern = std::unique_ptr<cairo_pattern_t, decltype(&cairo_pattern_destroy)>;

// One cell of hatching in device pixels, rows top first as on the device: a pel on and a
// pel off along each hatched axis, the pel rounded up to whole pixels of this target,
// counted from the screen origin, the lower-left corner.
// A cell larger than the image is cut to it: its repeats fall outside. ty is the cell's row
// for the image's top row.
Surface hatch_tile(const Target& r, const Paint& p, Colour on, Colour off, int& ty) {
  const bool v = p.pattern == vertical || p.pattern == cross, h = p.pattern == horizontal || p.pattern == cross;
  const auto [pw, ph] = pels(r, p);
  const int w = v ? std::min(2 * pw, r.width) : 1, ht = h ? std::min(2 * ph, r.height) : 1;
  ty = (ht - r.height % ht) % ht;
  Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, ht), cairo_surface_destroy);
  cairo_surface_flush(s.get());
  auto* data = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  for (int t = 0; t < ht; ++t) {
    // A device row this cell row stands for, and its place counted up from the bottom.
    const int j = ((t - ty) % ht + ht) % ht;
    const bool row_on = h && (r.height - 1 - j) % (2 * ph) < ph;
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(t) * stride);
    for (int x = 0; x < w; ++x) row[x] = argb((v && x % (2 * pw) < pw) || row_on ? on : off);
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

// A pattern's tile, made once for each paint call: the same surface painted through again
// is one image in an SVG or PDF, where a new one per fill would be embedded per fill.
struct Tile {
  Surface s{nullptr, cairo_surface_destroy};
  int ty = 0;  // hatching: the cell's row for the image's top row
};
// What shapes a tile: the pattern, the pel or the bitmap, the two colours.
using TileKey = std::array<std::uint32_t, 5>;
struct Tiles {
  std::map<TileKey, Tile> map;
  std::uint64_t bytes = 0;  // pixels of the tiles made, 4 bytes each
};
// Tiles kept for reuse: past this the kept ones are dropped, so that a page of many large
// hatchings in many colours does not hold them all.
constexpr std::uint64_t max_kept = std::uint64_t{64} << 20;

std::uint64_t tile_bytes(const Tile& t) {
  return std::uint64_t{4} * static_cast<std::uint64_t>(cairo_image_surface_get_width(t.s.get())) *
         static_cast<std::uint64_t>(cairo_image_surface_get_height(t.s.get()));
}

// Sets the source for a paint, its tile from tiles or made into them; made is the new tile's
// bytes, 0 when it was there.
void source(const Target& r, cairo_t* cr, const Paint& p, Tiles& tiles, std::uint64_t& made) {
  made = 0;
  const Colour on = resolve(r, p.fg), off = resolve(r, p.bg);
  const bool hatched = p.pattern >= vertical && p.pattern <= cross;
  const bool masked = p.pattern >= mask_a && p.bitmap >= 0 && static_cast<std::size_t>(p.bitmap) < r.d.bitmaps.size();
  if (!hatched && !masked) {
    cairo_set_source_rgb(cr, on.c.r / 255.0, on.c.g / 255.0, on.c.b / 255.0);
    return;
  }
  // Vertical hatching does not depend on the pel's height, horizontal on its width.
  const Pels pl = pels(r, p);
  const auto pw = static_cast<std::uint32_t>(pl.w), ph = static_cast<std::uint32_t>(pl.h);
  const TileKey key = hatched ? TileKey{p.pattern, p.pattern == horizontal ? 0u : pw, p.pattern == vertical ? 0u : ph,
                                        argb(on), argb(off)}
                              : TileKey{mask_a, static_cast<std::uint32_t>(p.bitmap), 0, argb(on), argb(off)};
  auto it = tiles.map.find(key);
  if (it == tiles.map.end()) {
    Tile t;
    if (hatched) {
      t.s = hatch_tile(r, p, on, off, t.ty);
    } else {
      t.s = mask_tile(r.d.bitmaps[static_cast<std::size_t>(p.bitmap)], on, off);
    }
    made = tile_bytes(t);
    if (tiles.bytes + made > max_kept) {
      tiles.map.clear();
      tiles.bytes = 0;
    }
    tiles.bytes += made;
    it = tiles.map.emplace(key, std::move(t)).first;
  }
  const Tile& tile = it->second;
  cairo_matrix_t m;
  if (hatched) {
    // Device pixels under a whole translation, which the compositor copies without resampling.
    cairo_matrix_init_translate(&m, 0, tile.ty);
  } else {
    const Bitmap& b = r.d.bitmaps[static_cast<std::size_t>(p.bitmap)];
    // The bitmap spans the mask size from its corner, turned with it; a negative side mirrors it.
    const double mw = p.mw != 0 ? p.mw : 1.0 / r.width, mh = p.mh != 0 ? p.mh : 1.0 / r.height;
    cairo_matrix_init_scale(&m, std::max(b.w, 1) / mw, std::max(b.h, 1) / mh);
    static constexpr std::array<int, 4> cosq{1, 0, -1, 0}, sinq{0, 1, 0, -1};
    const auto q = static_cast<std::size_t>(p.turn & 3);
    cairo_matrix_t turn;
    cairo_matrix_init(&turn, cosq[q], -sinq[q], sinq[q], cosq[q], 0, 0);
    cairo_matrix_multiply(&m, &turn, &m);
    // The tiles start at a pixel's corner, as the field they fill does.
    const UserPoint o = snap({p.mx, p.my}, r.width, r.height * 1.28);
    cairo_matrix_translate(&m, -o.x, -o.y);
  }
  // A pattern of its own for each paint, as the matrix differs; the surface is shared.
  Pattern pat(cairo_pattern_create_for_surface(tile.s.get()), cairo_pattern_destroy);
  cairo_pattern_set_matrix(pat.get(), &m);
  cairo_pattern_set_extend(pat.get(), CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pat.get(), CAIRO_FILTER_NEAREST);
  if (hatched) {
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

// Hatching in a vector document whose tile would pass this many pixels is drawn as stripes:
// a few shapes of a large pel cost less than an image of nearly the whole picture per colour.
constexpr std::uint64_t max_tile_pixels = std::uint64_t{1} << 18;

bool striped(const Target& r, const Paint& p) {
  if (p.pattern != cross) return false;
  const auto [pw, ph] = pels(r, p);
  return std::uint64_t(std::min(2 * pw, r.width)) * std::uint64_t(std::min(2 * ph, r.height)) > max_tile_pixels;
}

// The "on" stripes of cross hatching in device pixels, as hatch_tile has them, as a path.
void stripes_path(const Target& r, const Paint& p, cairo_t* cr) {
  const auto [pw, ph] = pels(r, p);
  for (int x = 0; x < r.width; x += 2 * pw) cairo_rectangle(cr, x, 0, std::min(pw, r.width - x), r.height);
  // Rows counted up from the bottom.
  for (int y = r.height; y > 0; y -= 2 * ph) {
    const int top = std::max(y - ph, 0);
    cairo_rectangle(cr, 0, top, r.width, y - top);
  }
}

// A shape's contours as the current path, placed on the sx by sy pixels per unit of the
// surface: points and glyphs' corners snapped to the corners of its pixels, pels rounded up
// to whole ones, so that pels meet without seams and a character meets its field's shapes
// on whole pixels. A document's units are its pixels too: unsnapped, a page would move by
// fractions of them against its picture.
void contours(const Display& d, const Shape& s, cairo_t* cr, double sx, double sy, std::uint32_t c1) {
  cairo_new_path(cr);
  for (std::uint32_t c = s.c0; c < c1; ++c) {
    for_contours(d, c, [cr, sx, sy](const ContourView& v) {
      if (v.pts.empty()) return;
      auto to = [cr](bool first, UserPoint p) {
        (first ? cairo_move_to : cairo_line_to)(cr, static_cast<float>(p.x), static_cast<float>(p.y));
      };
      if (v.texture != nullptr) {
        // The texture's pieces measured in this surface's pels, as they fall on its pixels.
        std::vector<UserPoint> at;
        for (std::size_t i = 0; i < v.pts.size(); ++i) at.push_back(placed(v, i, sx, sy, {}, true));
        const LineTexture& t = *v.texture;
        const PelStep step = pel_step({t.pw, t.ph}, sx, sy);
        const UserPoint pl{t.pw < 0 ? -step.x : step.x, t.ph < 0 ? -step.y : step.y};
        texture_hulls(at, t, pl, [&](std::span<const UserPoint> h) {
          for (std::size_t i = 0; i < h.size(); ++i) to(i == 0, h[i]);
          cairo_close_path(cr);
        });
        return;
      }
      if (v.glyph && !v.snap) {
        // Most of a page's points: a font's outline at its snapped corner.
        const UserPoint o = snap({v.ox, v.oy}, sx, sy);
        for (std::size_t i = 0; i < v.pts.size(); ++i) to(i == 0, {o.x + v.pts[i].x, o.y + v.pts[i].y});
      } else {
        const PelStep step = pel_step(v.pel, sx, sy);
        for (std::size_t i = 0; i < v.pts.size(); ++i) to(i == 0, placed(v, i, sx, sy, step, true));
      }
      cairo_close_path(cr);
    });
  }
  cairo_set_fill_rule(cr, s.evenodd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
}
void contours(const Display& d, const Shape& s, cairo_t* cr, double sx, double sy) { contours(d, s, cr, sx, sy, s.c1); }

// A shape of large-pel hatching: the "off" colour through the shape, then the stripes.
void paint_striped(const Target& r, cairo_t* cr, const Shape& s, const Paint& p, std::uint32_t c1) {
  const Colour on = resolve(r, p.fg), off = resolve(r, p.bg);
  cairo_save(cr);
  if (!s.clear) {
    contours(r.d, s, cr, r.width, r.height * 1.28, c1);
    cairo_clip(cr);
  }
  if (!off.none) {
    cairo_set_source_rgb(cr, off.c.r / 255.0, off.c.g / 255.0, off.c.b / 255.0);
    cairo_paint(cr);
  }
  if (!on.none) {
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    stripes_path(r, p, cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_source_rgb(cr, on.c.r / 255.0, on.c.g / 255.0, on.c.b / 255.0);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

// What an SVG or PDF grows by, at most about: a fill's path and its element, a pattern's
// element or object, a tile's image. A hatching tile is two kinds of rows, which compress to
// little; a mask's may be noise.
constexpr std::uint64_t per_shape = 400, per_point = 40, per_pattern = 1000;
// Counted at a quarter of its pixels' bytes, a vector surface's copies of the tiles stay
// within four times the bound.
std::uint64_t image_cost(bool hatched, std::uint64_t bytes) { return hatched ? bytes / 4 + 4096 : bytes / 3 * 4 + 4096; }

}  // namespace

void paint(const Display& d, int width, int height, cairo_t* cr, Budget* budget, const Moment* moment) {
  const Target r{d, width, height, moment != nullptr && moment->map != nullptr ? *moment->map : d.map};
  const std::uint64_t until = moment != nullptr ? moment->until : UINT64_MAX;
  const std::size_t to = moment != nullptr ? std::min(moment->to, d.shapes.size()) : d.shapes.size();
  cairo_save(cr);
  // y up from the bottom, 0.78125 of the unit to the top of the image.
  cairo_matrix_t m;
  cairo_matrix_init(&m, r.width, 0, 0, -r.height * 1.28, 0, r.height);
  cairo_transform(cr, &m);
  Tiles tiles;
  std::uint64_t cost = 0;
  std::uint32_t last = UINT32_MAX;
  std::size_t n = moment != nullptr ? moment->from : 0;
  for (; n < to; ++n) {
    const Shape& s = d.shapes[n];
    // A shape's contours come in the order they were drawn: a moment sees those of its time
    // or before.
    std::uint32_t c1 = s.c1;
    if (until != UINT64_MAX) {
      while (c1 > s.c0 && d.at[c1 - 1] > until) --c1;
      if (s.clear ? n == 0 && d.cleared > until : c1 == s.c0) continue;
    }
    const Paint& p = d.paints[s.paint];
    const bool stripes = budget != nullptr && striped(r, p);
    std::uint64_t made = 0;
    if (s.paint != last && !stripes) {
      source(r, cr, p, tiles, made);
      last = s.paint;
    }
    if (budget != nullptr) {
      const std::uint64_t pts = s.clear ? 0 : s.points;
      std::uint64_t c = per_shape + per_point * pts;
      if (stripes) {
        const auto [pw, ph] = pels(r, p);
        c += 2 * per_shape + per_point * 4 * (std::uint64_t(r.width / (2 * pw)) + std::uint64_t(r.height / (2 * ph)) + 2);
      } else if (p.pattern != solid) {
        c += per_pattern;
      }
      if (made != 0) c += image_cost(p.pattern <= cross, made);
      if (n >= budget->shapes || cost + c > budget->bytes) {
        budget->cut = true;
        break;
      }
      cost += c;
    }
    if (stripes) {
      paint_striped(r, cr, s, p, c1);
    } else if (s.clear) {
      cairo_paint(cr);
    } else {
      contours(d, s, cr, r.width, r.height * 1.28, c1);
      cairo_fill(cr);
    }
  }
  if (budget != nullptr) budget->painted = n;
  cairo_restore(cr);
}

Bitmap raster(const Display& d, int cells, int w, int h) {
  Bitmap b;
  b.w = std::max(w, 1);
  b.h = std::max(h, 1);
  b.bits.assign(static_cast<std::size_t>(b.w) * static_cast<std::size_t>(b.h), 0);
  Surface s(cairo_image_surface_create(CAIRO_FORMAT_A8, b.w, b.h), cairo_surface_destroy);
  cairo_t* cr = cairo_create(s.get());
  // Cells as device pixels, y up from the bottom row; whole cells on or off.
  cairo_matrix_t m;
  cairo_matrix_init(&m, cells, 0, 0, -cells, 0, b.h);
  cairo_transform(cr, &m);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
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
    contours(d, sh, cr, cells, cells);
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
  const auto w = static_cast<std::size_t>(r.opt.width), h = static_cast<std::size_t>(r.opt.height);
  // A display list starts with a clear, which paints every pixel; only without one does the
  // buffer need clearing first.
  r.pixels.resize(w * h);
  if (r.d.shapes.empty() || !r.d.shapes.front().clear) std::fill(r.pixels.begin(), r.pixels.end(), 0u);
  // Rows of whole 32-bit pixels, the stride cairo wants for this format.
  Surface s(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(r.pixels.data()),
                                                CAIRO_FORMAT_RGB24, r.opt.width, r.opt.height, r.opt.width * 4),
            cairo_surface_destroy);
  cairo_t* cr = cairo_create(s.get());
  // The fast anti-aliasing: to the eye the same edges as the default's on these shapes, in
  // three quarters of the time.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_FAST);
  paint(r.d, r.opt.width, r.opt.height, cr);
  cairo_destroy(cr);
  cairo_surface_flush(s.get());
}

}  // namespace plrender
