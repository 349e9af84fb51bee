// plrender: draws NAPLPS pages as pictures.
//
// A page is interpreted into a display list (shapes in user units, each with a paint that
// names a colour-map entry or a direct colour), and the list is drawn onto a cairo surface
// once the page has ended, so that the final colour map colours everything drawn with it.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "naplps/decoder.h"

namespace plrender {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

/// The colour-map entries after a reset.
extern const std::array<Rgb, 16> default_map;

/// A colour as the display list keeps it.
struct Ink {
  std::int8_t entry = ink_none;  // colour-map entry 0..15, ink_direct, or ink_none
  Rgb rgb;                        // the colour itself when entry is ink_direct
  static constexpr std::int8_t ink_direct = -1;
  static constexpr std::int8_t ink_none = -2;  // nothing painted
  friend constexpr bool operator==(const Ink&, const Ink&) = default;
};

/// Fill patterns of TEXTURE, in the order of its field.
enum Pattern : std::uint8_t { solid = 0, vertical = 1, horizontal = 2, cross = 3, mask_a = 4 };

/// How a shape is painted.
struct Paint {
  Ink fg;                        // the "on" parts
  Ink bg;                        // the "off" parts of a pattern; ink_none leaves them untouched
  std::uint8_t pattern = solid;  // Pattern; masks come with bitmap
  std::int32_t pw = 0, ph = 0;   // hatching: the pel as DOMAIN gave it, fixed point; the painter
                                 // rounds it to its pixels (pel_pixels)
  std::int32_t bitmap = -1;      // mask fills: index into Display::bitmaps
  float mw = 0, mh = 0;          // mask fills: the mask size, user units, signed
  float mx = 0, my = 0;          // mask fills: where a tile starts, user units, not snapped
  std::uint8_t turn = 0;         // mask fills: quarter turns of the tiles, counter-clockwise
  friend constexpr bool operator==(const Paint&, const Paint&) = default;
};

/// A pel side, fixed point and signed, in whole device pixels at scale pixels per unit:
/// rounded up, at least one, so that a pel of 0 still covers a pixel.
inline int pel_pixels(std::int32_t v, double scale) {
  const double px = std::ceil(std::fabs(static_cast<double>(v)) / naplps::unit * scale - 1e-9);
  return px < 1 ? 1 : px > 65535 ? 65535 : static_cast<int>(px);
}

/// A point of the display list, in user units (x 0..1 across, y 0..0.78125 up).
struct Pt {
  float x, y;
};

/// A character's outline with its field's corner at (0, 0), contours counter-clockwise.
struct Outline {
  std::vector<Pt> pts;
  std::vector<std::uint32_t> cend;  // end of each contour in pts
  bool snap = false;                // pixel-bound shapes (mosaics, line drawing, a pattern's
                                    // characters): the painter snaps each point as it snaps the corner
};

/// How the painter places a point of a contour (Display::how): snapped to the corner of a
/// pixel of its surface unless loose, then moved by the contour's pel, rounded up to whole
/// pixels, once along each axis that a bit names.
namespace how {
constexpr std::uint8_t loose = 1;  // as it is: a point that the flattening of a curve made
constexpr std::uint8_t east = 2, west = 4, north = 8, south = 16;  // a pel to the right, left, up, down
}  // namespace how

/// The pel of a contour's moves, fixed point, both sides at least 0: the painter rounds each
/// up to whole pixels of its surface (pel_pixels).
struct PelSize {
  std::int32_t w = 0, h = 0;
  friend constexpr bool operator==(const PelSize&, const PelSize&) = default;
};

/// A line texture as the painter draws it: the pieces of an outline that the texture turns
/// on, or its gaps, each the pel swept along it, measured in pels rounded up to the pixels
/// of the surface, as a terminal counts them on its own.
struct LineTexture {
  std::int32_t pw = 0, ph = 0;  // the pel as DOMAIN gave it, signed
  std::uint8_t texture = 1;     // 1 dotted, 2 dashed, 3 dot-dash
  bool on = true;               // the pieces it turns on, else its gaps
  bool closed = false;          // the last point joins the first
  friend constexpr bool operator==(const LineTexture&, const LineTexture&) = default;
};

/// A character drawn: an outline that the display list shares, with its field's corner here.
struct GlyphUse {
  std::uint32_t outline;  // index into Display::outlines
  float x, y;             // the corner, user units, not snapped: the painter snaps it to its
                          // pixels. The page's fixed point and its sums fit a float exactly.
};

/// One drawn object: closed contours filled with a paint, or the whole display cleared.
struct Shape {
  std::uint32_t c0, c1;  // its contours: Display::cend[c0..c1)
  std::uint32_t paint;   // index into Display::paints
  bool evenodd;          // the even-odd rule, else non-zero winding
  bool clear;            // paints the whole surface; no contours
  std::uint32_t points;  // in its contours, glyphs' included
};

/// A mask bitmap, one bit per cell, rows bottom first.
struct Bitmap {
  int w = 0, h = 0;
  std::vector<std::uint8_t> bits;  // w * h, 0 or 1
  bool used = false;               // a shape paints through it: a new pattern needs a new bitmap
};

/// Something that happens to the display between drawings, for a playback of the page.
struct Event {
  enum Kind : std::uint8_t { wait, colour, cleared, blink, unblink };  // unblink: all processes end
  std::uint32_t at;            // the page's clock when it happened (Render::now)
  Kind kind;
  std::uint8_t entry = 0;      // colour: the colour-map entry written; blink: the entry that blinks
  std::uint16_t counts = 0;    // wait: the sum of its counts, as the stream gives them
  Rgb before, after;           // colour: the entry's colour before and after
  std::uint8_t to = 0;         // blink: the entry whose colour it blinks to
  std::uint8_t on = 0, off = 0, delay = 0;  // blink: tenths of a second; on or off 0 ends the entry's
};

/// The display list of a page.
struct Display {
  std::vector<Pt> pts;               // points of the contours kept as points, user units, not snapped
  std::vector<std::uint8_t> how;     // for each point of pts, how the painter places it (how::)
  std::vector<std::uint32_t> cend;   // for each contour, the end of its points in pts (none for a glyph)
  std::vector<std::uint32_t> ref;    // for each contour: the glyph it stands for, all its contours (an
                                     // index into uses); pel_ref + the index into pels of the pel its
                                     // points move by; texture_ref + the index into textures of the
                                     // line texture its points are an outline of; or no_ref
  std::vector<PelSize> pels;         // pels of contours, shared
  std::vector<LineTexture> textures; // line textures of outlines, shared
  std::vector<GlyphUse> uses;        // glyphs drawn
  std::vector<std::shared_ptr<const Outline>> outlines;  // shared by the glyphs
  std::unordered_map<const Outline*, std::uint32_t> outline_index;  // where each is in outlines
  std::size_t points = 0;            // in all contours, glyphs' included
  static constexpr std::uint32_t no_ref = UINT32_MAX;
  static constexpr std::uint32_t pel_ref = 2u << 30, texture_ref = 3u << 30, kind = 3u << 30;
  static constexpr bool is_glyph(std::uint32_t ref) { return (ref & kind) == 0; }
  std::vector<std::uint32_t> at;     // for each contour, the page's clock when it was drawn
  std::vector<Event> events;         // pauses, colour-map changes and clears since the page began
  std::uint32_t cleared = 0;         // the page's clock at the clear that the shapes start with
  std::vector<Shape> shapes;         // in painter's order
  std::vector<Paint> paints;         // shared by shapes
  std::vector<Bitmap> bitmaps;       // mask patterns, kept when the display is cleared
  std::array<Rgb, 16> map = default_map;  // the colour map as it is now, which colours every entry drawn
  std::size_t objects = 0;           // contours drawn since the start: a slide show's changes
  std::uint64_t cost = 0;            // work spent since the start, in budget units (budget.h)
};

/// A contour as the painter takes it: its points, how each is placed (empty for a glyph's:
/// each at the corner as it is, or snapped if the outline snaps), the glyph's corner, which
/// the painter snaps, and the pel that the points move by.
struct ContourView {
  std::span<const Pt> pts;
  std::span<const std::uint8_t> how;
  double ox = 0, oy = 0;
  bool glyph = false;
  bool snap = false;  // a glyph whose outline snaps
  PelSize pel;
  const LineTexture* texture = nullptr;  // an outline that the painter textures
};

/// Calls fn(view) for each contour that contour k of d stands for: its own, or each of a
/// glyph's outline at the glyph's corner.
template <class Fn>
void for_contours(const Display& d, std::uint32_t k, Fn fn) {
  const std::uint32_t g = d.ref[k];
  if (!Display::is_glyph(g)) {
    const std::uint32_t b = k == 0 ? 0 : d.cend[k - 1];
    ContourView v;
    v.pts = {d.pts.data() + b, d.cend[k] - b};
    v.how = {d.how.data() + b, d.cend[k] - b};
    if (g != Display::no_ref && (g & Display::kind) == Display::pel_ref) v.pel = d.pels[g & ~Display::kind];
    if (g != Display::no_ref && (g & Display::kind) == Display::texture_ref) v.texture = &d.textures[g & ~Display::kind];
    fn(v);
    return;
  }
  const GlyphUse& u = d.uses[g];
  const Outline& o = *d.outlines[u.outline];
  std::uint32_t b = 0;
  for (const std::uint32_t e : o.cend) {
    ContourView v;
    v.pts = {o.pts.data() + b, e - b};
    v.ox = u.x;
    v.oy = u.y;
    v.glyph = true;
    v.snap = o.snap;
    fn(v);
    b = e;
  }
}

/// The drawing state of PDI instructions.
struct Graphics {
  std::int64_t px = 0, py = 0;    // drawing point, fixed point, never wrapped
  std::int32_t pw = 0, ph = 0;    // logical pel as DOMAIN gave it
  int mode = 0;                   // colour mode 0, 1 or 2
  Ink ink{Ink::ink_direct, {255, 255, 255}};  // drawing colour: direct in mode 0, an entry else
  int bg = 0;                     // background entry of mode 2
  int pattern = solid;            // TEXTURE fill pattern 0..7
  bool highlight = false;
  int linetex = 0;                // 0 solid, 1 dotted, 2 dashed, 3 dot-dash
  std::int32_t mw = 0, mh = 0;    // mask size
  std::array<int, 4> masks{-1, -1, -1, -1};  // masks A-D: index into Display::bitmaps, -1 undefined
  std::int64_t fx = 0, fy = 0;    // active field: origin
  std::int64_t fw = naplps::unit, fh = naplps::unit;  // and signed size
};

/// A character as it came: its set, its code (row * 256 + cell for kanji, else 7 bits) and
/// the non-spacing accent of the supplementary set sent before it, or -1.
struct Char {
  int set = -1, code = 0, accent = -1;
};

/// Text state: what the characters and cursor controls work on.
struct Text {
  std::int64_t cx = 0, cy = 0;    // cursor: lower-left corner of the next character field
  std::int32_t cw = naplps::unit / 40, ch = naplps::unit * 5 / 128;  // character field
  int spacing = 0;                // 1, 5/4, 3/2, proportional
  int path = 0;                   // right, left, up, down
  int rotation = 0;               // 0, 90, 180, 270 degrees
  int cursor = 0;                 // underscore, block, cross-hair, custom
  int coupling = 0;               // together, cursor leads, point leads, independent
  int rows = 0;                   // row spacing 1, 5/4, 3/2, 2

