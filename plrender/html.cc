// The web page that plays a page: the display lists of its scenes written as JSON, the
// player embedded at build time.
#include "plrender/html.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plrender/paint.h"
#include "plrender/player_js.h"
#include "plrender/shape.h"

namespace plrender {
namespace {

// Coordinates travel as whole numbers of 1/quantum of the unit: a hundredth of a pixel at
// 640 across, and exact for the page's fixed-point positions (1/8192).
constexpr double quantum = 65536;

std::int64_t fixed(double v) {
  // Far outside the screen nothing shows; the bound keeps the conversion defined.
  if (std::isnan(v)) return 0;
  const double q = std::round(std::clamp(v, -32768.0, 32768.0) * quantum);
  return static_cast<std::int64_t>(q);
}

void number(std::string& s, std::int64_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "%lld", static_cast<long long>(v));
  s += b;
}
void number(std::string& s, double v) {
  // JSON has no infinities.
  if (!std::isfinite(v)) v = 0;
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", v);
  s += b;
}

void colour(std::string& s, const Rgb& c) {
  char b[12];
  std::snprintf(b, sizeof b, "\"#%02x%02x%02x\"", c.r, c.g, c.b);
  s += b;
}

void ink(std::string& s, const Ink& k) {
  if (k.entry == Ink::ink_none) {
    s += "null";
  } else if (k.entry == Ink::ink_direct) {
    colour(s, k.rgb);
  } else {
    number(s, std::int64_t{k.entry & 15});
  }
}

void base64(std::string& s, const unsigned char* p, std::size_t n) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < n; i += 3) {
    const std::uint32_t v = std::uint32_t{p[i]} << 16 | (i + 1 < n ? std::uint32_t{p[i + 1]} << 8 : 0u) |
                            (i + 2 < n ? std::uint32_t{p[i + 2]} : 0u);
    s += digits[(v >> 18) & 63];
    s += digits[(v >> 12) & 63];
    s += i + 1 < n ? digits[(v >> 6) & 63] : '=';
    s += i + 2 < n ? digits[v & 63] : '=';
  }
}

// Points as differences from the one before, the first from the origin.
template <class P>
void points(std::string& s, std::span<const P> pts) {
  std::int64_t x = 0, y = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const std::int64_t qx = fixed(pts[i].x), qy = fixed(pts[i].y);
    if (i != 0) s += ',';
    number(s, qx - x);
    s += ',';
    number(s, qy - y);
    x = qx;
    y = qy;
  }
}

// Appends item to a list of shared things, once: its index.
std::uint32_t intern(HtmlDoc& h, std::string& list, std::unordered_map<std::string, std::uint32_t>& index,
                     std::string item) {
  const auto [it, added] = index.emplace(std::move(item), static_cast<std::uint32_t>(index.size()));
  if (added) {
    if (!list.empty()) list += ',';
    list += it->first;
    ++h.shared;
  }
  return it->second;
}

// The pixels per unit of the picture across and up.
double xscale(const HtmlDoc& h) { return h.width; }
double yscale(const HtmlDoc& h) { return h.height * 1.28; }

// An outline, its points placed as the painter places them on the picture: as they are, or
// each snapped to the pixels for an outline that snaps.
std::uint32_t outline(HtmlDoc& h, const std::shared_ptr<const Outline>& o) {
  const auto [it, added] = h.outline_index.emplace(o.get(), static_cast<std::uint32_t>(h.kept.size()));
  if (!added) return it->second;
  h.kept.push_back(o);
  std::string& s = h.outlines;
  if (!s.empty()) s += ',';
  s += '[';
  std::uint32_t b = 0;
  std::vector<UserPoint> at;
  const double sx = xscale(h), sy = yscale(h);
  for (std::size_t c = 0; c < o->cend.size(); ++c) {
    const std::uint32_t e = std::min<std::uint32_t>(o->cend[c], static_cast<std::uint32_t>(o->pts.size()));
    if (c != 0) s += ',';
    s += '[';
    at.clear();
    for (std::uint32_t i = b; i < e; ++i) {
      const Pt& p = o->pts[i];
      at.push_back(o->snap ? UserPoint{std::round(p.x * sx) / sx, std::round(p.y * sy) / sy} : UserPoint{p.x, p.y});
    }
    points(s, std::span<const UserPoint>(at));
    s += ']';
    b = std::max(b, e);
  }
  s += ']';
  ++h.shared;
  return it->second;
}

