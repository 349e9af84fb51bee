#include "plrender/glyph.h"

#include <cairo-ft.h>
#include FT_BBOX_H

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "naplps/codes.h"
#include "plrender/jis0208.h"

namespace plrender {
namespace {

using naplps::set_kanji;
using naplps::set_kanji_old;
using naplps::set_katakana;
using naplps::set_katakana_g;
using naplps::set_mosaic;
using naplps::set_primary;
using naplps::set_supplement;

// A glyph in its span (the unit square, y up): the baseline 0.2 up, the em 0.85 high, and
// the reference advance of its face across the whole width.
constexpr double baseline = 0.2;
constexpr double em = 0.85;

// Supplementary set: the character of each code from 0x20; 0 draws nothing. 0x40..0x4F are
// combining accents. 0x56..0x5B and 0x65 are drawn as shapes, not from the font.
constexpr std::array<char16_t, 96> supplement{{
    /* 0x20 */ 0,      u'¡',   u'¢',   u'£',   u'$',   u'¥',   u'#',   u'§',
    /* 0x28 */ u'¤',   u'‘',   u'“',   u'«',   u'←',   u'↑',   u'→',   u'↓',
    /* 0x30 */ u'°',   u'±',   u'²',   u'³',   u'×',   u'µ',   u'¶',   u'·',
    /* 0x38 */ u'÷',   u'’',   u'”',   u'»',   u'¼',   u'½',   u'¾',   u'¿',
    /* 0x40 */ 0x20D7, 0x0300, 0x0301, 0x0302, 0x0303, 0x0304, 0x0306, 0x0307,
    /* 0x48 */ 0x0308, 0x0338, 0x030A, 0x0327, 0x0332, 0x030B, 0x0328, 0x030C,
    /* 0x50 */ u'—',   u'¹',   u'®',   u'©',   u'™',   u'♪',   u'─',   u'│',
    /* 0x58 */ u'╱',   u'╲',   u'◢',   u'◣',   u'⅛',   u'⅜',   u'⅝',   u'⅞',
    /* 0x60 */ u'Ω',   u'Æ',   u'Đ',   u'ª',   u'Ħ',   u'┼',   u'Ĳ',   u'Ŀ',
    /* 0x68 */ u'Ł',   u'Ø',   u'Œ',   u'º',   u'Þ',   u'Ŧ',   u'Ŋ',   u'ŉ',
    /* 0x70 */ u'ĸ',   u'æ',   u'đ',   u'ð',   u'ħ',   u'ı',   u'ĳ',   u'ŀ',
    /* 0x78 */ u'ł',   u'ø',   u'œ',   u'ß',   u'þ',   u'ŧ',   u'ŋ',   0,
}};

constexpr bool is_accent(int set, int code) {
  return set == set_supplement && code >= 0x40 && code <= 0x4F;
}

// Centre lines, diagonals, half-field triangles and the cross reach the field's edges, so
// that they join from one field to the next.
constexpr bool is_linechar(int code) { return (code >= 0x56 && code <= 0x5B) || code == 0x65; }

constexpr char32_t geta = 0x3013;

// Proportional spacing: width classes from code 0x20 to 0x7E, one digit each.
constexpr std::string_view primary_class =
    "9046999011993509"  // 0x20
    "5155555555035858"  // 0x30
    "9555555852555959"  // 0x40
    "5655959999949429"  // 0x50
    "1555555550450955"  // 0x60
    "555525999555059";  // 0x70
constexpr std::string_view supplement_class =
    "9095999691689797"  // 0x20
    "4944769091689998"  // 0x30
    "9222955049179482"  // 0x40
    "5199969999999999"  // 0x50
    "6965999599955969"  // 0x60
    "996560447996425";  // 0x70
static_assert(primary_class.size() == 95 && supplement_class.size() == 95);

// Advances for the narrow fields, n = 6..11, and the reduction of each class beyond.
constexpr int propmin = 6;
constexpr std::array<std::array<int, 10>, 6> proprows{{
    //  k: 0  1  2  3  4  5   6  7   8   9
    /* 6 */ {2, 3, 4, 3, 4, 5, 6, 4, 5, 6},
    /* 7 */ {3, 4, 5, 4, 5, 6, 7, 5, 6, 7},
    /* 8 */ {2, 3, 4, 4, 5, 6, 7, 6, 7, 8},
    /* 9 */ {3, 4, 5, 5, 6, 7, 8, 7, 8, 9},
    /* 10 */ {4, 5, 6, 6, 7, 8, 9, 8, 9, 10},
    /* 11 */ {3, 4, 6, 6, 7, 8, 10, 8, 10, 11},
}};
constexpr std::array<int, 10> propreduce{{6, 5, 4, 4, 3, 2, 1, 2, 1, 0}};

// ---- Fonts

// Its address names the FreeType face a cairo face owns.
constexpr cairo_user_data_key_t ft_key{};

// Each face has a FreeType library of its own, so that it can go whenever cairo drops it.
void release_face(void* p) {
  auto face = static_cast<FT_Face>(p);
  FT_Library lib = face->glyph->library;
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// A font file as fontconfig chose it.
struct Match {
  std::string file;
  int index = 0;
  std::string family;
  bool kanji = false;  // it has U+65E5
};

// fontconfig's choice for a family (with a language, and the characters it must have, when
// given), as the user's configuration substitutes and orders families.
bool match(FcConfig* cfg, const char* family, const char* lang, FcCharSet* need, Match& m) {
  FcPattern* pat = FcPatternCreate();
  if (pat == nullptr) return false;
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  if (lang != nullptr) FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
  if (need != nullptr) FcPatternAddCharSet(pat, FC_CHARSET, need);
  FcConfigSubstitute(cfg, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* font = FcFontMatch(cfg, pat, &res);
  FcPatternDestroy(pat);
  if (font == nullptr) return false;
  FcChar8* s = nullptr;
  bool ok = FcPatternGetString(font, FC_FILE, 0, &s) == FcResultMatch;
  if (ok) {
    m.file = reinterpret_cast<const char*>(s);
    if (FcPatternGetInteger(font, FC_INDEX, 0, &m.index) != FcResultMatch) m.index = 0;
    if (FcPatternGetString(font, FC_FAMILY, 0, &s) == FcResultMatch)
      m.family = reinterpret_cast<const char*>(s);
    FcCharSet* cs = nullptr;
    m.kanji = FcPatternGetCharSet(font, FC_CHARSET, 0, &cs) == FcResultMatch &&
              FcCharSetHasChar(cs, 0x65E5);
  }
  FcPatternDestroy(font);
  return ok;
}

// Advance of a character in em, or fallback if the face lacks it.
double advance_of(FT_Face f, char32_t c, double fallback) {
  FT_UInt idx = FT_Get_Char_Index(f, c);
  if (idx == 0 || f->units_per_EM == 0 ||
      FT_Load_Glyph(f, idx, FT_LOAD_NO_SCALE | FT_LOAD_IGNORE_TRANSFORM) != 0)
    return fallback;
  const double a = static_cast<double>(f->glyph->metrics.horiAdvance) / f->units_per_EM;
  return a > 0 ? a : fallback;
}

// The matched file as a face cairo can draw with; empty when it will not load or is no
// outline font.
Face load(const Match& m) {
  Face out;
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return out;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, m.file.c_str(), m.index, &face) != 0 || !FT_IS_SCALABLE(face) ||
      face->units_per_EM == 0) {
    FT_Done_FreeType(lib);  // frees the face too
    return out;
  }
  cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
  if (cairo_font_face_status(cf) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(cf, &ft_key, face, release_face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(cf);
    release_face(face);
    return out;
  }
  out.ft = face;
  out.cf = cf;
  return out;
}

// A second hold on the same face, with its own reference advance.
Face share(const Face& f, double advance) {
  Face out = f;
  out.cf = cairo_font_face_reference(f.cf);
  out.advance = advance;
  return out;
}

// ---- Geometry

// Maps the span (fields character positions from the field's corner) to the unit square,
// y up, mirrored as the field's signs say. False when there is nothing sensible to draw:
// cr in error, values not finite, or a span under a thousandth of a device pixel or over
// 100000 pixels on a side (cairo's fixed-point paths end there).
bool span(cairo_t* cr, const Field& f, int fields, cairo_matrix_t& m) {
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return false;
  if (!std::isfinite(f.x) || !std::isfinite(f.y) || !std::isfinite(f.w) || !std::isfinite(f.h))
    return false;
  const double a = std::fabs(f.w) * fields, b = std::fabs(f.h);
  static constexpr int cosq[4] = {1, 0, -1, 0};
  static constexpr int sinq[4] = {0, 1, 0, -1};
  const int q = (f.rotation % 4 + 4) % 4;
  const double c = cosq[q], s = sinq[q];
  const double mx = f.w < 0 ? -1 : 1, my = f.h < 0 ? -1 : 1;
  const double ox = f.w < 0 ? a : 0, oy = f.h < 0 ? b : 0;
  cairo_matrix_init(&m, c * mx * a, s * mx * a, -s * my * b, c * my * b, f.x + c * ox - s * oy,
                    f.y + s * ox + c * oy);
  for (auto [dx, dy] : {std::pair{m.xx, m.yx}, std::pair{m.xy, m.yy}}) {
    cairo_user_to_device_distance(cr, &dx, &dy);
    const double len = std::hypot(dx, dy);
    if (!(len >= 1e-3 && len <= 1e5)) return false;
  }
  return true;
}

// The device pel across the span's width (px) and height (py), in span units.
std::pair<double, double> span_pel(cairo_t* cr, const Field& f, int fields, Pel pel) {
  const Pel d = device_pel(cr, pel);
  const bool turned = (f.rotation % 2) != 0;
  return {(turned ? d.h : d.w) / (std::fabs(f.w) * fields), (turned ? d.w : d.h) / std::fabs(f.h)};
}

// Corners of shapes sit on whole device pixels: blocks and lines of neighbouring fields then
// meet without a seam of half-covered pixels, and a pel-wide line stays one pixel sharp.
void polygon(cairo_t* cr, std::initializer_list<std::pair<double, double>> pts) {
  cairo_new_sub_path(cr);
  for (auto [x, y] : pts) {
    cairo_user_to_device(cr, &x, &y);
    x = std::round(x);
    y = std::round(y);
    cairo_device_to_user(cr, &x, &y);
    cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
}

void box(cairo_t* cr, double x0, double y0, double x1, double y1) {
  polygon(cr, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// Line-drawing characters; lines are the pel swept from the centre or corner points.
void linechar(cairo_t* cr, int code, double px, double py) {
  px = std::min(px, 1.0);
  py = std::min(py, 1.0);
  const double c = 0.5, cx = c + px, cy = c + py;
  switch (code) {
    case 0x56: box(cr, 0, c, 1, cy); break;  // centre line across
    case 0x57: box(cr, c, 0, cx, 1); break;  // centre line up
    case 0x58: polygon(cr, {{0, 0}, {px, 0}, {1, 1 - py}, {1, 1}, {1 - px, 1}, {0, py}}); break;
    case 0x59: polygon(cr, {{1, 0}, {1, py}, {px, 1}, {0, 1}, {0, 1 - py}, {1 - px, 0}}); break;
    case 0x5A: polygon(cr, {{0, 0}, {1, 0}, {1, 1}}); break;
    case 0x5B: polygon(cr, {{0, 0}, {1, 0}, {0, 1}}); break;
    case 0x65:  // one outline, so that no fill rule can hollow the crossing
      // clang-format off
      polygon(cr, {{0, c}, {c, c}, {c, 0}, {cx, 0}, {cx, c}, {1, c},
                   {1, cy}, {cx, cy}, {cx, 1}, {c, 1}, {c, cy}, {0, cy}});
      // clang-format on
      break;
    default: break;
  }
}

// Mosaic blocks: bit, column (0 left), row (0 bottom).
struct Block {
  int bit, col, row;
};
constexpr std::array<Block, 6> blocks{
    {{0x01, 0, 2}, {0x02, 1, 2}, {0x04, 0, 1}, {0x08, 1, 1}, {0x10, 0, 0}, {0x40, 1, 0}}};

// The six blocks of the code; separated, within the span less one pel at its far sides.
bool mosaic(cairo_t* cr, int bits, const Field& f, double px, double py, bool separated) {
  double x0 = 0, y0 = 0, w = 1, h = 1;
  if (separated) {
    if (px >= 1 || py >= 1) return false;
    w = 1 - px;
    h = 1 - py;
    // The reduced field keeps the field's own lower-left corner, wherever a mirror puts it.
    if (f.w < 0) x0 = px;
    if (f.h < 0) y0 = py;
  }
  bool ink = false;
  for (const Block& b : blocks) {
    if ((bits & b.bit) == 0) continue;
    box(cr, x0 + b.col * w / 2, y0 + b.row * h / 3, x0 + (b.col + 1) * w / 2,
        y0 + (b.row + 1) * h / 3);
    ink = true;
  }
  return ink;
}

// The geta mark drawn without a font: two bars across the span, where IPAGothic has them.
void geta_bars(cairo_t* cr) {
  box(cr, 0.155, 0.335, 0.845, 0.456);
  box(cr, 0.155, 0.590, 0.845, 0.711);
}

// ---- Glyphs

// Outline measures of a glyph in em.
struct Metrics {
  double advance = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // ink box
  bool ink = false;
};

Metrics metrics(FT_Face f, FT_UInt idx) {
  Metrics m;
  if (FT_Load_Glyph(f, idx, FT_LOAD_NO_SCALE | FT_LOAD_IGNORE_TRANSFORM) != 0) return m;
  const double u = f->units_per_EM;
  m.advance = static_cast<double>(f->glyph->metrics.horiAdvance) / u;
  if (f->glyph->format != FT_GLYPH_FORMAT_OUTLINE || f->glyph->outline.n_contours <= 0) return m;
  FT_BBox bb;
  if (FT_Outline_Get_BBox(&f->glyph->outline, &bb) != 0) return m;
  m.x0 = static_cast<double>(bb.xMin) / u;
  m.y0 = static_cast<double>(bb.yMin) / u;
  m.x1 = static_cast<double>(bb.xMax) / u;
  m.y1 = static_cast<double>(bb.yMax) / u;
  m.ink = true;
  return m;
}

// A character of a face, found by its code point, and the reference advance it is placed
// with: its face's own, or that of the face it stands in for.
struct Found {
  const Face* face = nullptr;
  FT_UInt idx = 0;
  double advance = 1;
};

Found find(const Face& f, char32_t cp) {
  if (f.ft == nullptr || cp == 0) return {};
  const FT_UInt idx = FT_Get_Char_Index(f.ft, cp);
  return idx == 0 ? Found{} : Found{&f, idx, f.advance};
}

// Primary and supplementary characters: the monospace face, else the face for what it lacks.
// Proportional spacing takes the proportional face first, and the others at its scale, so
// that a stand-in letter is as big as its neighbours.
Found find_latin(const Fonts& fo, char32_t cp, bool proportional) {
  if (proportional) {
    if (const Found g = find(fo.prop, cp); g.face != nullptr) return g;
  }
  Found g = find(fo.mono, cp);
  if (g.face == nullptr) g = find(fo.extra, cp);
  if (proportional && g.face != nullptr && fo.prop.ft != nullptr) g.advance = fo.prop.advance;
  return g;
}

// The code point of a primary or supplementary code that comes from a font, else 0.
char32_t latin_char(int set, int code) {
  if (code < 0x21 || code > 0x7E) return 0;
  if (set == set_primary) return static_cast<char32_t>(code);
  if (set == set_supplement && !is_linechar(code))
    return supplement[static_cast<size_t>(code - 0x20)];
  return 0;
}

// Where a glyph goes in its span: the origin, and span units per em across and up.
struct Place {
  double ox = 0, oy = baseline, sx = 1, sy = em;
};

// Squeezes the glyph towards the span's centre line and its baseline where its ink would
// leave the span, so that a character never marks its neighbours' fields. A squeezed glyph
// keeps a sliver of margin, as the rasteriser may round its edge outwards.
Place inside(Place p, const Metrics& m) {
  constexpr double margin = 0.003;
  const double reach = std::max(0.5 - (p.ox + m.x0 * p.sx), p.ox + m.x1 * p.sx - 0.5);
  if (reach > 0.5) {
    const double k = (0.5 - margin) / reach;
    p.ox = 0.5 + (p.ox - 0.5) * k;
    p.sx *= k;
  }
  if (p.oy <= margin || p.oy >= 1 - margin) return p;
  const double bottom = p.oy + m.y0 * p.sy, top = p.oy + m.y1 * p.sy;
  double k = 1;
  if (bottom < 0) k = std::min(k, (p.oy - margin) / (p.oy - bottom));
  if (top > 1) k = std::min(k, (1 - margin - p.oy) / (top - p.oy));
  p.sy *= k;
  return p;
}

// A spacing glyph: the reference advance across the span, the glyph's own advance centred in
// it, so that a font other than the reference (or a proportional one) still sits in the
// middle of the field.
Place place_spacing(double advance, const Metrics& m) {
  Place p;
  p.sx = 1 / advance;
  p.ox = (1 - m.advance * p.sx) / 2;
  return inside(p, m);
}

// Where a glyph's ink lies in the span: the horizontal centre and the top.
struct Ink {
  double cx = 0.5, top = 0;
  bool found = false;
};

// An accent centred on the base's ink. A mark above is raised to clear the base's top by a
// small gap, and flattened (to no less than 0.4) to keep inside the span; where even that
// does not do, it comes down onto the letter.
Place place_accent(double advance, const Metrics& m, const Ink& base) {
  Place p;
  p.sx = 1 / advance;
  p.ox = base.cx - (m.x0 + m.x1) / 2 * p.sx;
  if (base.found && m.y0 > 0) {
    constexpr double gap = 0.04;
    const double bottom = std::max(p.oy + m.y0 * p.sy, base.top + gap);
    const double height = (m.y1 - m.y0) * p.sy, room = 1 - bottom;
    if (height > room) p.sy *= std::max(0.4, room / height);
    p.oy = bottom - m.y0 * p.sy;
    p.oy -= std::max(0.0, p.oy + m.y1 * p.sy - 1);
  }
  return inside(p, m);
}

// Appends glyph g at its place in the span, which cr's transform maps to the unit square.
void outline(const Fonts& fo, cairo_t* cr, Found g, const Place& p) {
  cairo_matrix_t fm;
  // cairo's font space has y down, the span y up.
  cairo_matrix_init(&fm, p.sx, 0, 0, -p.sy, 0, 0);
  cairo_set_font_face(cr, g.face->cf);
  cairo_set_font_matrix(cr, &fm);
  cairo_set_font_options(cr, fo.options);
  const cairo_glyph_t cg{g.idx, p.ox, p.oy};
  cairo_glyph_path(cr, &cg, 1);
}

bool spacing_glyph(const Fonts& fo, cairo_t* cr, Found g) {
  const Metrics m = metrics(g.face->ft, g.idx);
  if (!m.ink) return false;
  outline(fo, cr, g, place_spacing(g.advance, m));
  return true;
}

// The geta mark over the span: the font's, squeezed to the span, else two bars.
bool geta_mark(const Fonts& fo, cairo_t* cr) {
  const Found g = find(fo.kanji, geta);
  if (g.face == nullptr || !spacing_glyph(fo, cr, g)) geta_bars(cr);
  return true;
}

Ink ink_of(Found g) {
  if (g.face == nullptr) return {};
  const Metrics m = metrics(g.face->ft, g.idx);
  if (!m.ink) return {};
  const Place p = place_spacing(g.advance, m);
  return {p.ox + (m.x0 + m.x1) / 2 * p.sx, p.oy + m.y1 * p.sy, true};
}

bool accent_glyph(const Fonts& fo, cairo_t* cr, int accent, const Ink& base, bool proportional) {
  const Found g = find_latin(fo, latin_char(set_supplement, accent), proportional);
  if (g.face == nullptr) return false;
  const Metrics m = metrics(g.face->ft, g.idx);
  if (!m.ink) return false;
  outline(fo, cr, g, place_accent(g.advance, m, base));
  return true;
}

// The accent sits above the letter, not below it or across it.
bool mark_above(const Fonts& fo, int accent, bool proportional) {
  const Found g = find_latin(fo, latin_char(set_supplement, accent), proportional);
  if (g.face == nullptr) return false;
  const Metrics m = metrics(g.face->ft, g.idx);
  return m.ink && m.y0 > 0;
}

// Draws in the span; px and py are the pel in span units. Shapes need no font.
bool draw(Fonts& fo, cairo_t* cr, int set, int code, const Field& f, double px, double py,
          bool separated) {
  switch (set) {
    case set_primary:
    case set_supplement: {
      if (set == set_supplement && is_linechar(code)) {
        linechar(cr, code, px, py);
        return true;
      }
      if (latin_char(set, code) == 0) return false;
      fonts_open(fo);
      const Found g = find_latin(fo, latin_char(set, code), f.proportional);
      if (g.face == nullptr) return false;
      if (is_accent(set, code)) return accent_glyph(fo, cr, code, {}, f.proportional);
      return spacing_glyph(fo, cr, g);
    }
    case set_mosaic: {
      const bool mosaic_code = (code >= 0x20 && code <= 0x3F) || (code >= 0x5F && code <= 0x7F);
      if (!mosaic_code) return false;
      return mosaic(cr, code & 0x5F, f, px, py, separated);
    }
    case set_katakana:
    case set_katakana_g: {
      if (code <= 0x20 || code >= 0x7F) return false;
      fonts_open(fo);
      const Found g =
          code <= 0x5F ? find(fo.kana, static_cast<char32_t>(0xFF61 + code - 0x21)) : Found{};
      return (g.face != nullptr && spacing_glyph(fo, cr, g)) || geta_mark(fo, cr);
    }
    case set_kanji:
    case set_kanji_old: {
      if (code == 0x2121) return false;
      fonts_open(fo);
      const int row = (code >> 8) - 0x21, cell = (code & 0xFF) - 0x21;
      const bool defined =
          code >= 0 && code <= 0xFFFF && row >= 0 && row < 94 && cell >= 0 && cell < 94;
      const char32_t cp = defined ? fo.jis[static_cast<size_t>(row * 94 + cell)] : 0;
      const Found g = find(fo.kanji, cp);
      return (g.face != nullptr && spacing_glyph(fo, cr, g)) || geta_mark(fo, cr);
    }
    default: return false;
  }
}

}  // namespace

// ---- Public

void fonts_open(Fonts& fo) {
  if (fo.tried) return;
  fo.tried = true;
  std::string& msg = fo.missing;
  auto note = [&msg](std::string_view s) {
    if (!msg.empty()) msg += "; ";
    msg += s;
  };
  fo.options = cairo_font_options_create();
  cairo_font_options_set_hint_style(fo.options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(fo.options, CAIRO_HINT_METRICS_OFF);
  fo.jis = jis0208;
  if (fo.jis[0] == 0) note("built without a JIS X 0208 table: kanji are drawn as geta marks");
  fo.config = FcInitLoadConfigAndFonts();
  if (fo.config == nullptr) {
    note("fontconfig cannot be set up: no text is drawn");
    return;
  }

  Match m;
  if (match(fo.config, "DejaVu Sans Mono", nullptr, nullptr, m)) fo.mono = load(m);
  if (fo.mono.ft == nullptr) {
    note("no font for text: letters are not drawn");
  } else {
    fo.mono.advance = advance_of(fo.mono.ft, U'0', 0.6);
    // Ask for what the face lacks of its two sets; the charset outweighs the family.
    FcCharSet* lack = FcCharSetCreate();
    for (int set : {set_primary, set_supplement})
      for (int code = 0x21; code <= 0x7E; ++code)
        if (char32_t cp = latin_char(set, code); cp != 0 && find(fo.mono, cp).face == nullptr)
          FcCharSetAddChar(lack, cp);
    Match x;
    if (FcCharSetCount(lack) > 0 && match(fo.config, "DejaVu Sans Mono", nullptr, lack, x) &&
        (x.file != m.file || x.index != m.index)) {
      fo.extra = load(x);
      fo.extra.advance = fo.mono.advance;
    }
    FcCharSetDestroy(lack);
  }

  // Its scale fits the width classes: an n, of the commonest class, takes three quarters of
  // the field, as it does in the advances.
  Match p;
  if (match(fo.config, "DejaVu Sans", nullptr, nullptr, p)) fo.prop = load(p);
  if (fo.prop.ft != nullptr) fo.prop.advance = advance_of(fo.prop.ft, U'n', 0.6) * 4 / 3;

  Match j;
  if (match(fo.config, "IPAGothic", "ja", nullptr, j) && j.kanji) fo.kana = load(j);
  if (fo.kana.ft != nullptr) {
    fo.kana.advance = advance_of(fo.kana.ft, 0xFF71, 0.5);
    fo.kanji = share(fo.kana, advance_of(fo.kana.ft, 0x65E5, 1.0));
    fo.japanese = true;
  } else {
    note("no Japanese font: fontconfig gives \"" + (j.family.empty() ? "nothing" : j.family) +
         "\" for IPAGothic, without kanji; katakana and kanji are drawn as geta marks");
  }
}

void fonts_close(Fonts& fo) {
  for (Face* f : {&fo.mono, &fo.extra, &fo.prop, &fo.kana, &fo.kanji})
    if (f->cf != nullptr) cairo_font_face_destroy(f->cf);
  if (fo.options != nullptr) cairo_font_options_destroy(fo.options);
  if (fo.config != nullptr) FcConfigDestroy(fo.config);
  fo.mono = fo.extra = fo.prop = fo.kana = fo.kanji = Face{};
  fo.options = nullptr;
  fo.config = nullptr;
  fo.tried = false;
  fo.missing.clear();
  fo.japanese = false;
  fo.jis.fill(0);
}

void fonts_release_statics() {
  cairo_debug_reset_static_data();
  FcFini();
}

int glyph_fields(int set) { return naplps::is_kanji_set(set) ? 2 : 1; }

Glyph glyph_path(Fonts& fo, cairo_t* cr, int set, int code, const Field& f, Pel pel,
                 bool separated) {
  Glyph g;
  g.fields = glyph_fields(set);
  g.spacing = !is_accent(set, code);
  cairo_matrix_t m;
  if (!span(cr, f, g.fields, m)) return g;
  // The pel in device pixels, before the span's transform replaces the unit screen's.
  const auto [px, py] = span_pel(cr, f, g.fields, pel);
  // The path lives outside the saved state and keeps what is appended.
  cairo_save(cr);
  cairo_transform(cr, &m);
  g.ink = draw(fo, cr, set, code, f, px, py, separated);
  cairo_restore(cr);
  return g;
}

Glyph accented_path(Fonts& fo, cairo_t* cr, int accent, int set, int code, const Field& f, Pel pel,
                    bool separated) {
  if (!is_accent(set_supplement, accent)) return glyph_path(fo, cr, set, code, f, pel, separated);
  Glyph g;
  g.fields = glyph_fields(set);
  g.spacing = !is_accent(set, code);
  cairo_matrix_t m;
  if (!span(cr, f, g.fields, m)) return g;
  const auto [px, py] = span_pel(cr, f, g.fields, pel);
  fonts_open(fo);
  // Under a mark above, i and j drop their dots, as their accented letters do.
  Found dotless;
  if (set == set_primary && (code == 'i' || code == 'j') && mark_above(fo, accent, f.proportional))
    dotless = find_latin(fo, code == 'i' ? 0x0131 : 0x0237, f.proportional);
  const Found base = dotless.face != nullptr ? dotless
                     : is_accent(set, code)  ? Found{}
                                             : find_latin(fo, latin_char(set, code), f.proportional);
  cairo_save(cr);
  cairo_transform(cr, &m);
  g.ink = accent_glyph(fo, cr, accent, ink_of(base), f.proportional);
  if (dotless.face != nullptr ? spacing_glyph(fo, cr, dotless)
                              : draw(fo, cr, set, code, f, px, py, separated))
    g.ink = true;
  cairo_restore(cr);
  return g;
}

Pel device_pel(cairo_t* cr, Pel pel) {
  // One device pixel along each axis of the unit screen.
  double xx = 1, xy = 0, yx = 0, yy = 1;
  cairo_device_to_user_distance(cr, &xx, &xy);
  cairo_device_to_user_distance(cr, &yx, &yy);
  const double px = std::hypot(xx, xy), py = std::hypot(yx, yy);
  // A side already whole in pixels stays so, whatever the rounding of its division.
  auto whole = [](double side, double pixel) {
    if (!std::isfinite(side) || !(pixel > 0)) return pixel;
    return std::max(1.0, std::ceil(std::fabs(side) / pixel - 1e-6)) * pixel;
  };
  return {whole(pel.w, px), whole(pel.h, py)};
}

int propadvance(int n, int k) {
  k = std::clamp(k, 0, 9);
  n = std::min(n, 1 << 16);  // keeps n * 256 * 11 inside an int
  const auto kk = static_cast<size_t>(k);
  if (n < propmin) return std::max(1, proprows[0][kk] * std::max(n, 0) / propmin);
  if (n < propmin + static_cast<int>(proprows.size()))
    return proprows[static_cast<size_t>(n - propmin)][kk];
  int x = n * 256 * 11 / 13;
  x = ((x - 256) | 256) - 256;
  const int f = x / 256;
  // floor((R*f*256/6 + 128) / 256), in integers: all terms are positive.
  return n - (propreduce[kk] * f * 256 + 6 * 128) / (6 * 256);
}

int widthclass(int set, int code) {
  if (code < 0x20 || code > 0x7E) return 9;
  const auto i = static_cast<size_t>(code - 0x20);
  if (set == set_primary) return primary_class[i] - '0';
  if (set == set_supplement) return supplement_class[i] - '0';
  return 9;
}

}  // namespace plrender