  int accent = -1;                // a non-spacing accent waiting for the next character
  Char last;                      // the character REPEAT repeats; set -1 once anything else came
  std::vector<Char> word;         // word wrap: the characters of the word being gathered
  bool owe_apr = false, owe_apd = false;    // an auto new line is due before what comes next
  bool underline = false, reverse = false, wrap = false, scroll = false;
};

struct Render;
/// A slide show's hook: called with the screen as it stands at each WAIT and before each
/// clear of the display, with the context it was set with.
using Screen = void (*)(Render& r, void* ctx);

struct Fonts;

/// What a character's outline depends on besides its position: the character, its field
/// and pel, and the grid it is made on: the reference grid whatever the picture, or a
/// pattern's cells.
struct GlyphKey {
  int set, code, accent;
  std::int32_t w, h;    // the character field
  std::int32_t pw, ph;  // the pel, for line drawing and separated mosaics
  std::int32_t cell;    // proportional spacing: the cell's width, into which the ink is fitted; else 0
  int rotation;
  bool proportional;    // letters from the proportional face
  bool separated;
  std::int32_t gx, gy;  // the grid: a pattern's cells per unit both ways, or 0 for the
                        // reference grid
  friend constexpr bool operator==(const GlyphKey&, const GlyphKey&) = default;
};
struct GlyphHash {
  std::size_t operator()(const GlyphKey& k) const {
    std::uint64_t v = 0;
    for (std::int64_t x : {std::int64_t{k.set}, std::int64_t{k.code}, std::int64_t{k.accent}, std::int64_t{k.w},
                           std::int64_t{k.h}, std::int64_t{k.pw}, std::int64_t{k.ph}, std::int64_t{k.cell},
                           std::int64_t{k.rotation * 4 + k.proportional * 2 + k.separated}, std::int64_t{k.gx},
                           std::int64_t{k.gy}})
      v = (v ^ static_cast<std::uint64_t>(x)) * 0x100000001b3u;
    return static_cast<std::size_t>(v ^ (v >> 29));
  }
};
/// Outlines already made, in user units, for pictures of any size; asking the fonts again
/// costs far more.
struct Glyphs {
  std::size_t points = 0;  // in all outlines of map, which bound its memory
  std::unordered_map<GlyphKey, std::shared_ptr<const Outline>, GlyphHash> map;
};

/// Why a page stopped before its end.
enum Stop : int { running = 0, too_long = 1, too_costly = 2, too_many_screens = 3 };

/// What the command line asks of every page.
struct Options {
  int width = 640, height = 480;   // image size in pixels
  bool lf_returns = true;          // APD also returns to the line start; -n: it only moves down
  bool entry0 = false;             // SETCOLOR may write colour-map entry 0
  std::uint64_t max_bytes = std::uint64_t{16} << 20;  // bytes executed, macros included
  std::uint64_t max_cost = std::uint64_t{1} << 32;     // budget units of work (budget.h)
  Screen screen = nullptr;          // slide shows: called at the end of each screen, else nullptr
  void* screen_ctx = nullptr;       // passed to screen
  std::uint32_t bps = 1200;         // the line's speed, bits a second, for the page's clock; 0 at once
  Screen scene = nullptr;           // playback: called before the page's display drops or moves what it
                                    // holds (a clear, a scroll), with the display as it stands
  void* scene_ctx = nullptr;        // passed to scene
};

/// What the page has defined: macros and DRCS, and the bookkeeping of definitions that run.
struct Definitions {
  std::array<std::vector<std::uint8_t>, 96> macros;  // bodies of macros 0x20..0x7F
  std::vector<std::vector<std::uint8_t>> retired;    // deleted bodies, which may still be running
  int pdefining = -1;              // DEFPMACRO being run: its id, which counts as undefined
  int nesting = 0;                 // definitions running inside one another
  std::array<int, 96> drcs{};      // DRCS 0x20..0x7F: index into Display::bitmaps, -1 a space
};

/// The whole state of one page, by concern. A fresh instance renders a fresh page.
struct Render {
  Options opt;                      // the command line's choices, kept from page to page
  naplps::Reader rd;                // the reader: the stream as read, its code-extension state
  Graphics g;                       // the graphics state: point, colours, field, textures
  Text t;                           // the text state: cursor, character size, path
  Definitions defs;                 // the definitions: macros, DRCS
  Display d;                        // the display: what is drawn so far
  int stop = running;               // Stop
  bool too_deep = false;            // a macro call or definition past the nesting bound was skipped

