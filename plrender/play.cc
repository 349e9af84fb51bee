// Playback: the display list at moments of the page's clock, ten frames a second.
#include "plrender/play.h"

#include <cairo.h>

#include <algorithm>
#include <memory>

#include "plrender/budget.h"
#include "plrender/paint.h"

namespace plrender {
namespace {

constexpr std::uint64_t tenth = 100;  // milliseconds in a tenth of a second

BlinkProcess process(const Event& e) {
  BlinkProcess b;
  b.entry = e.entry & 15;
  b.to = e.to & 15;
  b.on = e.on * tenth;
  b.off = e.off * tenth;
  b.delay = e.delay * tenth;
  b.from = e.at;
  return b;
}

// One event on the map and the processes: a colour written, a process begun or ended.
void apply(Colours& c, const Event& e) {
  const std::size_t k = e.entry & 15u;
  switch (e.kind) {
    case Event::colour: c.map[k] = e.after; break;
    case Event::blink:
      // A new process on an entry takes the place of the one there; no time ends it.
      c.blinking[k] = e.on != 0 && e.off != 0;
      if (c.blinking[k]) c.blinks[k] = process(e);
      break;
    case Event::unblink: c.blinking.fill(false); break;
    default: break;
  }
}

}  // namespace

bool blinked(const BlinkProcess& b, std::uint64_t t) {
  if (t < b.from + b.delay || t >= b.until) return false;
  const std::uint64_t cycle = std::uint64_t{b.on} + b.off;
  return cycle != 0 && (t - b.from - b.delay) % cycle >= b.on;
}

std::vector<BlinkProcess> blink_processes(const Display& d) {
  std::vector<BlinkProcess> out;
  std::array<std::size_t, 16> running;
  running.fill(SIZE_MAX);
  auto end = [&](std::size_t k, std::uint64_t t) {
    if (running[k] != SIZE_MAX) out[running[k]].until = t;
    running[k] = SIZE_MAX;
  };
  for (const Event& e : d.events) {
    if (e.kind == Event::unblink) {
      for (std::size_t k = 0; k < 16; ++k) end(k, e.at);
    } else if (e.kind == Event::blink) {
      const std::size_t k = e.entry & 15u;
      end(k, e.at);
      if (e.on == 0 || e.off == 0) continue;
      running[k] = out.size();
      out.push_back(process(e));
    }
  }
  return out;
}

std::uint64_t blink_tail(const std::vector<BlinkProcess>& ps) {
  std::uint64_t t = 0;
  for (const BlinkProcess& b : ps)
    if (b.until == UINT64_MAX) t = std::max(t, 2 * (std::uint64_t{b.on} + b.off));
  return std::min<std::uint64_t>(t, 100 * tenth);
}

std::array<Rgb, 16> map_at(const Display& d, std::uint64_t t) {
  std::array<Rgb, 16> m = d.map;
  for (auto e = d.events.rbegin(); e != d.events.rend() && e->at > t; ++e)
    if (e->kind == Event::colour) m[e->entry & 15u] = e->before;
  return m;
}

std::array<Rgb, 16> shown(const std::array<Rgb, 16>& map, const std::vector<BlinkProcess>& ps, std::uint64_t t) {
  std::array<Rgb, 16> m = map;
  for (const BlinkProcess& b : ps)
    if (blinked(b, t)) m[b.entry & 15u] = map[b.to & 15u];
  return m;
}

void advance(Colours& c, const Display& d, std::uint64_t t) {
  for (; c.next < d.events.size() && d.events[c.next].at <= t; ++c.next) apply(c, d.events[c.next]);
}

std::array<Rgb, 16> shown(const Colours& c, std::uint64_t t) {
  std::array<Rgb, 16> m = c.map;
  for (std::size_t k = 0; k < 16; ++k)
    if (c.blinking[k] && blinked(c.blinks[k], t)) m[k] = c.map[c.blinks[k].to & 15u];
  return m;
}

namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Paints shapes of the display as a moment sees them onto px, as draw() paints a still; the
// points painted are charged to the playback.
void paint_onto(Player& p, std::vector<std::uint32_t>& px, const Display& d, const Moment* m) {
  Surface s(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px.data()), CAIRO_FORMAT_RGB24,
                                                p.width, p.height, p.width * 4),
            cairo_surface_destroy);
  cairo_t* cr = cairo_create(s.get());
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_FAST);
  paint(d, p.width, p.height, cr, nullptr, m);
  cairo_destroy(cr);
  cairo_surface_flush(s.get());
  std::uint64_t points = 0;
  const std::size_t from = m != nullptr ? m->from : 0, to = m != nullptr ? std::min(m->to, d.shapes.size()) : d.shapes.size();
  for (std::size_t k = from; k < to; ++k) points += d.shapes[k].points;
  const std::uint64_t units = budget::times(points, budget::redrawn);
  p.cost = units > UINT64_MAX - p.cost ? UINT64_MAX : p.cost + units;
}

