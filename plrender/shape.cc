// Shapes of the display list: every drawn thing becomes closed contours with a paint.
#include "plrender/shape.h"

#include <algorithm>
#include <cmath>

#include "plrender/budget.h"

namespace plrender {
namespace {

// Contours are clipped to this square, far outside the display, so that a drawing point
// that has wandered off keeps every coordinate within what the rasteriser holds exactly.
constexpr double box_lo = -4, box_hi = 5;
// Largest distance, in user units, between a curve and the chords that stand for it: an
// eighth of a pixel of a picture 1024 wide, whatever the picture.
constexpr double tolerance = 1.0 / 8192;

// Line textures: lengths in pels, alternately on and off, starting on.
struct Dash {
  int n;                            // elements in a period; 0 solid
  std::array<std::uint8_t, 4> len;  // their lengths
};
constexpr std::array<Dash, 4> dashes{{
    /* solid */ {0, {}},
    /* dotted */ {2, {1, 1}},
    /* dashed */ {2, {3, 1}},
    /* dot-dash */ {4, {3, 1, 1, 1}},
}};

bool inside(UserPoint p) { return p.x >= box_lo && p.x <= box_hi && p.y >= box_lo && p.y <= box_hi; }

// Sutherland-Hodgman against one side of the box: keep where side(p) >= 0.
template <class Side, class Cut>
void clip_side(const std::vector<UserPoint>& in, std::vector<UserPoint>& out, Side side, Cut cut) {
  out.clear();
  const std::size_t n = in.size();
  for (std::size_t i = 0; i < n; ++i) {
    const UserPoint a = in[i], b = in[(i + 1) % n];
    const bool ia = side(a) >= 0, ib = side(b) >= 0;
    if (ia) out.push_back(a);
    if (ia != ib) out.push_back(cut(a, b));
  }
}

// The part of a contour inside a rectangle; winding numbers inside it are kept.
void clip_rect(std::span<const UserPoint> c, std::vector<UserPoint>& out, double x0, double y0, double x1, double y1) {
  std::vector<UserPoint> a(c.begin(), c.end()), b;
  auto cutx = [](double x) {
    return [x](UserPoint p, UserPoint q) { return UserPoint{x, p.y + (q.y - p.y) * (x - p.x) / (q.x - p.x)}; };
  };
  auto cuty = [](double y) {
    return [y](UserPoint p, UserPoint q) { return UserPoint{p.x + (q.x - p.x) * (y - p.y) / (q.y - p.y), y}; };
  };
  clip_side(a, b, [x0](UserPoint p) { return p.x - x0; }, cutx(x0));
  clip_side(b, a, [x1](UserPoint p) { return x1 - p.x; }, cutx(x1));
  clip_side(a, b, [y0](UserPoint p) { return p.y - y0; }, cuty(y0));
  clip_side(b, out, [y1](UserPoint p) { return y1 - p.y; }, cuty(y1));
}

void clip_box(std::span<const UserPoint> c, std::vector<UserPoint>& out) { clip_rect(c, out, box_lo, box_lo, box_hi, box_hi); }

std::uint32_t intern(Render& r, const Paint& p) {
  // Neighbouring shapes mostly share their paint; a short look back finds it.
  auto& ps = r.d.paints;
  const std::size_t n = ps.size();
  for (std::size_t k = 0; k < std::min<std::size_t>(n, 8); ++k) {
    if (ps[n - 1 - k] == p) return static_cast<std::uint32_t>(n - 1 - k);
  }
  ps.push_back(p);
  return static_cast<std::uint32_t>(n);
}

std::uint32_t intern_pel(Display& d, PelSize pel) {
  for (std::size_t k = d.pels.size(); k-- > 0 && k + 8 >= d.pels.size();)
    if (d.pels[k] == pel) return static_cast<std::uint32_t>(k);
  d.pels.push_back(pel);
  return static_cast<std::uint32_t>(d.pels.size() - 1);
}

std::uint32_t intern_texture(Display& d, const LineTexture& t) {
  for (std::size_t k = d.textures.size(); k-- > 0 && k + 8 >= d.textures.size();)
    if (d.textures[k] == t) return static_cast<std::uint32_t>(k);
  d.textures.push_back(t);
  return static_cast<std::uint32_t>(d.textures.size() - 1);
}

// The pel's sides on the grid, for where().
PelStep grid_step(const Render& r, PelSize pel) { return pel_step(pel, grid_x(r), grid_y(r)); }

// Where the page puts a vertex, its pel's moves measured on the grid: for the box, the
// price and the cuts.
UserPoint where(const Vertex& v, PelStep step) { return moved({v.x, v.y}, v.how, step); }

// Contours of one shape being appended.
struct Builder {
  Render& r;
  std::uint32_t paint;
  bool evenodd;
  std::uint32_t c0;
  std::uint64_t pixel;  // what a device pixel of this paint costs
  std::uint32_t points = 0;  // in the contours appended
  Builder(Render& rr, const Paint& p, bool eo)
      : r(rr), paint(intern(rr, p)), evenodd(eo), c0(static_cast<std::uint32_t>(rr.d.cend.size())),
        pixel(p.pattern == solid ? budget::solid_pixel : budget::pattern_pixel) {}
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // A contour of points that the painter snaps.
  void contour(std::span<const UserPoint> c) {
    if (c.empty() || r.stop != running) return;
    ++r.d.objects;
    if (!std::all_of(c.begin(), c.end(), inside)) {
      std::vector<UserPoint> clipped;
      clip_box(c, clipped);
      if (clipped.size() < 3) return budget::spend(r, budget::contour);
      return put(clipped);
    }
    put(c);
  }
  // A contour of vertices, which may be loose or move by the pel. One that the box cuts is
  // kept as the points the page puts, snapped.
  void contour(std::span<const Vertex> v, PelSize pel = {}) {
    if (v.empty() || r.stop != running) return;
    // Pels and hulls, nearly all of them, need no allocation.
    std::array<UserPoint, 16> few;
    std::vector<UserPoint> many;
    if (v.size() > few.size()) many.resize(v.size());
    const std::span<UserPoint> at = many.empty() ? std::span<UserPoint>{few.data(), v.size()} : std::span<UserPoint>{many};
    bool moves = false;
    const PelStep step = grid_step(r, pel);
    for (std::size_t i = 0; i < v.size(); ++i) {
      at[i] = where(v[i], step);
      moves = moves || (v[i].how & ~how::loose) != 0;
    }
    if (!std::all_of(at.begin(), at.end(), inside)) return contour(std::span<const UserPoint>{at});
    ++r.d.objects;
    budget::spend(r, cost(at));
    if (r.stop != running) return;
    for (const Vertex& p : v) {
      r.d.pts.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
      r.d.how.push_back(p.how);
    }
    r.d.cend.push_back(static_cast<std::uint32_t>(r.d.pts.size()));
    r.d.ref.push_back(moves ? Display::pel_ref | intern_pel(r.d, pel) : Display::no_ref);
    r.d.at.push_back(clock(r));
    count(v.size());
  }
  void put(std::span<const UserPoint> c) {
    budget::spend(r, cost(c));
    if (r.stop != running) return;
    store(c, 0);
  }
  void store(std::span<const UserPoint> c, std::uint8_t h) {
    for (const UserPoint& p : c) {
      r.d.pts.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
      r.d.how.push_back(h);
    }
    r.d.cend.push_back(static_cast<std::uint32_t>(r.d.pts.size()));
    r.d.ref.push_back(Display::no_ref);
    r.d.at.push_back(clock(r));
    count(c.size());
  }
  // An outline that the painter textures at its own pel, priced and counted as the pieces
  // the grid's pel pl makes of it; pts inside the box.
  void texture(std::span<const Vertex> v, const LineTexture& t, UserPoint pl) {
    if (v.empty() || r.stop != running) return;
    std::vector<UserPoint> at;
    for (const Vertex& p : v) at.push_back({p.x, p.y});
    std::size_t n = 0;
    texture_hulls(at, t, pl, [&](std::span<const UserPoint> h) {
      if (r.stop != running) return;
      ++r.d.objects;
      budget::spend(r, cost(h));
      n += h.size();
    });
    if (r.stop != running || n == 0) return;
    for (const Vertex& p : v) {
      r.d.pts.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
      r.d.how.push_back(p.how & how::loose);
    }
    r.d.cend.push_back(static_cast<std::uint32_t>(r.d.pts.size()));
    r.d.ref.push_back(Display::texture_ref | intern_texture(r.d, t));
    r.d.at.push_back(clock(r));
    count(n);
  }
  void count(std::size_t n) {
    points += static_cast<std::uint32_t>(n);
    r.d.points += n;
  }
  // A glyph's contours at the corner, kept as a reference to its outline with the corner
  // not snapped: each is priced and counted as if its points were kept. One that a bound or
  // the box would cut is kept as points, loose.
  void glyph(const std::shared_ptr<const Outline>& g, UserPoint o) {
    std::vector<UserPoint> c;
    auto contour_at = [&](std::size_t k) {
      c.clear();
      for (std::uint32_t i = k == 0 ? 0 : g->cend[k - 1]; i < g->cend[k]; ++i) c.push_back({o.x + g->pts[i].x, o.y + g->pts[i].y});
    };
    bool in_box = true;
    for (const Pt& p : g->pts) in_box = in_box && inside({o.x + p.x, o.y + p.y});
    std::size_t k = 0;
    for (; in_box && k < g->cend.size(); ++k) {
      if (r.stop != running) break;
      ++r.d.objects;
      contour_at(k);
      budget::spend(r, cost(c));
      if (r.stop != running) break;
    }
    if (in_box && k == g->cend.size()) {
      const auto [it, added] = r.d.outline_index.try_emplace(g.get(), static_cast<std::uint32_t>(r.d.outlines.size()));
      if (added) r.d.outlines.push_back(g);
      r.d.uses.push_back({it->second, static_cast<float>(o.x), static_cast<float>(o.y)});
      r.d.cend.push_back(static_cast<std::uint32_t>(r.d.pts.size()));
      r.d.ref.push_back(static_cast<std::uint32_t>(r.d.uses.size() - 1));
      r.d.at.push_back(clock(r));
      return count(g->pts.size());
    }
    if (!in_box) {
      for (std::size_t j = 0; j < g->cend.size(); ++j) {
        contour_at(j);
        contour(c);
      }
      return;
    }
    // Cut short by the budget: the contours paid for before it.
    for (std::size_t j = 0; j < k; ++j) {
      contour_at(j);
      store(c, how::loose);
    }
  }
  // A contour's work: its points, and the device pixels and rows it covers on the picture.
  std::uint64_t cost(std::span<const UserPoint> c) const {
    const double sx = xscale(r), sy = yscale(r);
    const double w = r.cells != 0 ? r.cells : r.opt.width, h = r.cells != 0 ? r.cells : r.opt.height;
    double x0 = c[0].x, x1 = x0, y0 = c[0].y, y1 = y0, a2 = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
      const UserPoint& p = c[i];
      const UserPoint& q = c[(i + 1) % c.size()];
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
      a2 += p.x * q.y - q.x * p.y;
    }
    const double bw = (x1 - x0) * sx, bh = (y1 - y0) * sy;
    const double cw = std::clamp(x1 * sx, 0.0, w) - std::clamp(x0 * sx, 0.0, w);
    const double ch = std::clamp(y1 * sy, 0.0, h) - std::clamp(y0 * sy, 0.0, h);
    // The area on the picture: the contour's, in the part of its box that is on it.
    const double box = bw * bh, on = cw * ch;
    const double area = box > 0 ? std::min(on, std::fabs(a2) / 2 * sx * sy * on / box) : 0;
    const std::uint64_t px = static_cast<std::uint64_t>(area) + 1;
    return budget::contour + budget::point * c.size() + budget::row * static_cast<std::uint64_t>(ch) +
           budget::times(px, pixel);
  }

