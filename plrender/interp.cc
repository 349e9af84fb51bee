// The interpreter: the stream decoder's consumer, which executes a page into the display list.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "plrender/budget.h"
#include "plrender/paint.h"
#include "plrender/play.h"
#include "plrender/shape.h"
#include "plrender/text.h"

namespace plrender {
namespace {

namespace nc = naplps;

constexpr std::int32_t unit = nc::unit;
constexpr Ink white{Ink::ink_direct, {255, 255, 255}};
constexpr Ink black{Ink::ink_direct, {0, 0, 0}};
constexpr Ink entry(int e) { return Ink{static_cast<std::int8_t>(e & 15), {}}; }

// C1 indexes of the definitions.
constexpr int def_macro = 0, def_pmacro = 1, def_tmacro = 2, def_drcs = nc::c1_drcs, def_texture = 4;

// A point of the unit screen in fixed point, 13 fraction bits, wide enough for sums.
struct UnitPoint {
  std::int64_t x, y;
};
UnitPoint operator+(UnitPoint a, UnitPoint b) { return {a.x + b.x, a.y + b.y}; }
bool operator==(UnitPoint a, UnitPoint b) { return a.x == b.x && a.y == b.y; }

// One PDI as the drawing reads it (naplps/layout.h), with the operand lengths and the
// dimension its values are read in.
struct Pdi {
  const nc::PdiItem& it;
  int mvl, dim;
  bool has_param(std::size_t i) const { return i < it.params.size(); }
  // Parameter byte i, 0 when it did not come.
  int param(std::size_t i) const { return has_param(i) ? it.params[i] : 0; }
  std::size_t size() const { return it.size(); }
  std::span<const std::uint8_t> raw(std::size_t i) const { return it[i].bytes; }
  UnitPoint point(std::size_t i) const {
    const nc::Pair p = nc::unpack_point(raw(i), dim);
    return {p.x, p.y};
  }
  Rgb colour(std::size_t i) const;
  std::int32_t address(std::size_t i) const { return nc::unpack_addr(raw(i)); }
};

UserPoint pos(const Render&, UnitPoint q) { return unsnapped(q.x, q.y); }
UnitPoint here(const Render& r) { return {r.g.px, r.g.py}; }
void moveto(Render& r, UnitPoint q) {
  r.g.px = q.x;
  r.g.py = q.y;
}

// The smallest step of a coordinate at the present operand length.
std::int64_t min_step(const Pdi& o) {
  const int bits = (o.dim != 0 ? 2 : 3) * (o.mvl + 1);
  return std::int64_t{1} << std::max(0, 14 - bits);
}

// Text.

void text_reset(Render& r) {
  r.t = Text{};
  r.g.fx = r.g.fy = 0;
  r.g.fw = r.g.fh = unit;
}

void texture_reset(Render& r) {
  r.g.pattern = solid;
  r.g.highlight = false;
  r.g.linetex = 0;
  r.g.mw = unit / 40;
  r.g.mh = unit * 5 / 128;
}

// Colour.

Rgb rgb(std::span<const std::uint8_t> raw, int mvl) {
  // The first component on the wire is green, then red, then blue.
  const auto t = nc::unpack_triple(raw);
  return {component(t[1], mvl), component(t[0], mvl), component(t[2], mvl)};
}
Rgb Pdi::colour(std::size_t i) const { return rgb(raw(i), mvl); }

// An entry of the colour map changes, at the page's clock.
void recolour(Render& r, int e, Rgb c) {
  Rgb& now = r.d.map[static_cast<std::size_t>(e & 15)];
  if (now == c) return;
  r.d.events.push_back({clock(r), Event::colour, static_cast<std::uint8_t>(e & 15), 0, now, c});
  now = c;
}

void reset_map(Render& r) {
  for (std::size_t e = 0; e < default_map.size(); ++e) recolour(r, static_cast<int>(e), default_map[e]);
}

void setentry(Render& r, int e, Rgb c) {
  // Writes to entry 0 would turn every nominal black into the colour.
  if (e == 0 && !r.opt.entry0) return;
  recolour(r, e, c);
}

Rgb resolve(const Render& r, const Ink& ink) {
  return ink.entry >= 0 ? r.d.map[static_cast<std::size_t>(ink.entry)] : ink.rgb;
}

// Shapes.

// An arc from s through m to e; without e, or with e at s, the circle of diameter s-m.
void arc(Render& r, UnitPoint s, UnitPoint m, std::optional<UnitPoint> e, bool filled) {
  const UserPoint ps = pos(r, s), pm = pos(r, m);
  std::vector<Vertex> pts{vertex(ps)};
  if (!e || *e == s) {
    const UserPoint c{(ps.x + pm.x) / 2, (ps.y + pm.y) / 2};
    const double rad = std::hypot(ps.x - c.x, ps.y - c.y);
    if (rad > 0) {
      // Through the page's two points, which the painter snaps as it does every other.
      const double a0 = std::atan2(ps.y - c.y, ps.x - c.x);
      arc_points(pts, c, rad, a0, std::numbers::pi, pm);
      arc_points(pts, c, rad, a0 + std::numbers::pi, std::numbers::pi, ps);
      pts.pop_back();
    }
    return filled ? area(r, pts, false, true) : outline(r, pts, rad > 0, true);
  }
  const UserPoint pe = pos(r, *e);
  const double bx = pm.x - ps.x, by = pm.y - ps.y, cx = pe.x - ps.x, cy = pe.y - ps.y;
  const double d = 2 * (bx * cy - by * cx);
  const bool collinear = static_cast<double>(m.x - s.x) * static_cast<double>(e->y - s.y) ==
                         static_cast<double>(m.y - s.y) * static_cast<double>(e->x - s.x);
  if (collinear || d == 0) {
    pts.push_back(vertex(pe));
    return filled ? area(r, pts, false, true) : outline(r, pts, false, false);
  }
  const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  const double ux = (cy * b2 - by * c2) / d, uy = (bx * c2 - cx * b2) / d;
  const UserPoint c{ps.x + ux, ps.y + uy};
  const double rad = std::hypot(ux, uy);
  constexpr double turn = 2 * std::numbers::pi;
  auto angle = [&](UserPoint p) { return std::atan2(p.y - c.y, p.x - c.x); };
  const double a0 = angle(ps);
  auto ccw = [&](double a) {
    const double v = std::fmod(a - a0, turn);
    return v < 0 ? v + turn : v;
  };
  double sweep = ccw(angle(pe)), to_m = ccw(angle(pm));
  // The way round that passes the intermediate point, which is a vertex of it as the ends are.
  if (to_m > sweep) {
    sweep -= turn;
    to_m -= turn;
  }
  arc_points(pts, c, rad, a0, to_m, pm);
  arc_points(pts, c, rad, a0 + to_m, sweep - to_m, pe);
  return filled ? area(r, pts, true, true) : outline(r, pts, false, true);
}

// A smooth curve through all points: a cardinal spline of tension 0 as cubic Bezier pieces.
void spline(Render& r, std::span<const UnitPoint> qs, bool filled) {
  std::vector<UserPoint> k;
  for (const UnitPoint& q : qs) k.push_back(pos(r, q));
  const std::size_t n = k.size();
  std::vector<Vertex> pts{vertex(k[0])};
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const UserPoint a = k[i], d = k[i + 1];
    const UserPoint before = k[i == 0 ? 0 : i - 1], after = k[std::min(i + 2, n - 1)];
    const UserPoint b{a.x + (d.x - before.x) / 6, a.y + (d.y - before.y) / 6};
    const UserPoint c{d.x - (after.x - a.x) / 6, d.y - (after.y - a.y) / 6};
    bezier_points(pts, a, b, c, d);
  }
  return filled ? area(r, pts, true, false) : outline(r, pts, false, true);
}

void rectangle(Render& r, UnitPoint o, UnitPoint size, bool filled) {
  const UserPoint a = pos(r, o), b = pos(r, o + size);
  const std::array<Vertex, 4> pts{{{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}}};
  return filled ? area(r, pts, false, true) : outline(r, pts, true, false);
}

void polygon(Render& r, std::span<const UnitPoint> qs, bool filled) {
  std::vector<Vertex> pts;
  for (const UnitPoint& q : qs) pts.push_back(vertex(pos(r, q)));
  return filled ? area(r, pts, false, false) : outline(r, pts, true, false);
}

// Slide shows: the screen as it stands is one of the pictures (a pattern's interpreter has
// no screens).
void cut(Render& r) {
  if (r.opt.screen != nullptr) r.opt.screen(r, r.opt.screen_ctx);
}

// PDI handlers, one per opcode.

using Handler = void (*)(Render&, const Pdi&);

void reset(Render& r, const Pdi& o) {
  const auto f1 = nc::reset_fields1(o.param(0));  // clear, colour, domain
  const auto f2 = nc::reset_fields2(o.param(1));  // bits 5..0
  Graphics& g = r.g;
  if (f1[2] != 0) g.pw = g.ph = 0;  // the operand lengths the decoder has reset
  switch (f1[1]) {
    case 1:
      g.mode = 0;
      reset_map(r);
      g.ink = white;
      break;
    case 2:
      reset_map(r);
      if (g.mode != 0) break;
      [[fallthrough]];  // from mode 0 as for 3
    case 3:
      g.mode = 1;
      reset_map(r);
      g.ink = entry(7);
      g.bg = 0;
      break;
    default: break;
  }
  // The border is not drawn: only the display part of each clearing counts.
  switch (f1[0]) {
    case 1:
    case 7:
      cut(r);
      clear(r, entry(0));
      break;
    case 2:
    case 5:
    case 6:
      cut(r);
      clear(r, drawing_ink(r));
      break;
    default: break;
  }
  if (f2[5] != 0) {
    text_reset(r);
    home(r);
  }
  if (f2[4] != 0) r.d.events.push_back({clock(r), Event::unblink, 0, 0, {}, {}});
  if (f2[2] != 0) texture_reset(r);
  if (f2[1] != 0) {
    // A running macro keeps its bytes until the page ends.
    for (auto& m : r.defs.macros) {
      if (!m.empty()) r.defs.retired.push_back(std::move(m));
      m.clear();
    }
  }
  if (f2[0] != 0) r.defs.drcs.fill(-1);
}

void domain(Render& r, const Pdi& o) {
  // The decoder has taken the lengths and the dimension; the pel is read with them.
  if (o.size() == 0) return;
  const UnitPoint p = o.point(0);
  r.g.pw = static_cast<std::int32_t>(p.x);
  r.g.ph = static_cast<std::int32_t>(p.y);
}

void text(Render& r, const Pdi& o) {
  Text& t = r.t;
  if (o.has_param(0)) {
    const auto f = nc::text_fields(o.param(0));
    t.spacing = f[0];
    t.path = f[1];
    t.rotation = f[2];
  }
  if (o.has_param(1)) {
    const auto f = nc::text_fields(o.param(1));
    t.cursor = f[0];
    t.coupling = f[1];
    t.rows = f[2];
  }
  if (o.size() > 0) {
    const UnitPoint s = o.point(0);
    t.cw = static_cast<std::int32_t>(s.x);
    t.ch = static_cast<std::int32_t>(s.y);
  }
}

void texture(Render& r, const Pdi& o) {
  if (!o.has_param(0)) return;
  const auto f = nc::texture_fields(o.param(0));
  r.g.pattern = f[0];
  r.g.highlight = f[1] != 0;
  r.g.linetex = f[2];
  if (o.size() > 0) {
    const UnitPoint s = o.point(0);
    r.g.mw = static_cast<std::int32_t>(s.x);
    r.g.mh = static_cast<std::int32_t>(s.y);
  }
}

template <bool rel>
UnitPoint step(UnitPoint from, UnitPoint operand) {
  return rel ? from + operand : operand;
}

template <bool rel>
void pset(Render& r, const Pdi& o) {
  UnitPoint p = here(r);
  for (std::size_t i = 0; i < o.size(); ++i) p = step<rel>(p, o.point(i));
  moveto(r, p);
  point_moved(r);
}

template <bool rel>
void pointpdi(Render& r, const Pdi& o) {
  UnitPoint p = here(r);
  for (std::size_t i = 0; i < o.size(); ++i) {
    p = step<rel>(p, o.point(i));
    point(r, pos(r, p), r.g.pw, r.g.ph);
  }
  moveto(r, p);
  point_moved(r);
}

template <bool rel>
void line(Render& r, const Pdi& o) {
  UnitPoint p = here(r);
  std::vector<Vertex> pts{vertex(pos(r, p))};
  for (std::size_t i = 0; i < o.size(); ++i) {
    p = step<rel>(p, o.point(i));
    pts.push_back(vertex(pos(r, p)));
  }
  if (o.size() > 0) outline(r, pts, false, false);
  moveto(r, p);
  point_moved(r);
}

template <bool rel>
void sline(Render& r, const Pdi& o) {
  // Pairs of a set point, always absolute, and an end; a lone last point only sets.
  UnitPoint p = here(r);
  for (std::size_t i = 0; i < o.size(); i += 2) {
    p = o.point(i);
    if (i + 1 == o.size()) break;
    const UnitPoint e = step<rel>(p, o.point(i + 1));
    const std::array<Vertex, 2> pts{vertex(pos(r, p)), vertex(pos(r, e))};
    outline(r, pts, false, false);
    p = e;
  }
  moveto(r, p);
  point_moved(r);
}

template <bool filled>
void arcpdi(Render& r, const Pdi& o) {
  // Each point a displacement from the one before it.
  std::vector<UnitPoint> qs{here(r)};
  for (std::size_t i = 0; i < o.size(); ++i) qs.push_back(qs.back() + o.point(i));
  if (qs.size() == 2) arc(r, qs[0], qs[1], std::nullopt, filled);
  if (qs.size() == 3) arc(r, qs[0], qs[1], qs[2], filled);
  if (qs.size() > 3) spline(r, qs, filled);
  if (qs.size() != 2) moveto(r, qs.back());
  point_moved(r);
}

template <bool filled>
void sarc(Render& r, const Pdi& o) {
  // Triples of an absolute start, a middle and an end; a final pair is a circle.
  UnitPoint p = here(r);
  for (std::size_t i = 0; i < o.size(); i += 3) {
    p = o.point(i);
    if (i + 1 == o.size()) break;
    const UnitPoint m = p + o.point(i + 1);
    if (i + 2 == o.size()) {
      arc(r, p, m, std::nullopt, filled);
      break;
    }
    const UnitPoint e = m + o.point(i + 2);
    arc(r, p, m, e, filled);
    p = e;
  }
  moveto(r, p);
  point_moved(r);
}

template <bool filled>
void rect(Render& r, const Pdi& o) {
  // Side by side, as in a bar chart: each starts where the one before ended in x.
  UnitPoint p = here(r);
  for (std::size_t i = 0; i < o.size(); ++i) {
    const UnitPoint s = o.point(i);
    rectangle(r, p, s, filled);
    p.x += s.x;
  }
  moveto(r, p);
  point_moved(r);
}

template <bool filled>
void srect(Render& r, const Pdi& o) {
  UnitPoint p = here(r);
  for (std::size_t i = 0; i < o.size(); i += 2) {
    p = o.point(i);
    if (i + 1 == o.size()) break;
    const UnitPoint s = o.point(i + 1);
    rectangle(r, p, s, filled);
    p.x += s.x;
  }
  moveto(r, p);
  point_moved(r);
}

template <bool filled>
void poly(Render& r, const Pdi& o) {
  if (o.size() == 0) return;
  std::vector<UnitPoint> qs{here(r)};
  for (std::size_t i = 0; i < o.size(); ++i) qs.push_back(qs.back() + o.point(i));
  polygon(r, qs, filled);
  point_moved(r);
}

template <bool filled>
void spoly(Render& r, const Pdi& o) {
  if (o.size() == 0) return;
  std::vector<UnitPoint> qs{o.point(0)};
  for (std::size_t i = 1; i < o.size(); ++i) qs.push_back(qs.back() + o.point(i));
  polygon(r, qs, filled);
  moveto(r, qs[0]);
  point_moved(r);
}

void field(Render& r, const Pdi& o) {
  Graphics& g = r.g;
  UnitPoint origin{0, 0}, size{unit, unit};
  if (o.size() == 1) {
    origin = here(r);
    size = o.point(0);
  } else if (o.size() >= 2) {
    origin = o.point(0);
    size = o.point(1);
  }
  g.fx = origin.x;
  g.fy = origin.y;
  g.fw = size.x;
  g.fh = size.y;
  moveto(r, origin);
  // The cursor on the top edge: the first row step puts it on the top row.
  r.t.cx = std::min(g.fx, g.fx + g.fw);
  r.t.cy = std::max(g.fy, g.fy + g.fh);
}

// Bits 5..0 of data bytes as one string, most significant first.
struct Bits {
  std::span<const std::uint8_t> d;
  std::size_t pos = 0;  // bits read
  bool has(std::size_t n) const { return pos + n <= 6 * d.size(); }
  std::uint64_t get(std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i, ++pos) v = v << 1 | ((d[pos / 6] >> (5 - pos % 6)) & 1u);
    return v;
  }
  void next_byte() { pos = (pos + 5) / 6 * 6; }
};

