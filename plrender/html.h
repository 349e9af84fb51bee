// A page as one web page that plays it: the scenes of its playback as data, and a player
// of its own (plrender/player.js) that draws them on a canvas as the painter draws the
// frames of an animation. Nothing outside the file is needed: glyphs travel as outlines.
//
// The data is the JSON of <script type="application/json" id="page-data">:
//   w, h        the picture's size in pixels; u the unit of pels (fixed point); q: every
//               coordinate is a whole number of 1/q of the unit
//   end, tail   the page's clock at its end, and how long blinking goes on after it before
//               the still; loop: 1 when the playback starts again after the still has
//               been shown for hold
//   o           glyph outlines, each a list of contours [x0, y0, dx1, dy1, ...] (differences)
//   p           paints [fg, bg, pattern, pw, ph, bitmap, mw, mh, mx, my, turn] as in Paint,
//               an ink being an entry 0..15, "#rrggbb" or null (none)
//   b           mask bitmaps [w, h, base64 of the bits, rows bottom first, high bit first]
//   k           blink processes [entry, to, on, off, delay, from, until or -1], milliseconds
//   s           scenes {t: start, c: clock of the clear it begins with, m: the map as it
//               stood at its end ("#rrggbb" x 16), e: its colour events [at, entry,
//               "#before"], d: shapes [paint, flags (1 even-odd, 2 clear), contour...]}; a
//               contour is [at, x0, y0, dx1, dy1, ...] of points, or [at, outline, x, y]: a
//               glyph at its corner
// Points and corners come placed as the painter places them on a picture of w by h (snapped
// to its pixels, moved by pels rounded up to them, line textures cut into their pieces), so
// that at that size the player has only to fill them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plrender/play.h"
#include "plrender/render.h"

namespace plrender {

/// How a playback ends, after the page's end.
struct PlayEnd {
  std::uint64_t tail = 0;     // blinking goes on this long, then the still
  std::uint64_t hold = 5000;  // with loop: the still stays this long, then it starts again
  bool loop = false;
};

/// The playback of one page as its scenes come.
struct HtmlDoc {
  int width = 640, height = 480;     // the picture's size
  std::uint64_t max = max_document;  // bytes of the file at most
  std::uint64_t next = 0;            // the clock from which the next scene is shown
  std::uint64_t end = 0;             // the page's clock at its end, once it has ended
  std::string scenes;                // the scenes' JSON so far, comma-separated
  std::string outlines, paints, bitmaps;  // the same of what the scenes share
  std::unordered_map<const Outline*, std::uint32_t> outline_index;
  std::vector<std::shared_ptr<const Outline>> kept;  // so that no other outline takes an address
  std::unordered_map<std::string, std::uint32_t> paint_index, bitmap_index;  // by their JSON
  std::vector<BlinkProcess> blinks;  // of the last scene's display, which has them all
  std::size_t shared = 0;            // outlines, paints and bitmaps written
  bool cut = false;                  // shapes left out at the bound
};

/// Adds the display as the scene shown from start_ms on; the shapes past the bound are left
/// out.
void add_scene(HtmlDoc& h, const Display& d, std::uint64_t start_ms);

/// Options::scene for an HtmlDoc (ctx): the display as it stands is the scene shown from the
/// clock of the one before up to the page's clock now.
void html_scene(Render& r, void* ctx);

/// The page has ended: its display is the last scene, and its clock (or its last byte's
/// arrival, if later) the end.
void html_end(HtmlDoc& h, const Render& r);

/// Writes the HTML file through put, titled: failed when nothing was added, else whole or
/// cut.
Written finish(const HtmlDoc& h, const PlayEnd& e, std::string_view title, Put put, void* ctx);

/// A page of an index: the name it is listed by, its player's file, its still as a PNG.
struct IndexEntry {
  std::string label, href;
  std::string png;
};

/// The display's final picture as a PNG of w by h, for an index; empty when it failed.
std::string still_png(const Display& d, int w, int h);

/// Writes an index page through put: each entry with its still, a link to its player.
void write_index(const std::vector<IndexEntry>& entries, std::string_view title, Put put, void* ctx);

}  // namespace plrender