  ~Builder() {
    auto& d = r.d;
    const auto c1 = static_cast<std::uint32_t>(d.cend.size());
    if (c1 == c0) return;
    // Non-zero shapes of one paint are a union whatever their order: one shape draws them.
    if (!d.shapes.empty()) {
      Shape& last = d.shapes.back();
      if (!last.clear && !last.evenodd && !evenodd && last.paint == paint && last.c1 == c0 &&
          last.points + points <= merge_points) {
        last.c1 = c1;
        last.points += points;
        return;
      }
    }
    d.shapes.push_back({c0, c1, paint, evenodd, false, points});
    budget::spend(r, tile(r, d.paints[paint]));
  }
  // The pattern tile that the painter makes for a fill of a new paint.
  static std::uint64_t tile(const Render& r, const Paint& p) {
    if (p.pattern >= vertical && p.pattern <= cross) {
      const bool v = p.pattern != horizontal, h = p.pattern != vertical;
      const int pw = pel_pixels(p.pw, xscale(r)), ph = pel_pixels(p.ph, yscale(r));
      const int w = v ? std::min(2 * pw, r.opt.width) : 1, ht = h ? std::min(2 * ph, r.opt.height) : 1;
      return budget::times(static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(ht), budget::tile_pixel);
    }
    if (p.pattern >= mask_a && p.bitmap >= 0 && static_cast<std::size_t>(p.bitmap) < r.d.bitmaps.size())
      return budget::times(r.d.bitmaps[static_cast<std::size_t>(p.bitmap)].bits.size(), budget::tile_cell);
    return 0;
  }
};

// A pel as a shape's moves take it: its sides' sizes, and which way each goes.
struct PelMoves {
  PelSize size;
  std::uint8_t lo_x, hi_x, lo_y, hi_y;  // the moves of the left, right, bottom and top sides
};
PelMoves pel_moves(std::int32_t pw, std::int32_t ph) {
  const auto mag = [](std::int32_t v) { return v < 0 ? (v == INT32_MIN ? INT32_MAX : -v) : v; };
  PelMoves m{{mag(pw), mag(ph)}, 0, how::east, 0, how::north};
  if (pw < 0) {
    m.lo_x = how::west;
    m.hi_x = 0;
  }
  if (ph < 0) {
    m.lo_y = how::south;
    m.hi_y = 0;
  }
  return m;
}

// The pel rectangle at p, its corners counter-clockwise from the lower left.
std::array<Vertex, 4> rect(const Vertex& p, const PelMoves& m) {
  auto at = [&](std::uint8_t mx, std::uint8_t my) { return Vertex{p.x, p.y, static_cast<std::uint8_t>(p.how | mx | my)}; };
  return {{at(m.lo_x, m.lo_y), at(m.hi_x, m.lo_y), at(m.hi_x, m.hi_y), at(m.lo_x, m.hi_y)}};
}

double cross(UserPoint o, UserPoint a, UserPoint b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The convex hull of the pel at a and at b: the pel swept from a to b, counter-clockwise,
// six corners of the two rectangles, or four when the sweep is along an axis. Which corners
// follows from the signs of the move alone, which snapping keeps or makes 0; the hull's
// corners are the same wherever the painter snaps them.
void hull(Builder& b, const Vertex& p, const Vertex& q, const PelMoves& m) {
  const auto ra = rect(p, m), rb = rect(q, m);
  const double dx = q.x - p.x, dy = q.y - p.y;
  if (dx == 0 && dy == 0) return b.contour(ra, m.size);
  enum { ll, lr, ur, ul };
  std::array<Vertex, 6> v;
  std::size_t n = 4;
  if (dx == 0) {
    v = dy > 0 ? std::array<Vertex, 6>{ra[ll], ra[lr], rb[ur], rb[ul]} : std::array<Vertex, 6>{rb[ll], rb[lr], ra[ur], ra[ul]};
  } else if (dy == 0) {
    v = dx > 0 ? std::array<Vertex, 6>{ra[ll], rb[lr], rb[ur], ra[ul]} : std::array<Vertex, 6>{rb[ll], ra[lr], ra[ur], rb[ul]};
  } else {
    n = 6;
    if (dx > 0 && dy > 0) v = {ra[ll], ra[lr], rb[lr], rb[ur], rb[ul], ra[ul]};
    if (dx < 0 && dy > 0) v = {ra[ll], ra[lr], ra[ur], rb[ur], rb[ul], rb[ll]};
    if (dx < 0 && dy < 0) v = {rb[ll], rb[lr], ra[lr], ra[ur], ra[ul], rb[ul]};
    if (dx > 0 && dy < 0) v = {rb[ll], rb[lr], rb[ur], ra[ur], ra[ul], ra[ll]};
  }
  b.contour(std::span<const Vertex>{v.data(), n}, m.size);
}

Paint plain(const Ink& ink) {
  Paint p;
  p.fg = ink;
  return p;
}

Paint fill_paint(const Render& r) {
  const Graphics& g = r.g;
  Paint p = plain(drawing_ink(r));
  int pat = g.pattern & 7;
  if (pat >= mask_a) {
    // A mask not (yet) defined fills solid.
    const int m = g.masks[static_cast<std::size_t>(pat - mask_a)];
    if (m < 0) return p;
    p.bitmap = m;
    p.mw = static_cast<float>(g.mw) / naplps::unit;
    p.mh = static_cast<float>(g.mh) / naplps::unit;
  }
  p.pattern = static_cast<std::uint8_t>(pat);
  if (pat == solid) return p;
  p.pw = g.pw;
  p.ph = g.ph;
  if (g.mode == 2) p.bg = Ink{static_cast<std::int8_t>(g.bg), {}};
  return p;
}

// Hands each piece of an outline to piece(on, a, b): a run of pels from a to b that the line
// texture turns on or off. Solid parts come as whole segments.
// A point between two of an outline, as loose as they are.
Vertex between(const Vertex& a, const Vertex& b, double x, double y) {
  return {x, y, static_cast<std::uint8_t>((a.how | b.how) & how::loose)};
}
UserPoint between(const UserPoint&, const UserPoint&, double x, double y) { return {x, y}; }

template <class P, class F>
void walk(std::span<const P> pts, bool closed, UserPoint pl, int linetex, std::int32_t pel_w, std::int32_t pel_h, F piece) {
  const Dash& dash = dashes[static_cast<std::size_t>(linetex & 3)];
  int period = 0;
  for (int i = 0; i < dash.n; ++i) period += dash.len[static_cast<std::size_t>(i)];
  const std::size_t nseg = pts.size() < 2 ? 0 : closed ? pts.size() : pts.size() - 1;
  double u = 0;  // pels walked since the start of the outline
  for (std::size_t i = 0; i < nseg; ++i) {
    const P a = pts[i], b = pts[(i + 1) % pts.size()];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    if (len == 0) continue;
    // A pel side of 0 has no length to count along its axis.
    const bool whole = dash.n == 0 || (pel_w == 0 && dx != 0) || (pel_h == 0 && dy != 0);
    if (whole) {
      piece(true, a, b);
      continue;
    }
    const double step = std::fabs(pl.x * dx / len) + std::fabs(pl.y * dy / len);
    const double n = len / step;  // pels along the segment
    // Only the part inside the box is walked (Liang-Barsky); the phase runs on outside it.
    double t0 = 0, t1 = 1;
    auto limit = [&](double p, double q) {
      if (p == 0) return q >= 0;
      const double t = q / p;
      if (p < 0) t0 = std::max(t0, t);
      else t1 = std::min(t1, t);
      return t0 <= t1;
    };
    if (!(limit(-dx, a.x - box_lo) && limit(dx, box_hi - a.x) && limit(-dy, a.y - box_lo) &&
          limit(dy, box_hi - a.y))) {
      u += n;
      continue;
    }
    auto pos = [&](double t) { return between(a, b, a.x + dx * t / n, a.y + dy * t / n); };
    double cur = t0 * n;
    const double end = t1 * n;
    while (cur < end) {
      // The element of the period at u + cur, and where it ends.
      // A position a hair before an element's end counts as the next element's start.
      double ph = std::fmod(u + cur, period);
      int e = 0;
      double edge = dash.len[0];
      while (ph >= edge - 1e-9) {
        if (e + 1 == dash.n) {
          ph -= period;
          e = 0;
          edge = dash.len[0];
          break;
        }
        edge += dash.len[static_cast<std::size_t>(++e)];
      }
      const double stop = std::min(end, cur + (edge - ph));
      // The pel placed from cur to stop - 1 covers [cur, stop).
      piece(e % 2 == 0, pos(cur), pos(std::max(cur, stop - 1)));
      cur = stop;
    }
    u += n;
  }
}

// The pel swept from p to q where they lie, its corners counter-clockwise into out; returns
// how many.
std::size_t hull_at(UserPoint p, UserPoint q, UserPoint pl, std::array<UserPoint, 16>& out) {
  auto rect_at = [&](UserPoint c) {
    const double x0 = c.x + std::min(0.0, pl.x), x1 = c.x + std::max(0.0, pl.x);
    const double y0 = c.y + std::min(0.0, pl.y), y1 = c.y + std::max(0.0, pl.y);
    return std::array<UserPoint, 4>{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
  };
  const auto ra = rect_at(p), rb = rect_at(q);
  if (p.x == q.x && p.y == q.y) {
    std::copy(ra.begin(), ra.end(), out.begin());
    return 4;
  }
  std::array<UserPoint, 8> v{ra[0], ra[1], ra[2], ra[3], rb[0], rb[1], rb[2], rb[3]};
  std::sort(v.begin(), v.end(), [](UserPoint s, UserPoint t) { return s.x < t.x || (s.x == t.x && s.y < t.y); });
  std::size_t k = 0;
  for (const UserPoint& s : v) {
    while (k >= 2 && cross(out[k - 2], out[k - 1], s) <= 0) --k;
    out[k++] = s;
  }
  for (std::size_t i = v.size() - 1, lo = k + 1; i-- > 0;) {
    while (k >= lo && cross(out[k - 2], out[k - 1], v[i]) <= 0) --k;
    out[k++] = v[i];
  }
  return k - 1;
}

}  // namespace

void texture_hulls(std::span<const UserPoint> pts, const LineTexture& t, UserPoint pl,
                   const std::function<void(std::span<const UserPoint>)>& fn) {
  std::array<UserPoint, 16> h;
  walk(pts, t.closed, pl, t.texture, t.pw, t.ph, [&](bool on, UserPoint a, UserPoint b) {
    if (on == t.on) fn(std::span<const UserPoint>{h.data(), hull_at(a, b, pl, h)});
  });
}

UserPoint pel(const Render& r, std::int32_t pw, std::int32_t ph) {
  return {(pw < 0 ? -1 : 1) * pel_pixels(pw, grid_x(r)) / grid_x(r), (ph < 0 ? -1 : 1) * pel_pixels(ph, grid_y(r)) / grid_y(r)};
}

Ink drawing_ink(const Render& r) { return r.g.ink; }

Ink black_or_background(const Render& r) {
  return Ink{static_cast<std::int8_t>(r.g.mode == 2 ? r.g.bg : 0), {}};
}

void point(Render& r, UserPoint p, std::int32_t pw, std::int32_t ph) {
  Builder b(r, plain(drawing_ink(r)), false);
  const PelMoves m = pel_moves(pw, ph);
  b.contour(rect(vertex(p), m), m.size);
}

void outline(Render& r, std::span<const Vertex> pts, bool closed, bool curve) {
  if (pts.empty()) return;
  const UserPoint pl = pel(r, r.g.pw, r.g.ph);
  const PelMoves pm = pel_moves(r.g.pw, r.g.ph);
  const int tex = r.g.linetex & 3;
  if (tex != 0) {
    // The painter counts the texture's pels at its own; an outline that the box cuts is
    // its pieces on the grid, cut.
    const bool in_box = std::all_of(pts.begin(), pts.end(), [](const Vertex& v) {
      return v.x >= box_lo + 1 && v.x <= box_hi - 1 && v.y >= box_lo + 1 && v.y <= box_hi - 1;
    });
    std::vector<UserPoint> at;
    for (const Vertex& v : pts) at.push_back({v.x, v.y});
    auto texture = [&](Builder& b, bool on) {
      const LineTexture t{r.g.pw, r.g.ph, static_cast<std::uint8_t>(tex), on, closed};
      if (in_box) return b.texture(pts, t, pl);
      texture_hulls(at, t, pl, [&](std::span<const UserPoint> h) { b.contour(h); });
    };
    if (r.g.mode == 2) {
      // Gaps first, so that the dashes and the vertices lie over their ends.
      Builder gaps(r, plain(black_or_background(r)), false);
      texture(gaps, false);
    }
    Builder b(r, plain(drawing_ink(r)), false);
    texture(b, true);
    if (pts.size() == 1) return b.contour(rect(pts[0], pm), pm.size);
    // Ends and vertices are drawn whatever the texture.
    if (curve) {
      if (!closed) {
        b.contour(rect(pts.front(), pm), pm.size);
        b.contour(rect(pts.back(), pm), pm.size);
      }
      return;
    }
    for (const Vertex& p : pts) b.contour(rect(p, pm), pm.size);
    return;
  }
  Builder b(r, plain(drawing_ink(r)), false);
  walk(pts, closed, pl, 0, r.g.pw, r.g.ph, [&](bool, const Vertex& a, const Vertex& q) { hull(b, a, q, pm); });
  if (pts.size() == 1) b.contour(rect(pts[0], pm), pm.size);
}

void area(Render& r, std::span<const Vertex> poly, bool chord, bool convex) {
  if (poly.empty()) return;
  const PelMoves pm = pel_moves(r.g.pw, r.g.ph);
  const Paint fp = fill_paint(r);
  // A mask painted through keeps its pattern: a new definition takes a new bitmap.
  if (fp.bitmap >= 0 && static_cast<std::size_t>(fp.bitmap) < r.d.bitmaps.size())
    r.d.bitmaps[static_cast<std::size_t>(fp.bitmap)].used = true;
  const std::size_t n = poly.size();
  auto edges = [&](Builder& b, bool skip_chord) {
    if (n == 1) return b.contour(rect(poly[0], pm), pm.size);
    const std::size_t m = n == 2 ? 1 : skip_chord ? n - 1 : n;
    for (std::size_t i = 0; i < m; ++i) hull(b, poly[i], poly[(i + 1) % n], pm);
  };
  if (convex) {
    // Interior and boundary in one non-zero shape: the interior counter-clockwise like the hulls.
    Builder b(r, fp, false);
    if (n >= 3) {
      double a2 = 0;
      for (std::size_t i = 0; i < n; ++i) a2 += poly[i].x * poly[(i + 1) % n].y - poly[(i + 1) % n].x * poly[i].y;
      if (a2 >= 0) {
        b.contour(poly);
      } else {
        std::vector<Vertex> rev(poly.rbegin(), poly.rend());
        b.contour(rev);
      }
    }
    edges(b, false);
  } else {
    {
      Builder in(r, fp, true);
      if (n >= 3) in.contour(poly);
    }
    Builder b(r, fp, false);
    edges(b, false);
  }
  if (r.g.highlight) {
    Builder h(r, plain(black_or_background(r)), false);
    edges(h, chord);
  }
}

void fill_quad(Render& r, const std::array<UserPoint, 4>& q, const Paint& p) {
  fill_quad(r, {{vertex(q[0]), vertex(q[1]), vertex(q[2]), vertex(q[3])}}, PelSize{}, p);
}

void fill_quad(Render& r, const std::array<Vertex, 4>& q, PelSize pel, const Paint& p) {
  // Counter-clockwise, as every other non-zero contour, so that shapes of one paint unite.
  std::array<UserPoint, 4> at;
  const PelStep step = grid_step(r, pel);
  for (std::size_t i = 0; i < 4; ++i) at[i] = where(q[i], step);
  double a2 = 0;
  for (std::size_t i = 0; i < 4; ++i) a2 += at[i].x * at[(i + 1) % 4].y - at[(i + 1) % 4].x * at[i].y;
  Builder b(r, p, false);
  if (a2 >= 0) return b.contour(q, pel);
  const std::array<Vertex, 4> rev{q[3], q[2], q[1], q[0]};
  b.contour(rev, pel);
}

void fill_outline(Render& r, const std::shared_ptr<const Outline>& g, UserPoint o, const Ink& ink) {
  if (g->cend.empty()) return;
  Builder b(r, plain(ink), false);
  b.glyph(g, o);
}

void knock_out(Render& r, const std::array<UserPoint, 4>& q, const std::shared_ptr<const Outline>& g, UserPoint o,
               const Ink& ink) {
  // Even-odd: inside the glyph's ink the rectangle and the glyph cancel, its counters fill.
  Builder b(r, plain(ink), true);
  b.contour(q);
  if (!g->cend.empty()) b.glyph(g, o);
}

void scroll(Render& r, UserPoint lo, UserPoint hi, UserPoint shift, const Ink& ink) {
  Display& d = r.d;
  if (!(lo.x < hi.x && lo.y < hi.y)) return;
  rewriting(r);
  // Outside the field: four strips of the box that do not overlap.
  const std::array<std::array<double, 4>, 4> outside{{{box_lo, box_lo, lo.x, box_hi},
                                                      {hi.x, box_lo, box_hi, box_hi},
                                                      {lo.x, box_lo, hi.x, lo.y},
                                                      {lo.x, hi.y, hi.x, box_hi}}};
  const std::array<UserPoint, 4> whole{{{box_lo, box_lo}, {box_hi, box_lo}, {box_hi, box_hi}, {box_lo, box_hi}}};
  Display out;
  out.paints = std::move(d.paints);
  out.bitmaps = std::move(d.bitmaps);
  out.map = d.map;
  out.objects = d.objects;
  out.cost = d.cost;
  out.events = std::move(d.events);
  out.cleared = d.cleared;
  out.outlines = std::move(d.outlines);
  out.outline_index = std::move(d.outline_index);
  std::vector<UserPoint> c, part, moved;
  // The pieces of a contour keep the time it was drawn.
  std::uint32_t when = 0, shape_points = 0;
  auto end_contour = [&](std::uint32_t ref, std::size_t n) {
    out.cend.push_back(static_cast<std::uint32_t>(out.pts.size()));
    out.ref.push_back(ref);
    out.at.push_back(when);
    out.points += n;
    shape_points += static_cast<std::uint32_t>(n);
  };
  auto put = [&](std::span<const UserPoint> v, std::uint8_t h) {
    if (v.size() < 3) return;
    for (const UserPoint& p : v) {
      out.pts.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
      out.how.push_back(h);
    }
    end_contour(Display::no_ref, v.size());
  };
  // Whether a box outside the field stays, one inside it before and after the move moves
  // whole, and any other is cut.
  enum Fate { stays, moves, cut };
  auto fate = [&](double x0, double y0, double x1, double y1) {
    if (x1 <= lo.x || x0 >= hi.x || y1 <= lo.y || y0 >= hi.y) return stays;
    const bool within = x0 >= lo.x && x1 <= hi.x && y0 >= lo.y && y1 <= hi.y;
    if (within && x0 + shift.x >= lo.x && x1 + shift.x <= hi.x && y0 + shift.y >= lo.y && y1 + shift.y <= hi.y)
      return moves;
    return cut;
  };
  // A contour cut at the field's edges: outside it stays, inside it moves and is cut to the
  // field again; its pieces are points placed as h says.
  auto cut_contour = [&](std::span<const UserPoint> v, std::uint8_t h) {
    for (const auto& o : outside) {
      clip_rect(v, part, o[0], o[1], o[2], o[3]);
      put(part, h);
    }
    clip_rect(v, part, lo.x, lo.y, hi.x, hi.y);
    moved.clear();
    for (const UserPoint& p : part) moved.push_back({p.x + shift.x, p.y + shift.y});
    clip_rect(moved, part, lo.x, lo.y, hi.x, hi.y);
    put(part, h);
  };
  struct Box {
    double x0 = box_hi, y0 = box_hi, x1 = box_lo, y1 = box_lo;
    void add(UserPoint p) {
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    }
  };
  // A shape keeps its place in the painter's order; what moves whole keeps its form: a
  // glyph stays a glyph, a contour keeps how its points are placed.
  for (const Shape& s : d.shapes) {
    const auto c0 = static_cast<std::uint32_t>(out.cend.size());
    shape_points = 0;
    if (s.clear) {
      when = d.cleared;
      cut_contour(whole, 0);
    } else {
      for (std::uint32_t k = s.c0; k < s.c1; ++k) {
        when = d.at[k];
        const std::uint32_t ref = d.ref[k];
        if (Display::is_glyph(ref)) {
          GlyphUse u = d.uses[ref];
          const Outline& o = *out.outlines[u.outline];
          Box b;
          for (const Pt& p : o.pts) b.add({u.x + p.x, u.y + p.y});
          const Fate f = fate(b.x0, b.y0, b.x1, b.y1);
          if (f != cut) {
            if (f == moves) {
              u.x = static_cast<float>(u.x + shift.x);
              u.y = static_cast<float>(u.y + shift.y);
            }
            out.uses.push_back(u);
            end_contour(static_cast<std::uint32_t>(out.uses.size() - 1), o.pts.size());
            continue;
          }
          // Cut, a glyph is the points it stands for, placed as they are.
          std::uint32_t first = 0;
          for (const std::uint32_t e : o.cend) {
            c.clear();
            for (std::uint32_t i = first; i < e; ++i) c.push_back({u.x + o.pts[i].x, u.y + o.pts[i].y});
            cut_contour(c, how::loose);
            first = e;
          }
          continue;
        }
        for_contours(d, k, [&](const ContourView& v) {
          c.clear();
          Box b;
          if (v.texture != nullptr) {
            // Its pieces on the grid: where it lies, what it counts, what a cut keeps.
            for (std::size_t i = 0; i < v.pts.size(); ++i) c.push_back({v.pts[i].x, v.pts[i].y});
            std::vector<std::vector<UserPoint>> pieces;
            std::size_t n = 0;
            texture_hulls(c, *v.texture, pel(r, v.texture->pw, v.texture->ph), [&](std::span<const UserPoint> h) {
              pieces.emplace_back(h.begin(), h.end());
              n += h.size();
              for (const UserPoint& p : h) b.add(p);
            });
            const Fate f = fate(b.x0, b.y0, b.x1, b.y1);
            if (f == cut) {
              for (const auto& h : pieces) cut_contour(h, 0);
              return;
            }
            const double dx = f == moves ? shift.x : 0, dy = f == moves ? shift.y : 0;
            for (std::size_t i = 0; i < v.pts.size(); ++i) {
              out.pts.push_back({static_cast<float>(v.pts[i].x + dx), static_cast<float>(v.pts[i].y + dy)});
              out.how.push_back(v.how[i]);
            }
            return end_contour(ref, n);
          }
          const PelStep step = grid_step(r, v.pel);
          for (std::size_t i = 0; i < v.pts.size(); ++i) {
            c.push_back(placed(v, i, grid_x(r), grid_y(r), step, false));
            b.add(c.back());
          }
          const Fate f = fate(b.x0, b.y0, b.x1, b.y1);
          if (f == cut) return cut_contour(c, 0);
          const double dx = f == moves ? shift.x : 0, dy = f == moves ? shift.y : 0;
          for (std::size_t i = 0; i < v.pts.size(); ++i) {
            out.pts.push_back({static_cast<float>(v.pts[i].x + dx), static_cast<float>(v.pts[i].y + dy)});
            out.how.push_back(v.how[i]);
          }
          end_contour(ref, v.pts.size());
        });
      }
    }
    const auto c1 = static_cast<std::uint32_t>(out.cend.size());
    if (c1 != c0) out.shapes.push_back({c0, c1, s.paint, s.evenodd, false, shape_points});
  }
  out.pels = std::move(d.pels);
  out.textures = std::move(d.textures);
  // The work of a scroll is that of cutting and moving what is there; the cuts add points.
  const std::size_t before = d.points;
  d = std::move(out);
  budget::spend(r, budget::times(d.points, budget::moved));
  if (d.points > before) budget::spend(r, budget::times(d.points - before, budget::point));
  // The strip that comes in.
  UserPoint a = lo, b = hi;
  if (shift.y > 0) b.y = std::min(hi.y, lo.y + shift.y);
  if (shift.y < 0) a.y = std::max(lo.y, hi.y + shift.y);
  if (shift.x > 0) b.x = std::min(hi.x, lo.x + shift.x);
  if (shift.x < 0) a.x = std::max(lo.x, hi.x + shift.x);
  fill_quad(r, {{{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}}}, plain(ink));
}

void clear(Render& r, const Ink& ink) {
  rewriting(r);
  Display& d = r.d;
  d.pts.clear();
  d.how.clear();
  d.cend.clear();
  d.ref.clear();
  d.pels.clear();
  d.textures.clear();
  d.uses.clear();
  d.outlines.clear();
  d.outline_index.clear();
  d.points = 0;
  d.at.clear();
  d.shapes.clear();
  d.paints.clear();
  // Nothing paints through a bitmap any more; a pattern's clear leaves the page's shapes.
  if (r.cells == 0) {
    for (Bitmap& b : d.bitmaps) b.used = false;
    d.events.push_back({clock(r), Event::cleared, 0, 0, {}, {}});
  }
  d.cleared = clock(r);
  d.shapes.push_back({0, 0, intern(r, plain(ink)), false, true, 0});
}

void arc_points(std::vector<Vertex>& pts, UserPoint c, double rad, double a0, double sweep, UserPoint e) {
  const double dt = rad > tolerance ? 2 * std::acos(1 - tolerance / rad) : 1.0;
  const double want = std::ceil(std::fabs(sweep) / std::max(dt, 1e-6));
  const int n = static_cast<int>(std::clamp(want, 1.0, 1024.0));
  for (int i = 1; i < n; ++i) {
    const double a = a0 + sweep * i / n;
    pts.push_back({c.x + rad * std::cos(a), c.y + rad * std::sin(a), how::loose});
  }
  pts.push_back(vertex(e));
}

void bezier_points(std::vector<Vertex>& pts, UserPoint a, UserPoint b, UserPoint c, UserPoint d) {
  const double l1 = std::hypot(a.x - 2 * b.x + c.x, a.y - 2 * b.y + c.y);
  const double l2 = std::hypot(b.x - 2 * c.x + d.x, b.y - 2 * c.y + d.y);
  const double want = std::ceil(std::sqrt(0.75 * std::max(l1, l2) / tolerance));
  const int n = static_cast<int>(std::clamp(want, 1.0, 256.0));
  for (int i = 1; i < n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1 - t;
    pts.push_back({u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
                   u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y, how::loose});
  }
  pts.push_back(vertex(d));
}

}  // namespace plrender