void incrpoint(Render& r, const Pdi& o) {
  const std::span<const std::uint8_t> d = o.it.operands;  // a count of bits, then the bits
  if (d.empty()) return;
  const std::size_t p = d[0] & 0x3F;
  if (p < 1 || p > 48) return;
  Graphics& g = r.g;
  const std::int64_t sw = g.pw != 0 ? g.pw : min_step(o), sh = g.ph != 0 ? g.ph : min_step(o);
  const std::int64_t x0 = std::min(g.fx, g.fx + g.fw), x1 = std::max(g.fx, g.fx + g.fw);
  const std::int64_t y0 = std::min(g.fy, g.fy + g.fh), y1 = std::max(g.fy, g.fy + g.fh);
  auto in_x = [&](std::int64_t x) { return std::min(x, x + sw) >= x0 && std::max(x, x + sw) <= x1; };
  auto in_y = [&](std::int64_t y) { return std::min(y, y + sh) >= y0 && std::max(y, y + sh) <= y1; };
  UnitPoint q = here(r);
  if (!in_x(q.x) || !in_y(q.y)) return;
  const auto pw = static_cast<std::int32_t>(std::clamp<std::int64_t>(sw, -unit, unit));
  const auto ph = static_cast<std::int32_t>(std::clamp<std::int64_t>(sh, -unit, unit));
  Bits bits{d.subspan(1)};
  while (bits.has(p) && r.stop == running) {
    const std::uint64_t v = bits.get(p);
    if (g.mode == 0) {
      // Bits dealt in turn to green, red and blue.
      std::array<std::uint64_t, 3> t{}, k{};
      for (std::size_t i = 0; i < p; ++i) {
        t[i % 3] = t[i % 3] << 1 | ((v >> (p - 1 - i)) & 1u);
        ++k[i % 3];
      }
      auto c8 = [&](std::size_t c) {
        const std::uint64_t top = (std::uint64_t{1} << k[c]) - 1;
        return static_cast<std::uint8_t>(top == 0 ? 0 : (255 * t[c] + top / 2) / top);
      };
      g.ink = Ink{Ink::ink_direct, {c8(1), c8(0), c8(2)}};
    } else {
      // A colour-map address of p bits: its top four bits.
      g.ink = entry(static_cast<int>(p >= 4 ? v >> (p - 4) : v << (4 - p)));
    }
    point(r, pos(r, q), pw, ph);
    q.x += sw;
    if (!in_x(q.x)) {
      bits.next_byte();
      q.x = sw > 0 ? x0 : x1;
      q.y += sh;
      // Past the field's last row the contents would scroll; a still picture stops.
      if (!in_y(q.y)) break;
    }
  }
  moveto(r, {g.fx, g.fy});
  point_moved(r);
}