std::size_t pixels_of(const Player& p) { return static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height); }

// The still: the whole display in its final map.
void paint_still(Player& p, const Display& d) {
  p.pixels.assign(pixels_of(p), 0u);
  paint_onto(p, p.pixels, d, nullptr);
}

// Shape k is seen at clock t: it is a clear, or a contour of it was drawn by then.
bool seen(const Display& d, std::size_t k, std::uint64_t t) {
  const Shape& s = d.shapes[k];
  return s.clear ? k != 0 || d.cleared <= t : s.c0 != s.c1 && d.at[s.c0] <= t;
}

// The frame at t in map. Shapes come in the order they were drawn and only the last grows,
// so the picture of all but the last shape seen is kept from frame to frame, and each frame
// paints onto it what came since, and the last shape as far as it is seen.
void paint_frame(Player& p, const Display& d, std::uint64_t t, const std::array<Rgb, 16>& map) {
  if (p.fresh || map != p.was) {
    p.base.assign(pixels_of(p), 0u);
    p.based = 0;
  }
  std::size_t upto = p.based;
  for (std::size_t k = p.based; k < d.shapes.size(); ++k) {
    if (seen(d, k, t)) {
      upto = k + 1;
    } else if (d.shapes[k].c0 != d.shapes[k].c1) {
      break;
    }
  }
  if (upto > p.based + 1) {
    const Moment m{t, &map, p.based, upto - 1};
    paint_onto(p, p.base, d, &m);
    p.based = upto - 1;
  }
  p.pixels = p.base;
  const Moment m{t, &map, p.based, upto};
  paint_onto(p, p.pixels, d, &m);
  const std::uint64_t units = budget::times(pixels_of(p), budget::frame_pixel);
  p.cost = units > UINT64_MAX - p.cost ? UINT64_MAX : p.cost + units;
}

bool take(Player& p, std::uint64_t at) {
  if (p.cut != Cut::none) return false;
  if (!p.frame(p.frame_ctx, p.pixels.data(), at)) {
    p.cut = Cut::failed;
    return false;
  }
  ++p.frames;
  p.last = at;
  return true;
}

// The frames from p.next up to before the clock until, from the display as it stands: only
// those at which something new shows are painted.
void frames(Player& p, const Display& d, std::uint64_t until) {
  if (p.cut != Cut::none) return;
  if (p.fresh) {
    p.times = d.at;
    std::sort(p.times.begin(), p.times.end());
  }
  for (; p.next < until; p.next += frame_ms) {
    if (p.next >= max_play_ms) {
      p.cut = Cut::too_long;
      return;
    }
    if (p.cost > p.max_cost) {
      p.cut = Cut::too_costly;
      return;
    }
    const std::uint64_t t = p.next;
    advance(p.colours, d, t);
    const std::array<Rgb, 16> map = shown(p.colours, t);
    // Something new since the last frame: a contour drawn after it, other colours shown.
    const auto drawn = [&](std::uint64_t clock) {
      return std::upper_bound(p.times.begin(), p.times.end(), clock > UINT32_MAX ? UINT32_MAX : clock) - p.times.begin();
    };
    const bool first = p.frames == 0;
    if (!first && !p.fresh && map == p.was && drawn(t) == drawn(p.last)) continue;
    paint_frame(p, d, t, map);
    p.was = map;
    p.fresh = false;
    if (!take(p, t)) return;
  }
}

}  // namespace

void scene(Render& r, void* ctx) {
  auto* p = static_cast<Player*>(ctx);
  frames(*p, r.d, r.now);
  // What follows is drawn on a display rewritten.
  p->fresh = true;
}

std::uint64_t finish(Player& p, Render& r, std::uint64_t tail) {
  const Display& d = r.d;
  // The page ends when its last byte has arrived, or its last pause is over.
  const std::uint64_t end = std::max(r.now, arrival_ms(naplps::arrived(r.rd), r.opt.bps));
  frames(p, d, end + 1);
  frames(p, d, end + tail);
  // The still: everything drawn, in the final map without blinking.
  const std::uint64_t at = p.frames == 0 ? 0 : std::max(p.next, p.last + frame_ms);
  if (p.cut != Cut::failed) {
    paint_still(p, d);
    const Cut c = p.cut;
    p.cut = Cut::none;
    take(p, at);
    if (p.cut == Cut::none) p.cut = c;
  }
  return at + p.hold;
}

}  // namespace plrender
