// Text: each character becomes shapes of the display list in its character field (outlines
// from the glyph module, DRCS through their masks), and the cursor moves along the path.
#include "plrender/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include "plrender/budget.h"
#include "plrender/glyph.h"
#include "plrender/play.h"
#include "plrender/shape.h"

namespace plrender {
namespace {

namespace nc = naplps;
using std::int64_t;

constexpr int64_t unit = nc::unit;
constexpr int64_t display_top = unit * 3 / 4;
// A word longer than this many characters is drawn in pieces as it comes.
constexpr std::size_t max_word = 4096;
// REPTEOL repeats no more than this, however many a line holds.
constexpr int max_eol_repeat = 8192;

// Character spacing and row spacing in quarters.
constexpr std::array<int64_t, 4> spacing_q{4, 5, 6, 4};
constexpr std::array<int64_t, 4> rows_q{4, 5, 6, 8};

struct V {
  int64_t x, y;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
V operator*(V a, int64_t k) { return {a.x * k, a.y * k}; }
int64_t dot(V a, V b) { return a.x * b.x + a.y * b.y; }

// (u, v) of the field, along its width and its height, turned counter-clockwise.
V turn(int q, int64_t u, int64_t v) {
  switch (q & 3) {
    case 0: return {u, v};
    case 1: return {-v, u};
    case 2: return {-u, -v};
    default: return {v, -u};
  }
}

struct Box {
  int64_t x0, y0, x1, y1;
};
Box moved_box(Box b, V c) { return {b.x0 + c.x, b.y0 + c.y, b.x1 + c.x, b.y1 + c.y}; }

// A span along an axis, oriented so that it grows forward.
struct Span {
  int64_t lo, hi;
};
Span span_of(V d, const Box& b) {
  if (d.x != 0) return d.x > 0 ? Span{b.x0, b.x1} : Span{-b.x1, -b.x0};
  return d.y > 0 ? Span{b.y0, b.y1} : Span{-b.y1, -b.y0};
}

int64_t W(const Text& t) { return std::abs(int64_t{t.cw}); }
int64_t H(const Text& t) { return std::abs(int64_t{t.ch}); }
bool horizontal(const Text& t) { return t.path < 2; }
// The field's width runs along the path.
bool width_along(const Text& t) { return horizontal(t) == (t.rotation % 2 == 0); }
// Forward along the path, and down to the next row (leftward for vertical paths).
V forward(const Text& t) {
  static constexpr std::array<V, 4> d{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
  return d[static_cast<std::size_t>(t.path & 3)];
}
V downward(const Text& t) { return horizontal(t) ? V{0, -1} : V{-1, 0}; }
V cursor(const Text& t) { return {t.cx, t.cy}; }
void set_cursor(Text& t, V c) {
  t.cx = c.x;
  t.cy = c.y;
}

// The box of a cell bw wide along the field's width, from the cursor.
Box cell_box(const Text& t, int64_t bw) {
  const V a = turn(t.rotation, 0, 0), b = turn(t.rotation, bw, H(t));
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}
Box one_cell(const Text& t) { return cell_box(t, W(t)); }

constexpr Box display{0, 0, unit, display_top};

// The active field, clipped to the display; the display where nothing is left of it.
Box text_field(const Render& r) {
  const Graphics& g = r.g;
  Box f{std::max<int64_t>(std::min(g.fx, g.fx + g.fw), 0), std::max<int64_t>(std::min(g.fy, g.fy + g.fh), 0),
        std::min<int64_t>(std::max(g.fx, g.fx + g.fw), unit), std::min(std::max(g.fy, g.fy + g.fh), display_top)};
  return f.x0 < f.x1 && f.y0 < f.y1 ? f : display;
}

// The bounds of the cursor's line: the field while the cursor's field starts in it along the
// path (whole: and lies in it across), else the display.
Box bounds(const Render& r, bool whole) {
  const Text& t = r.t;
  const Box f = text_field(r);
  const Box c = moved_box(one_cell(t), cursor(t));
  const Span fa = span_of(forward(t), f), ca = span_of(forward(t), c);
  const Span fc = span_of(downward(t), f), cc = span_of(downward(t), c);
  const bool along = ca.lo >= fa.lo && ca.lo <= fa.hi;
  const bool across = cc.lo >= fc.lo && cc.hi <= fc.hi;
  return along && (!whole || across) ? f : display;
}

// The cursor's place along the path and where its line starts.
int64_t place(const Text& t) { return dot(cursor(t), forward(t)); }
int64_t line_start(const Render& r) {
  return span_of(forward(r.t), bounds(r, false)).lo - span_of(forward(r.t), one_cell(r.t)).lo;
}
void move_along(Text& t, int64_t to) { set_cursor(t, cursor(t) + forward(t) * (to - place(t))); }

// A cell of the given extent along the path fits before the line's end.
bool fits(const Render& r, int64_t ahead, const Box& cell) {
  return place(r.t) + ahead + span_of(forward(r.t), cell).hi <= span_of(forward(r.t), bounds(r, true)).hi;
}

void apr(Render& r) { move_along(r.t, line_start(r)); }

// One row step down or up. Leaving the field: scroll, or past the top the bottom row.
void row(Render& r, bool down) {
  Text& t = r.t;
  const int64_t step = (width_along(t) ? H(t) : W(t)) * rows_q[static_cast<std::size_t>(t.rows & 3)] / 4;
  const V d = downward(t) * (down ? 1 : -1);
  const Box f = text_field(r);
  const V c = cursor(t);
  const Span fd = span_of(downward(t), f), cd = span_of(downward(t), moved_box(one_cell(t), c));
  const bool inside = cd.lo >= fd.lo && cd.hi <= fd.hi;
  const bool leaves = inside && (down ? cd.hi + step > fd.hi : cd.lo - step < fd.lo);
  if (leaves && t.scroll) {
    // The contents move the other way; the cursor stays on its row.
    scroll(r, unsnapped(f.x0, f.y0), unsnapped(f.x1, f.y1), unsnapped(-d.x * step, -d.y * step), black_or_background(r));
    return;
  }
  if (leaves && !down) {
    // Past the top: the row at the bottom edge.
    set_cursor(t, c + downward(t) * (fd.hi - cd.hi));
    return;
  }
  // Out of the display itself, the cursor goes to its opposite boundary in the same column:
  // pushed back in, the rest of a long page would pile up on the last row.
  const V n = c + d * step;
  const Span sd = span_of(downward(t), display), nd = span_of(downward(t), moved_box(one_cell(t), n));
  if (down && nd.hi > sd.hi) {
    set_cursor(t, n + downward(t) * (sd.lo - nd.lo));
  } else if (!down && nd.lo < sd.lo) {
    set_cursor(t, n + downward(t) * (sd.hi - nd.hi));
  } else {
    set_cursor(t, n);
  }
}

// The auto new line: owed when a line is full, made before whatever comes next, unless an
// APR or APD comes first to make it.
void owe(Render& r) { r.t.owe_apr = r.t.owe_apd = true; }
void pay(Render& r) {
  Text& t = r.t;
  if (!t.owe_apr && !t.owe_apd) return;
  if (t.owe_apr) apr(r);
  if (t.owe_apd) row(r, true);
  t.owe_apr = t.owe_apd = false;
}
void new_line(Render& r) {
  owe(r);
  pay(r);
}

// How a character sits on its line.
struct Measure {
  int fields = 1;      // character positions across the field's width
  int64_t advance = 0;  // along the path
  int64_t width = 0;    // of its cell along the field's width: background and underline
  int64_t shift = 0;    // of its glyph's field along the field's width, centring it in the cell
  bool proportional = false;
};

bool is_kanji_pair(const Char& c) { return nc::is_kanji_set(c.set) && c.code != 0x20; }
bool is_space(const Char& c) { return c.code == 0x20 && c.set != nc::set_mosaic && c.set != nc::set_drcs; }

Measure measure(const Render& r, const Char& c) {
  const Text& t = r.t;
  Measure m;
  m.fields = is_kanji_pair(c) ? 2 : 1;
  const int64_t wide = W(t) * m.fields;
  m.width = wide;
  const int64_t along = width_along(t) ? wide : H(t);
  const bool proportional = t.spacing == 3 && horizontal(t) && width_along(t) && m.fields == 1 && c.set != nc::set_mosaic;
  if (!proportional) {
    m.advance = along * spacing_q[static_cast<std::size_t>(t.spacing & 3)] / 4;
    return m;
  }
  // d/256 of the unit for n = 256 w; an accent over a letter takes the wider class.
  int k = widthclass(c.set, c.code);
  if (c.accent >= 0) k = std::max(k, widthclass(nc::set_supplement, c.accent));
  const int n = static_cast<int>(std::min<int64_t>(W(t) * 256 / unit, 1 << 16));
  m.advance = int64_t{propadvance(n, k)} * unit / 256;
  m.width = m.advance;
  m.proportional = true;
  m.shift = (m.advance - W(t)) / 2;
  return m;
}

Ink entry_ink(int e) { return Ink{static_cast<std::int8_t>(e & 15), {}}; }

// Line drawing and separated mosaics depend on the pel; nothing else does.
bool uses_pel(const Char& c) {
  return c.set == nc::set_mosaic ||
         (c.set == nc::set_supplement && ((c.code >= 0x56 && c.code <= 0x5B) || c.code == 0x65));
}

// cairo's flattened path as contours, counter-clockwise overall.
void take_path(cairo_t* cr, Outline& o) {
  cairo_path_t* path = cairo_copy_path_flat(cr);
  if (path == nullptr) return;
  std::size_t start = 0;
  auto end_contour = [&] {
    if (o.pts.size() - start >= 3) {
      o.cend.push_back(static_cast<std::uint32_t>(o.pts.size()));
      start = o.pts.size();
    } else {
      o.pts.resize(start);
    }
  };
  if (path->status == CAIRO_STATUS_SUCCESS) {
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
      const cairo_path_data_t* d = &path->data[i];
      switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO:
          end_contour();
          o.pts.push_back({static_cast<float>(d[1].point.x), static_cast<float>(d[1].point.y)});
          break;
        case CAIRO_PATH_LINE_TO:
          o.pts.push_back({static_cast<float>(d[1].point.x), static_cast<float>(d[1].point.y)});
          break;
        case CAIRO_PATH_CLOSE_PATH: end_contour(); break;
        default: break;
      }
      if (d->header.length <= 0) break;
    }
  }
  end_contour();
  cairo_path_destroy(path);
  // Fonts wind their outlines either way; the display list unites shapes of one paint
  // with the non-zero rule, for which they all turn one way.
  double a2 = 0;
  std::uint32_t first = 0;
  for (const std::uint32_t e : o.cend) {
    for (std::uint32_t i = first; i < e; ++i) {
      const Pt& p = o.pts[i];
      const Pt& q = o.pts[i + 1 == e ? first : i + 1];
      a2 += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    first = e;
  }
  if (a2 >= 0) return;
  first = 0;
  for (const std::uint32_t e : o.cend) {
    std::reverse(o.pts.begin() + first, o.pts.begin() + e);
    first = e;
  }
}

// Ink wider than the room of its cell is narrowed to it about the cell's centre, which is
// the field's, but to no less than min_narrow of its width: further, a letter loses its
// shape. Ink that fits but pokes out on one side moves in.
void fit(Outline& o, const Text& t, double room) {
  constexpr double min_narrow = 0.7;
  if (!(room > 0)) return;
  auto [lo, hi] = std::minmax_element(o.pts.begin(), o.pts.end(), [](Pt a, Pt b) { return a.x < b.x; });
  const double x0 = lo->x, x1 = hi->x, ink = x1 - x0;
  const double mid = (t.rotation == 2 ? -0.5 : 0.5) * static_cast<double>(W(t)) / unit;
  const double k = ink > room ? std::max(min_narrow, room / ink) : 1;
  const double w = ink * k;
  // Where the ink's left edge goes: narrowed about the centre, then inside the room, or
  // centred on it where it is still wider.
  const double left =
      w > room ? mid - w / 2 : std::clamp(mid + (x0 - mid) * k, mid - room / 2, mid + room / 2 - w);
  for (Pt& q : o.pts) q.x = static_cast<float>(left + (q.x - x0) * k);
}

// Points kept in the outlines already made, 64 MiB of them.
constexpr std::size_t max_glyph_points = std::size_t{1} << 23;

using SurfaceHold = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using CairoHold = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// The outline of a character in the present field, its corner at (0, 0), made once. In
// proportional spacing its letters come from the proportional face, and the ink is fitted
// to its cell.
const std::shared_ptr<const Outline>& outline_of(Render& r, const Char& c, bool proportional, int64_t cell) {
  static const std::shared_ptr<const Outline> none = std::make_shared<const Outline>();
  if (r.fonts == nullptr) return none;
  const Text& t = r.t;
  const bool pel = uses_pel(c);
  // Made on the grid, whatever the picture: the reference grid, or a pattern's cells.
  const GlyphKey key{c.set, c.code, c.accent, t.cw, t.ch, pel ? r.g.pw : 0, pel ? r.g.ph : 0,
                     static_cast<std::int32_t>(cell), t.rotation, proportional,
                     c.set == nc::set_mosaic && t.underline, r.cells, r.cells};
  Glyphs& gs = r.glyphs;
  // Outlines of large fields run to many points: the points bound the memory too.
  if (gs.map.size() >= 8192 || gs.points >= max_glyph_points) {
    gs.map.clear();
    gs.points = 0;
  }
  if (auto it = gs.map.find(key); it != gs.map.end()) return it->second;
  Outline o;
  const SurfaceHold s(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1), cairo_surface_destroy);
  const CairoHold cr(cairo_create(s.get()), cairo_destroy);
  // The grid's scale, so that curves flatten to its pixels and shapes meet on them; y up.
  const double sx = grid_x(r), sy = grid_y(r);
  cairo_matrix_t m;
  cairo_matrix_init(&m, sx, 0, 0, -sy, 0, 0);
  cairo_set_matrix(cr.get(), &m);
  // A quarter pixel from the true curve: to the eye the same glyphs as cairo's tenth, with
  // half the points to fill.
  cairo_set_tolerance(cr.get(), 0.25);
  const double u = unit;
  const Field f{0, 0, t.cw / u, t.ch / u, t.rotation, proportional};
  const Pel p{r.g.pw / u, r.g.ph / u};
  const bool separated = key.separated;
  if (c.accent >= 0) {
    accented_path(*r.fonts, cr.get(), c.accent, c.set, c.code, f, p, separated);
  } else {
    glyph_path(*r.fonts, cr.get(), c.set, c.code, f, p, separated);
  }
  take_path(cr.get(), o);
  // Shapes whose corners sit on the grid's pixels sit on the painter's, and a pattern's
  // characters on its cells.
  o.snap = pel || r.cells != 0;
  // Shapes reach the field's edges to join their neighbours; only a font's ink is fitted.
  if (cell > 0 && !pel && !o.pts.empty()) fit(o, t, static_cast<double>(cell) / unit - 1 / sx);
  budget::spend(r, budget::glyph + budget::times(o.pts.size(), budget::glyph_point));
  gs.points += o.pts.size();
  return gs.map.emplace(key, std::make_shared<const Outline>(std::move(o))).first->second;
}

// The corners of a cell from the cursor: u0..u1 along the field's width, v0..v1 up it.
std::array<UserPoint, 4> quad(const Render& r, V c, int64_t u0, int64_t u1, int64_t v0, int64_t v1) {
  const int q = r.t.rotation;
  std::array<UserPoint, 4> out{};
  const std::array<std::array<int64_t, 2>, 4> uv{{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}};
  for (std::size_t i = 0; i < 4; ++i) {
    const V p = c + turn(q, uv[i][0], uv[i][1]);
    out[i] = unsnapped(p.x, p.y);
  }
  return out;
}

// A DRCS character: a field rectangle painted through its mask.
void drcs(Render& r, V c, const Measure& m, int bitmap, Ink on, Ink off) {
  Bitmap& b = r.d.bitmaps[static_cast<std::size_t>(bitmap)];
  b.used = true;
  const V o = c + turn(r.t.rotation, m.shift, 0);
  const UserPoint po = unsnapped(o.x, o.y);
  Paint p;
  p.fg = on;
  p.bg = off;
  p.pattern = mask_a;
  p.bitmap = bitmap;
  p.mw = static_cast<float>(r.t.cw) / unit;
  p.mh = static_cast<float>(r.t.ch) / unit;
  // From the field's corner; a negative side runs the pattern backwards, mirrored in the field.
  p.mx = static_cast<float>(po.x);
  p.my = static_cast<float>(po.y);
  p.turn = static_cast<std::uint8_t>(r.t.rotation & 3);
  fill_quad(r, quad(r, c, m.shift, m.shift + W(r.t), 0, H(r.t)), p);
}

// Draws a character in its cell at the cursor.
void draw(Render& r, const Char& ch, const Measure& m) {
  const Text& t = r.t;
  const Graphics& g = r.g;
  const V cur = cursor(t);
  // A space carries only its accent, if any.
  const Char c = is_space(ch) ? Char{nc::set_primary, 0x20, ch.accent} : ch;
  Ink fg = drawing_ink(r), bg = entry_ink(g.bg);
  const Ink none{};
  const bool knock = t.reverse && g.mode != 2;
  const std::array<UserPoint, 4> cell = quad(r, cur, 0, m.width, 0, H(t));
  if (g.mode == 2) {
    if (t.reverse) std::swap(fg, bg);
    Paint p;
    p.fg = bg;
    fill_quad(r, cell, p);
  }
  const V o = cur + turn(t.rotation, m.shift, 0);
  const UserPoint po = unsnapped(o.x, o.y);
  if (c.set == nc::set_drcs) {
    const int d = r.defs.drcs[static_cast<std::size_t>(c.code - 0x20) % r.defs.drcs.size()];
    if (d >= 0 && static_cast<std::size_t>(d) < r.d.bitmaps.size()) {
      // Reverse video in modes 0 and 1 paints the pattern's off bits.
      if (knock) {
        drcs(r, cur, m, d, none, fg);
      } else {
        drcs(r, cur, m, d, fg, g.mode == 2 ? bg : none);
      }
    } else if (knock) {
      Paint p;
      p.fg = fg;
      fill_quad(r, cell, p);
    }
  } else {
    const std::shared_ptr<const Outline> gl = outline_of(r, c, m.proportional, m.proportional ? m.width : 0);
    if (knock) {
      knock_out(r, cell, gl, po, fg);
    } else {
      fill_outline(r, gl, po, fg);
    }
  }
  if (t.underline && c.set != nc::set_mosaic) {
    // One pel thick along the bottom, the pel's height turned with the field: its top
    // corners move by the pel, which the painter rounds up to its pixels.
    const std::array<UserPoint, 4> bottom = quad(r, cur, 0, m.width, 0, 0);
    const std::int32_t side = g.ph < 0 ? (g.ph == INT32_MIN ? INT32_MAX : -g.ph) : g.ph;
    static constexpr std::array<std::uint8_t, 4> up{how::north, how::west, how::south, how::east};
    const std::uint8_t rise = up[static_cast<std::size_t>(t.rotation & 3)];
    Paint p;
    p.fg = knock ? black_or_background(r) : fg;
    fill_quad(r, {{vertex(bottom[0]), vertex(bottom[1]), vertex(bottom[2], rise), vertex(bottom[3], rise)}},
              t.rotation % 2 == 0 ? PelSize{0, side} : PelSize{side, 0}, p);
  }
}

// The cursor's field centre, for the cross-hair and custom cursors, from its corner.
V centre(const Text& t) {
  if (t.cursor < 2) return {0, 0};
  return turn(t.rotation, int64_t{t.cw} / 2, int64_t{t.ch} / 2);
}

// After a character, the drawing point follows the cursor where they are coupled.
void cursor_moved(Render& r) {
  const Text& t = r.t;
  if (t.coupling != 0 && t.coupling != 1) return;
  const V p = cursor(t) + centre(t);
  r.g.px = p.x;
  r.g.py = p.y;
}

// The cursor's field is at the start of its line.
bool at_line_start(const Render& r) { return place(r.t) == line_start(r); }

// Draws a character at the cursor and advances.
void put(Render& r, const Char& c) {
  Text& t = r.t;
  pay(r);
  const Measure m = measure(r, c);
  const Box cell = cell_box(t, width_along(t) ? m.width : W(t) * m.fields);
  if (!fits(r, 0, cell) && !at_line_start(r)) new_line(r);
  // A field leaving the unit screen is pushed back in.
  const Box b = moved_box(cell, cursor(t));
  auto push = [](int64_t lo, int64_t hi) { return hi - lo > unit ? 0 : lo < 0 ? -lo : hi > unit ? unit - hi : 0; };
  set_cursor(t, cursor(t) + V{push(b.x0, b.x1), push(b.y0, b.y1)});
  if (!is_space(c) || c.accent >= 0 || t.underline || t.reverse || r.g.mode == 2) draw(r, c, m);
  set_cursor(t, cursor(t) + forward(t) * m.advance);
  cursor_moved(r);
  // The next field would not fit: the line is full.
  if (!fits(r, 0, one_cell(t))) owe(r);
}

// An accent that no character followed: in the field at the cursor, without advance.
void lone_accent(Render& r) {
  Text& t = r.t;
  if (t.accent < 0) return;
  const Char c{nc::set_supplement, t.accent, -1};
  t.accent = -1;
  pay(r);
  const std::shared_ptr<const Outline> gl = outline_of(r, c, measure(r, c).proportional, 0);
  const V cur = cursor(t);
  fill_outline(r, gl, unsnapped(cur.x, cur.y), t.reverse && r.g.mode == 2 ? entry_ink(r.g.bg) : drawing_ink(r));
}

constexpr std::string_view breakers = "!\"$%()[]<>{}^*+-/,.:;=?_~";
bool breaks_after(const Char& c) {
  return c.set == nc::set_primary && c.accent < 0 && breakers.find(static_cast<char>(c.code)) != std::string_view::npos;
}

// Draws the word gathered: on a new line if it does not fit this one, and a word longer than
// a line after an inner break character, else at the edge.
void flush_word(Render& r) {
  Text& t = r.t;
  if (t.word.empty()) return;
  const std::vector<Char> word = std::move(t.word);
  t.word.clear();
  pay(r);
  std::vector<Measure> ms;
  for (const Char& c : word) ms.push_back(measure(r, c));
  auto cell = [&](std::size_t i) { return cell_box(t, width_along(t) ? ms[i].width : W(t) * ms[i].fields); };
  // How many characters from i on fit from the cursor.
  auto fitting = [&](std::size_t i) {
    int64_t ahead = 0;
    std::size_t k = i;
    for (; k < word.size() && fits(r, ahead, cell(k)); ++k) ahead += ms[k].advance;
    return k - i;
  };
  bool fresh = at_line_start(r);
  std::size_t i = 0;
  while (i < word.size() && r.stop == running) {
    const std::size_t k = fitting(i);
    if (k == word.size() - i) {
      for (; i < word.size(); ++i) put(r, word[i]);
      break;
    }
    if (!fresh) {
      new_line(r);
      fresh = true;
      continue;
    }
    // Longer than a line: up to the last inner break character that fits, else the edge.
    std::size_t j = i + std::max<std::size_t>(k, 1);
    for (std::size_t b = i + k; b-- > i;) {
      if (breaks_after(word[b]) && b + 1 < word.size()) {
        j = b + 1;
        break;
      }
    }
    for (; i < j; ++i) put(r, word[i]);
    new_line(r);
  }
}

// One character as it came, after any accent it carries.
void typeset(Render& r, const Char& c) {
  Text& t = r.t;
  t.last = c;
  if (!t.wrap) {
    put(r, c);
    return;
  }
  if (is_space(c)) {
    flush_word(r);
    // A space that does not fit, or that would start the line an auto new line just made,
    // is dropped.
    const Measure m = measure(r, c);
    if (t.owe_apd || !fits(r, 0, cell_box(t, width_along(t) ? m.width : W(t)))) return;
    put(r, c);
    return;
  }
  if (c.set == nc::set_mosaic || is_kanji_pair(c)) {
    // Each a word of its own.
    flush_word(r);
    put(r, c);
    return;
  }
  t.word.push_back(c);
  if (t.word.size() >= max_word) flush_word(r);
}

void character(Render& r, int set, int code) {
  Text& t = r.t;
  if (set == nc::set_supplement && code >= 0x40 && code <= 0x4F) {
    // A non-spacing accent: it goes into the next character's field.
    lone_accent(r);
    t.accent = code;
    return;
  }
  const Char c{set, code, t.accent};
  t.accent = -1;
  typeset(r, c);
}

}  // namespace

void characters(Render& r, int set, std::span<const std::uint8_t> bytes, std::uint64_t since, std::uint64_t end) {
  const bool ninety_four = set == nc::set_primary || set == nc::set_supplement || set == nc::set_katakana ||
                           set == nc::set_katakana_g;
  // Each character at the clock of its last byte; the run ends at the clock of its end.
  const std::uint64_t now = r.now, begin = end >= bytes.size() ? end - bytes.size() : 0;
  auto arrived = [&](std::size_t last) {
    return end == 0 ? now : std::min(now, std::max(since, arrival_ms(begin + last + 1, r.opt.bps)));
  };
  for (std::size_t i = 0; i < bytes.size() && r.stop == running; ++i) {
    const int b = bytes[i] & 0x7F;
    r.now = arrived(i);
    if (nc::is_kanji_set(set)) {
      if (b == 0x20 || i + 1 == bytes.size()) {
        character(r, set, 0x20);
      } else {
        r.now = arrived(i + 1);
        character(r, set, b << 8 | (bytes[i + 1] & 0x7F));
        ++i;
      }
      continue;
    }
    // DEL of a 94-character set is no character.
    if (b == 0x7F && ninety_four) continue;
    character(r, set, b);
  }
  r.now = now;
}

void text_break(Render& r, bool other) {
  flush_word(r);
  lone_accent(r);
  if (other) {
    r.t.last.set = -1;
    pay(r);
  }
}

void home(Render& r) {
  // The top no higher than the display.
  const Box f = text_field(r);
  const Box c = one_cell(r.t);
  r.t.cx = f.x0 - c.x0;
  r.t.cy = f.y1 - c.y1;
}

void point_moved(Render& r) {
  Text& t = r.t;
  if (t.coupling != 0 && t.coupling != 2) return;
  const V c = V{r.g.px, r.g.py} + centre(t) * -1;
  set_cursor(t, c);
}

void cursor_control(Render& r, int code) {
  Text& t = r.t;
  t.last.set = -1;
  // An APR or APD makes the part of an auto new line that it would make itself.
  if (code == 0x0D && t.owe_apr) {
    apr(r);
    t.owe_apr = false;
    return;
  }
  if (code == 0x0A && t.owe_apd) {
    t.owe_apd = false;
    pay(r);
    row(r, true);
    return;
  }
  pay(r);
  switch (code) {
    case 0x08: {  // APB: past the line's start, its end on the row above
      const Measure m = measure(r, Char{nc::set_primary, 0x20, -1});
      set_cursor(t, cursor(t) + forward(t) * -m.advance);
      if (place(t) < line_start(r)) {
        const Box b = bounds(r, false);
        move_along(t, span_of(forward(t), b).hi - span_of(forward(t), one_cell(t)).hi);
        row(r, false);
      }
      break;
    }
    case 0x09: {  // APF: past the line's end, the start of the row below
      const Measure m = measure(r, Char{nc::set_primary, 0x20, -1});
      set_cursor(t, cursor(t) + forward(t) * m.advance);
      if (!fits(r, 0, one_cell(t))) {
        apr(r);
        row(r, true);
      }
      break;
    }
    case 0x0A:  // APD
      if (r.opt.lf_returns) apr(r);
      row(r, true);
      break;
    case 0x0B: row(r, false); break;  // APU
    case 0x0D: apr(r); break;         // APR
    case 0x1E: home(r); break;        // APH
    default: break;
  }
}

void attribute(Render& r, int index) {
  Text& t = r.t;
  auto size = [&](int64_t w, int64_t h) {
    t.cw = static_cast<std::int32_t>(w);
    t.ch = static_cast<std::int32_t>(h);
  };
  switch (index) {
    case 0x08: t.reverse = true; break;
    case 0x09: t.reverse = false; break;
    case 0x0A: size(unit / 80, unit * 5 / 128); break;  // SMALL
    case 0x0B: size(unit / 32, unit * 3 / 64); break;   // MEDIUM
    case 0x0C: size(unit / 40, unit * 5 / 128); break;  // NORMAL
    case 0x0D: size(unit / 40, unit * 5 / 64); break;   // WHEIGHT
    case 0x0F: size(unit / 20, unit * 5 / 64); break;   // WSIZE
    case 0x15: t.wrap = true; break;
    case 0x16: t.wrap = false; break;
    case 0x17: t.scroll = true; break;
    case 0x18: t.scroll = false; break;
    case 0x19: t.underline = true; break;
    case 0x1A: t.underline = false; break;
    case 0x0E:  // BLINKSTART: the drawing colour's entry blinks to black, twice a second
    case 0x1E: {  // BLINKSTOP: and no more
      if (r.g.ink.entry < 0) break;  // a direct colour has no entry
      Event ev{clock(r), Event::blink, static_cast<std::uint8_t>(r.g.ink.entry), 0, {}, {}};
      ev.to = static_cast<std::uint8_t>(r.g.mode == 2 ? r.g.bg : 0);
      ev.on = index == 0x0E ? 3 : 0;
      ev.off = index == 0x0E ? 2 : 0;
      r.d.events.push_back(ev);
      break;
    }
    default: break;  // protection, the cursor's visibility: nothing to see
  }
}

void repeat(Render& r, int n, bool to_eol) {
  Text& t = r.t;
  const Char c = t.last;
  if (c.set < 0) return;
  int k = 0;
  if (to_eol) {
    // Up to the end of the line, not past it.
    flush_word(r);
    pay(r);
    for (; k < max_eol_repeat && r.stop == running && !t.owe_apd; ++k) {
      const Measure m = measure(r, c);
      if (!fits(r, 0, cell_box(t, width_along(t) ? m.width : W(t) * m.fields))) break;
      put(r, c);
    }
  } else {
    for (; k < n && r.stop == running; ++k) typeset(r, c);
  }
  // Repetitions are work that no byte pays for.
  r.rd.taken += static_cast<std::uint64_t>(k);
  t.last = c;
}

}  // namespace plrender