std::uint32_t bitmap(HtmlDoc& h, const Bitmap& b) {
  std::string s = "[";
  number(s, std::int64_t{b.w});
  s += ',';
  number(s, std::int64_t{b.h});
  s += ",\"";
  std::vector<unsigned char> packed((b.bits.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < b.bits.size(); ++i) {
    if (b.bits[i] != 0) packed[i / 8] = static_cast<unsigned char>(packed[i / 8] | 0x80u >> (i % 8));
  }
  base64(s, packed.data(), packed.size());
  s += "\"]";
  return intern(h, h.bitmaps, h.bitmap_index, std::move(s));
}

std::uint32_t paint(HtmlDoc& h, const Display& d, const Paint& p) {
  std::int64_t bm = -1;
  if (p.bitmap >= 0 && static_cast<std::size_t>(p.bitmap) < d.bitmaps.size())
    bm = bitmap(h, d.bitmaps[static_cast<std::size_t>(p.bitmap)]);
  std::string s = "[";
  ink(s, p.fg);
  s += ',';
  ink(s, p.bg);
  for (const std::int64_t v : {std::int64_t{p.pattern}, std::int64_t{p.pw}, std::int64_t{p.ph}, bm}) {
    s += ',';
    number(s, v);
  }
  for (const float v : {p.mw, p.mh, p.mx, p.my}) {
    s += ',';
    number(s, static_cast<double>(v));
  }
  s += ',';
  number(s, std::int64_t{p.turn & 3});
  s += ']';
  return intern(h, h.paints, h.paint_index, std::move(s));
}

// What the file takes besides the scenes and what they share: the page around them, the
// script, the blink processes.
std::uint64_t frame_bytes(const HtmlDoc& h) {
  return 4096 + sizeof player_js + 64 * std::uint64_t{h.blinks.size()};
}

std::uint64_t bytes(const HtmlDoc& h) {
  return frame_bytes(h) + h.scenes.size() + h.outlines.size() + h.paints.size() + h.bitmaps.size() + 8 * h.shared;
}

void escaped(std::string& s, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': s += "&amp;"; break;
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      case '"': s += "&quot;"; break;
      default: s += c;
    }
  }
}

// A file's name in a link: anything but letters, digits and -._~/ escaped as %XX.
void href(std::string& s, std::string_view name) {
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      s += c;
    } else {
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", u);
      s += b;
    }
  }
}