// The moves of INCRLINE and INCRPOLY: fn(move, draw) after each move, toggle() at a toggle.
template <class Move, class Toggle>
void scribble(const Pdi& o, UnitPoint& q, Move fn, Toggle toggle) {
  // A step, then the moves.
  if (o.size() == 0) return;
  UnitPoint s = o.point(0);
  const std::span<const std::uint8_t> codes = o.it.from(1);
  const std::size_t count = 3 * codes.size();
  auto code = [&](std::size_t i) { return (codes[i / 3] >> (4 - 2 * (i % 3))) & 3; };
  for (std::size_t i = 0; i < count; ++i) {
    const int c = code(i);
    if (c == 0) {
      // An escape: the next code toggles drawing or negates the step; alone at the end it is ignored.
      if (++i == count) break;
      const int e = code(i);
      if (e == 0) toggle();
      if ((e & 1) != 0) s.x = -s.x;
      if ((e & 2) != 0) s.y = -s.y;
      continue;
    }
    if ((c & 1) != 0) q.x += s.x;
    if ((c & 2) != 0) q.y += s.y;
    fn(q);
  }
}

void incrline(Render& r, const Pdi& o) {
  UnitPoint q = here(r);
  bool draw = true;
  std::vector<Vertex> run{vertex(pos(r, q))};
  auto flush = [&] {
    if (run.size() >= 2) outline(r, run, false, false);
    run.assign(1, vertex(pos(r, q)));
  };
  scribble(
      o, q,
      [&](UnitPoint at) {
        if (draw) {
          run.push_back(vertex(pos(r, at)));
        } else {
          run.assign(1, vertex(pos(r, at)));
        }
      },
      [&] {
        flush();
        draw = !draw;
      });
  flush();
  moveto(r, q);
  point_moved(r);
}