  Fonts* fonts = nullptr;           // the run's fonts, borrowed; without them no character is drawn
  Glyphs glyphs;                    // outlines already made, kept from page to page
  int cells = 0;                    // the grid drawn on: a pattern's cells per unit, 0 the reference grid
  std::uint64_t now = 0;            // the page's clock, milliseconds of play: when the bytes of what is
                                    // being executed have arrived (a macro's when its call has), plus
                                    // the pauses of WAIT before it
  std::vector<std::uint32_t> pixels;  // the picture after draw(): rows of 0x00RRGGBB
};

/// The page's clock as the display list keeps it, saturating.
inline std::uint32_t clock(const Render& r) { return r.now > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(r.now); }

/// Sets the default map and clears the display, as at the start of a page.
void start(Render& r);
/// Interprets a page from r's present state into the display list.
void interpret(Render& r, std::span<const std::uint8_t> page);
/// The same, reading the page from a stream; false on a read error.
bool interpret(Render& r, std::FILE* in);
/// Draws the display list into r.pixels, width by height.
void draw(Render& r);
/// A fresh page: start, interpret and draw.
void render(Render& r, std::span<const std::uint8_t> page);

/// The colour of a pixel after draw().
inline Rgb pixel(const Render& r, int x, int y) {
  const std::uint32_t v = r.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(r.opt.width) +
                                   static_cast<std::size_t>(x)];
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

/// Takes the bytes of an image as they are made.
using Put = void (*)(void* ctx, const unsigned char* data, std::size_t n);
/// Writes r.pixels as a PNG image through put; false when the image cannot be made.
bool write_png(const Render& r, Put put, void* ctx);

/// Kinds of picture.
enum class Format : int { png, svg, pdf, gif, webp, html };  // gif, webp: animations; html: a web page that plays
/// The bytes of an SVG or PDF document at most.
constexpr std::uint64_t max_document = std::uint64_t{64} << 20;
/// What write_vector made: nothing, the whole picture, or as much as fits in the bound.
enum class Written : int { failed, whole, cut };
/// Writes r's display list as an SVG or PDF document through put, a device pixel to a unit of
/// the document, colours from the map as it is now; the shapes past what fits in max_size
/// bytes are left out.
Written write_vector(const Render& r, Format f, Put put, void* ctx, std::uint64_t max_size = max_document);

// Colour.

/// The entry of a colour-map address (13 bits): its top four bits.
constexpr int entry_of(std::int32_t addr) { return (addr >> 9) & 15; }
/// A colour component of 13 bits, of which the operand length carries the top ones, to 8 bits.
std::uint8_t component(std::int32_t v, int mvl);
/// The entry after e in the reflected count, or -1 after all ones.
int reflected_next(int e);

// Driver.

/// The command line: options, then one picture per input; returns the exit status.
int run(int argc, char** argv, std::FILE* err = stderr);

}  // namespace plrender