void put_text(Put put, void* ctx, std::string_view s) {
  put(ctx, reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

}  // namespace

namespace {

// One polygon of a contour drawn at clock at, placed.
void polygon(std::string& s, std::uint32_t at, std::span<const UserPoint> pts) {
  s += ",[";
  number(s, std::int64_t{at});
  s += ',';
  points(s, pts);
  s += ']';
}

// Contour c of d as the painter places it on the picture: points snapped to the corners of
// its pixels and moved by their pel rounded up to whole ones, a line texture's pieces
// measured in those pels, a glyph at its corner snapped; what follows is drawn the same at
// any size, scaled.
void contour(HtmlDoc& h, const Display& d, std::uint32_t c) {
  std::string& s = h.scenes;
  const double sx = xscale(h), sy = yscale(h);
  const std::uint32_t at = d.at[c];
  if (Display::is_glyph(d.ref[c])) {
    const GlyphUse& u = d.uses[d.ref[c]];
    const UserPoint o = snap({u.x, u.y}, sx, sy);
    s += ",[";
    number(s, std::int64_t{at});
    s += ',';
    number(s, std::int64_t{outline(h, d.outlines[u.outline])});
    s += ',';
    number(s, fixed(o.x));
    s += ',';
    number(s, fixed(o.y));
    s += ']';
    return;
  }
  for_contours(d, c, [&](const ContourView& v) {
    if (v.pts.empty()) return;
    std::vector<UserPoint> pts;
    if (v.texture != nullptr) {
      for (std::size_t i = 0; i < v.pts.size(); ++i) pts.push_back(placed(v, i, sx, sy, {}, true));
      const LineTexture& t = *v.texture;
      const PelStep step = pel_step({t.pw, t.ph}, sx, sy);
      const UserPoint pl{t.pw < 0 ? -step.x : step.x, t.ph < 0 ? -step.y : step.y};
      texture_hulls(pts, t, pl, [&](std::span<const UserPoint> hull) { polygon(s, at, hull); });
      return;
    }
    const PelStep step = pel_step(v.pel, sx, sy);
    for (std::size_t i = 0; i < v.pts.size(); ++i) pts.push_back(placed(v, i, sx, sy, step, true));
    polygon(s, at, pts);
  });
}

}  // namespace

void add_scene(HtmlDoc& h, const Display& d, std::uint64_t start_ms) {
  h.blinks = blink_processes(d);
  std::string& s = h.scenes;
  if (!s.empty()) s += ',';
  s += "{\"t\":";
  number(s, static_cast<std::int64_t>(std::min<std::uint64_t>(start_ms, max_play_ms * 2)));
  s += ",\"c\":";
  number(s, std::int64_t{d.cleared});
  s += ",\"m\":[";
  for (std::size_t e = 0; e < d.map.size(); ++e) {
    if (e != 0) s += ',';
    colour(s, d.map[e]);
  }
  // The colour events that a moment of the scene may undo.
  s += "],\"e\":[";
  bool first = true;
  for (const Event& e : d.events) {
    if (e.kind != Event::colour || e.at < start_ms) continue;
    if (!first) s += ',';
    first = false;
    s += '[';
    number(s, std::int64_t{e.at});
    s += ',';
    number(s, std::int64_t{e.entry & 15});
    s += ',';
    colour(s, e.before);
    s += ']';
  }
  s += "],\"d\":[";
  first = true;
  for (const Shape& sh : d.shapes) {
    if (h.cut) break;
    const std::size_t mark = s.size();
    if (!first) s += ',';
    s += '[';
    number(s, std::int64_t{paint(h, d, d.paints[sh.paint])});
    s += ',';
    number(s, std::int64_t{(sh.evenodd ? 1 : 0) | (sh.clear ? 2 : 0)});
    for (std::uint32_t c = sh.c0; c < sh.c1 && !sh.clear; ++c) contour(h, d, c);
    s += ']';
    // The shape that passes the bound, and all after it, are left out.
    if (bytes(h) > h.max) {
      s.resize(mark);
      h.cut = true;
      break;
    }
    first = false;
  }
  s += "]}";
}

void html_scene(Render& r, void* ctx) {
  auto* h = static_cast<HtmlDoc*>(ctx);
  add_scene(*h, r.d, h->next);
  h->next = r.now;
}

void html_end(HtmlDoc& h, const Render& r) {
  add_scene(h, r.d, h.next);
  // As the animations end: when the last byte has arrived, or the last pause is over.
  h.end = std::max(r.now, arrival_ms(naplps::arrived(r.rd), r.opt.bps));
}

Written finish(const HtmlDoc& h, const PlayEnd& e, std::string_view title, Put put, void* ctx) {
  if (h.scenes.empty()) return Written::failed;
  std::string s = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
  escaped(s, title);
  s += "</title>\n<meta name=\"viewport\" content=\"width=device-width\">\n<meta name=\"generator\" content=\"plrender\">\n";
  s += "</head>\n<body>\n<script type=\"application/json\" id=\"page-data\">{\"w\":";
  number(s, std::int64_t{h.width});
  s += ",\"h\":";
  number(s, std::int64_t{h.height});
  s += ",\"u\":";
  number(s, std::int64_t{naplps::unit});
  s += ",\"q\":";
  number(s, static_cast<std::int64_t>(quantum));
  s += ",\"end\":";
  number(s, static_cast<std::int64_t>(std::min(h.end, max_play_ms * 2)));
  s += ",\"tail\":";
  number(s, static_cast<std::int64_t>(std::min(e.tail, max_play_ms)));
  s += ",\"hold\":";
  number(s, static_cast<std::int64_t>(std::min(e.hold, max_play_ms)));
  s += ",\"loop\":";
  s += e.loop ? '1' : '0';
  s += ",\"k\":[";
  for (std::size_t i = 0; i < h.blinks.size(); ++i) {
    const BlinkProcess& b = h.blinks[i];
    if (i != 0) s += ',';
    s += '[';
    for (const std::int64_t v : {std::int64_t{b.entry & 15}, std::int64_t{b.to & 15}, std::int64_t{b.on},
                                 std::int64_t{b.off}, std::int64_t{b.delay},
                                 static_cast<std::int64_t>(std::min(b.from, max_play_ms * 2)),
                                 b.until == UINT64_MAX ? std::int64_t{-1}
                                                       : static_cast<std::int64_t>(std::min(b.until, max_play_ms * 2))}) {
      if (s.back() != '[') s += ',';
      number(s, v);
    }
    s += ']';
  }
  s += "],\"o\":[";
  put_text(put, ctx, s);
  put_text(put, ctx, h.outlines);
  put_text(put, ctx, "],\"p\":[");
  put_text(put, ctx, h.paints);
  put_text(put, ctx, "],\"b\":[");
  put_text(put, ctx, h.bitmaps);
  put_text(put, ctx, "],\"s\":[");
  put_text(put, ctx, h.scenes);
  put_text(put, ctx, "]}</script>\n<script>\n");
  put_text(put, ctx, player_js);
  put_text(put, ctx, "</script>\n</body>\n</html>\n");
  return h.cut ? Written::cut : Written::whole;
}

namespace {

cairo_status_t to_string(void* closure, const unsigned char* data, unsigned int n) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), n);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string still_png(const Display& d, int w, int h) {
  std::string out;
  if (w <= 0 || h <= 0) return out;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  paint(d, w, h, cr);
  cairo_destroy(cr);
  if (cairo_surface_write_to_png_stream(s, to_string, &out) != CAIRO_STATUS_SUCCESS) out.clear();
  cairo_surface_destroy(s);
  return out;
}