void incrpoly(Render& r, const Pdi& o) {
  const UnitPoint start = here(r);
  UnitPoint q = start;
  std::vector<UnitPoint> qs{start};
  scribble(o, q, [&](UnitPoint at) { qs.push_back(at); }, [] {});
  polygon(r, qs, true);
  moveto(r, start);
  point_moved(r);
}

void setcolor(Render& r, const Pdi& o) {
  Graphics& g = r.g;
  if (g.mode == 0) {
    // Without an operand the colour is transparent, shown as nominal black.
    g.ink = o.size() == 0 ? black : Ink{Ink::ink_direct, o.colour(o.size() - 1)};
    return;
  }
  int e = g.ink.entry;
  if (o.size() == 0) return setentry(r, e, {});
  for (std::size_t i = 0; i < o.size() && e >= 0; ++i) {
    setentry(r, e, o.colour(i));
    e = reflected_next(e);
  }
}

void selectcolor(Render& r, const Pdi& o) {
  Graphics& g = r.g;
  if (o.size() == 0) {
    g.ink = Ink{Ink::ink_direct, resolve(r, g.ink)};
    g.mode = 0;
  } else if (o.size() == 1) {
    g.mode = 1;
    g.ink = entry(entry_of(o.address(0)));
  } else {
    const int a = entry_of(o.address(0)), b = entry_of(o.address(1));
    // Equal addresses change only the background, but a direct colour of mode 0 has no entry
    // for SETCOLOR to write: the address is the drawing colour then too.
    if (a != b || g.ink.entry < 0) g.ink = entry(a);
    g.mode = 2;
    g.bg = b;
  }
}

// A pause ends a screen of a slide show; without its marker it is discarded.
void wait(Render& r, const Pdi& o) {
  if (!o.it.marked) return;
  unsigned counts = 0;
  for (std::size_t i = 0; i < o.size(); ++i)
    if (!o.raw(i).empty()) counts += o.raw(i)[0] & 0x3Fu;
  r.d.events.push_back({clock(r), Event::wait, 0, static_cast<std::uint16_t>(std::min(counts, 0xFFFFu)), {}, {}});
  cut(r);
  // What follows is drawn once the pause is over.
  r.now += std::uint64_t{counts} * 100;
}

// Groups of a blink-to address and on, off and start-delay times, for the drawing colour's
// entry and the next ones by the reflected count; a group without on or off time, or none,
// ends the entry's process. A still picture shows the map without blinking.
void blink(Render& r, const Pdi& o) {
  int e = r.g.ink.entry;
  if (e < 0) return;  // a direct colour has no entry to blink
  auto count = [&](std::size_t i) { return i < o.size() && !o.raw(i).empty() ? o.raw(i)[0] & 0x3F : 0; };
  const auto put = [&](int to, int on, int off, int delay) {
    Event ev{clock(r), Event::blink, static_cast<std::uint8_t>(e), 0, {}, {}};
    ev.to = static_cast<std::uint8_t>(to);
    ev.on = static_cast<std::uint8_t>(on);
    ev.off = static_cast<std::uint8_t>(off);
    ev.delay = static_cast<std::uint8_t>(delay);
    r.d.events.push_back(ev);
  };
  if (o.size() == 0) return put(0, 0, 0, 0);
  for (std::size_t i = 0; i < o.size() && e >= 0; i += 4) {
    put(entry_of(o.address(i)), count(i + 1), count(i + 2), count(i + 3));
    e = reflected_next(e);
  }
}