void write_index(const std::vector<IndexEntry>& entries, std::string_view title, Put put, void* ctx) {
  std::string s = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
  escaped(s, title);
  s += "</title>\n<meta name=\"generator\" content=\"plrender\">\n<style>\n"
       "body{margin:1em;background:#222;color:#ddd;font:14px sans-serif}\n"
       "ul{list-style:none;margin:0;padding:0;display:flex;flex-wrap:wrap;gap:12px}\n"
       "li a{display:block;color:#ddd;text-decoration:none;width:160px;overflow-wrap:anywhere}\n"
       "li img{display:block;width:160px;height:120px;background:#000;margin-bottom:4px}\n"
       "</style>\n</head>\n<body>\n<h1>";
  escaped(s, title);
  s += "</h1>\n<ul>\n";
  put_text(put, ctx, s);
  for (const IndexEntry& e : entries) {
    s = "<li><a href=\"";
    href(s, e.href);
    s += "\"><img alt=\"\" src=\"data:image/png;base64,";
    base64(s, reinterpret_cast<const unsigned char*>(e.png.data()), e.png.size());
    s += "\">";
    escaped(s, e.label);
    s += "</a></li>\n";
    put_text(put, ctx, s);
  }
  put_text(put, ctx, "</ul>\n</body>\n</html>\n");
}

}  // namespace plrender