// ORDER PDI: the index is the opcode - 0x20.
constexpr std::array<Handler, 32> pditbl{{
    /* 0x20 */ reset, domain, text, texture,
    /* 0x24 */ pset<false>, pset<true>, pointpdi<false>, pointpdi<true>,
    /* 0x28 */ line<false>, line<true>, sline<false>, sline<true>,
    /* 0x2c */ arcpdi<false>, arcpdi<true>, sarc<false>, sarc<true>,
    /* 0x30 */ rect<false>, rect<true>, srect<false>, srect<true>,
    /* 0x34 */ poly<false>, poly<true>, spoly<false>, spoly<true>,
    /* 0x38 */ field, incrpoint, incrline, incrpoly,
    /* 0x3c */ setcolor, wait, selectcolor, blink,
}};

// The reader ends: no more bytes from the input or any macro.
void halt(nc::Reader& rd) {
  rd.depth = 0;
  rd.in.p = rd.in.end;
  rd.fill = nullptr;
  rd.ended = true;
}

void define(Render& r, nc::Reader& rd, const nc::Definition& def);

// NSR and its two parameters, rows from the top and columns.
void nsr(Render& r, const nc::Control& k) {
  Graphics& g = r.g;
  g.pw = g.ph = 0;
  texture_reset(r);
  g.mode = 0;
  g.ink = white;
  const std::int64_t cx = r.t.cx, cy = r.t.cy;
  text_reset(r);
  r.t.cx = cx;
  r.t.cy = cy;
  if (k.count == 2) {
    const std::int64_t w = r.t.cw, h = r.t.ch;
    r.t.cx = std::clamp<std::int64_t>(k.value(1) * w, 0, unit - std::abs(w));
    r.t.cy = std::clamp<std::int64_t>(unit * 3 / 4 - (k.value(0) + 1) * h, 0, unit * 3 / 4 - std::abs(h));
  }
}

// APS: row and column from the lower left; a control in place of a parameter discards it.
void aps(Render& r, const nc::Control& k) {
  if (k.count < 2) return;
  r.t.cx = k.value(1) * std::int64_t{r.t.cw};
  r.t.cy = k.value(0) * std::int64_t{r.t.ch};
}

struct Consumer {
  Render& r;

  // Once past a bound the reader ends and nothing more is executed. The bound is checked at
  // a control, before the parameters that the decoder took with it.
  bool live(nc::Reader& rd, std::size_t params = 0) {
    // The page's clock: what is executed now has arrived, macros' bytes with their calls'.
    r.now = std::max(r.now, arrival_ms(nc::arrived(r.rd), r.opt.bps));
    if (r.stop == running && rd.taken - params > r.opt.max_bytes) r.stop = too_long;
    if (r.stop == running) return true;
    halt(rd);
    return false;
  }

  void c0(nc::Reader& rd, const nc::Control& k) {
    if (!live(rd, k.count)) return;
    const int b = k.code;
    const bool cursor = b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0B || b == 0x0D || b == 0x1E;
    text_break(r, !cursor);
    switch (b) {
      case 0x0C:  // CS
        cut(r);
        clear(r, black_or_background(r));
        home(r);
        break;
      case 0x18: nc::end_macros(rd); break;  // CAN
      case nc::aps_code: aps(r, k); break;
      case nc::nsr_code: nsr(r, k); break;
      default:
        if (cursor) cursor_control(r, b);
        break;
    }
  }
  void c1(nc::Reader& rd, const nc::Control& k) {
    if (!live(rd, k.count)) return;
    const int i = k.code;
    if (i == nc::c1_repeat) {
      // The count, for the character before; without one nothing is repeated.
      if (k.count == 1) repeat(r, k.value(0), false);
      return;
    }
    if (i == nc::c1_repeat + 1) return repeat(r, 0, true);  // REPTEOL
    text_break(r);
    if (i <= def_texture) return;  // the decoder hands the definition next
    attribute(r, i);
  }
  void shift(nc::Reader&, const nc::ShiftRule&) {}
  void designate(nc::Reader&, std::span<const std::uint8_t>) {}
  void escape(nc::Reader&, std::span<const std::uint8_t>) { text_break(r); }
  void pdi(nc::Reader& rd, const nc::PdiItem& it) {
    if (!live(rd)) return;
    text_break(r);
    pditbl[static_cast<std::size_t>(it.op - 0x20)](r, Pdi{it, rd.cx.mvl, rd.dim});
    if (r.stop != running) halt(rd);
  }
  void stray(nc::Reader&, std::span<const std::uint8_t>) { text_break(r); }
  void chars(nc::Reader& rd, int set, std::span<const std::uint8_t> bytes) {
    const std::uint64_t before = r.now;
    if (!live(rd)) return;
    // Characters read from the page itself appear as their bytes arrive.
    characters(r, set, bytes, before, &rd == &r.rd && rd.depth == 0 ? nc::arrived(rd) : 0);
    if (r.stop != running) halt(rd);
  }
  void dropped(nc::Reader&) {}
  void define(nc::Reader& rd, const nc::Definition& d) { plrender::define(r, rd, d); }
  void macro(nc::Reader& rd, int code) {
    if (!live(rd) || code == r.defs.pdefining) return;
    const auto& m = r.defs.macros[static_cast<std::size_t>(code - 0x20) % r.defs.macros.size()];
    // Past the nesting bound the call does nothing, and the page says so.
    if (!m.empty() && !nc::push(rd, m)) r.too_deep = true;
  }
};

// Definitions running inside one another, through macros that define: past this, a body is
// stored but not run.
constexpr int max_nesting = nc::max_macro_depth;

// A body that runs at once, with the reader's state, which it keeps; a call of the DEFPMACRO
// being defined (id) does nothing meanwhile.
void run_body(Render& r, nc::Reader& rd, int id, std::span<const std::uint8_t> body) {
  if (r.defs.nesting >= max_nesting) {
    r.too_deep = true;
    return;
  }
  ++r.defs.nesting;
  nc::Reader sub;
  sub.cx = rd.cx;
  sub.dim = rd.dim;
  sub.reading = nc::Reading::drawing;
  sub.taken = rd.taken;
  sub.body_limit = rd.body_limit;
  nc::setinput(sub, body);
  const int outer = r.defs.pdefining;
  r.defs.pdefining = id;
  Consumer c{r};
  nc::decode(sub, c);
  text_break(r, false);
  r.defs.pdefining = outer;
  rd.cx = sub.cx;
  rd.dim = sub.dim;
  rd.taken = sub.taken;
  --r.defs.nesting;
}

// Runs a pattern's body in an interpreter of its own, which takes over the page's state and
// hands it back, drawing on a grid of cells per unit into a display of its own, whose w by h
// cells become the pattern.
Bitmap draw_pattern(Render& r, nc::Reader& rd, std::span<const std::uint8_t> body, int cells, int w, int h) {
  Render in;
  in.opt = r.opt;
  in.opt.screen = nullptr;
  in.opt.screen_ctx = nullptr;
  in.g = r.g;
  in.t = std::move(r.t);
  in.defs = std::move(r.defs);
  in.stop = r.stop;
  in.too_deep = r.too_deep;
  in.fonts = r.fonts;
  in.glyphs = std::move(r.glyphs);
  in.cells = cells;
  in.now = r.now;
  // The page's bitmaps go along: a fill or DRCS inside may paint through them.
  in.d.objects = r.d.objects;
  in.d.cost = r.d.cost;
  in.d.bitmaps = std::move(r.d.bitmaps);
  in.d.map = r.d.map;
  in.d.events = std::move(r.d.events);
  // All bits off; CS and clears inside clear the pattern.
  clear(in, entry(0));
  const bool page_reader = &rd == &r.rd;
  run_body(in, rd, -1, body);
  Bitmap b = raster(in.d, cells, w, h);
  r.g = in.g;
  r.t = std::move(in.t);
  r.defs = std::move(in.defs);
  r.stop = in.stop;
  r.too_deep = in.too_deep;
  r.glyphs = std::move(in.glyphs);
  r.d.objects = in.d.objects;
  r.d.cost = in.d.cost;
  r.d.bitmaps = std::move(in.d.bitmaps);
  r.d.map = in.d.map;
  r.d.events = std::move(in.d.events);
  r.now = in.now;
  // Repetitions count on the page's reader, which the body's end sets when it read the body.
  if (!page_reader) r.rd.taken += in.rd.taken;
  return b;
}

// A DRCS or mask pattern, whose space is w by h with the larger side one unit. Returns its
// index in the page's bitmaps, in place of old if no shape paints through that one yet.
int pattern(Render& r, nc::Reader& rd, std::span<const std::uint8_t> body, std::int64_t w, std::int64_t h, int old) {
  w = std::abs(w);
  h = std::abs(h);
  const std::int64_t side = std::max(w, h);
  // Cells: twice the pixels of the larger side on the grid, within bounds, whatever the picture.
  const double px = static_cast<double>(side) / unit * std::max(grid_x(r), grid_y(r));
  const int cells = static_cast<int>(std::clamp(std::ceil(2 * px), 16.0, 256.0));
  auto count = [&](std::int64_t v) {
    return side == 0 ? 1 : std::max(1, static_cast<int>(std::lround(static_cast<double>(cells) * static_cast<double>(v) / static_cast<double>(side))));
  };
  Bitmap b = draw_pattern(r, rd, body, cells, count(w), count(h));
  // At the end the drawing point is at the origin.
  r.g.px = r.g.py = 0;
  point_moved(r);
  // Its cells are made whether or not it takes the place of one that nothing paints through.
  budget::spend(r, budget::times(b.bits.size(), budget::cell));
  std::vector<Bitmap>& bs = r.d.bitmaps;
  if (old >= 0 && static_cast<std::size_t>(old) < bs.size() && !bs[static_cast<std::size_t>(old)].used) {
    bs[static_cast<std::size_t>(old)] = std::move(b);
    return old;
  }
  bs.push_back(std::move(b));
  return static_cast<int>(bs.size() - 1);
}

// DEFMACRO .. DEFTEXTURE, as the decoder hands them: stored, and a DEFPMACRO run at once.
void define(Render& r, nc::Reader& rd, const nc::Definition& def) {
  if (def.cut_off) {
    r.stop = too_long;
    return halt(rd);
  }
  const auto slot_of = static_cast<std::size_t>(def.id - 0x20);
  auto& slot = r.defs.macros[slot_of];
  switch (def.kind) {
    case def_macro:
    case def_pmacro:
      // The old body may be running, here or in a definition around this one: it stays.
      if (!slot.empty()) r.defs.retired.push_back(std::move(slot));
      slot.assign(def.body.begin(), def.body.end());
      if (def.kind == def_pmacro && !slot.empty()) run_body(r, rd, def.id, slot);
      break;
    case def_tmacro: break;  // kept for transmission, never drawn
    case def_drcs: {
      int& d = r.defs.drcs[slot_of];
      // Empty content makes the code a space again.
      d = def.body.empty() ? -1 : pattern(r, rd, def.body, r.t.cw, r.t.ch, d);
      break;
    }
    default: {
      int& m = r.g.masks[static_cast<std::size_t>(def.id - 0x41)];
      m = def.body.empty() ? -1 : pattern(r, rd, def.body, r.g.mw, r.g.mh, m);
      break;
    }
  }
  if (r.stop != running) halt(rd);
}

struct FileIn {
  std::FILE* f;
  std::vector<std::uint8_t> buf;
  bool err = false;
};

bool fill(void* ctx, nc::Source& in) {
  auto* fi = static_cast<FileIn*>(ctx);
  const std::size_t n = std::fread(fi->buf.data(), 1, fi->buf.size(), fi->f);
  if (n == 0) {
    fi->err = std::ferror(fi->f) != 0;
    return false;
  }
  in = {fi->buf.data(), fi->buf.data() + n};
  return true;
}

void finish(Render& r) {
  // An open word is drawn; an auto new line still due is not made.
  text_break(r, false);
  if (r.stop == running && r.rd.taken > r.opt.max_bytes) r.stop = too_long;
}

}  // namespace

void start(Render& r) {
  r.rd = nc::Reader{};
  r.rd.reading = nc::Reading::drawing;
  r.rd.sdc_ends = false;
  r.g = Graphics{};
  texture_reset(r);
  text_reset(r);
  home(r);
  for (auto& m : r.defs.macros) m.clear();
  r.defs.retired.clear();
  r.defs.pdefining = -1;
  r.defs.nesting = 0;
  r.defs.drcs.fill(-1);
  r.d = Display{};
  r.now = 0;
  r.stop = running;
  r.too_deep = false;
  clear(r, entry(0));
}

void interpret(Render& r, std::span<const std::uint8_t> page) {
  nc::setinput(r.rd, page);
  r.rd.body_limit = r.opt.max_bytes;
  Consumer c{r};
  nc::decode(r.rd, c);
  finish(r);
}

bool interpret(Render& r, std::FILE* in) {
  FileIn fi{in, std::vector<std::uint8_t>(std::size_t{1} << 16)};
  nc::setinput(r.rd, {});
  r.rd.body_limit = r.opt.max_bytes;
  r.rd.fill = fill;
  r.rd.fill_ctx = &fi;
  Consumer c{r};
  nc::decode(r.rd, c);
  r.rd.fill = nullptr;
  r.rd.fill_ctx = nullptr;
  finish(r);
  return !fi.err;
}

void render(Render& r, std::span<const std::uint8_t> page) {
  start(r);
  interpret(r, page);
  draw(r);
}

}  // namespace plrender
