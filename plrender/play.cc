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

// Paints the display as a moment sees it into p.pixels, as draw() paints a still.
void paint_frame(Player& p, const Display& d, const Moment* m) {
  const auto n = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
  p.pixels.assign(n, 0u);
  Surface s(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(p.pixels.data()), CAIRO_FORMAT_RGB24,
                                                p.width, p.height, p.width * 4),
            cairo_surface_destroy);
  cairo_t* cr = cairo_create(s.get());
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_FAST);
  paint(d, p.width, p.height, cr, nullptr, m);
  cairo_destroy(cr);
  cairo_surface_flush(s.get());
  // Each frame is painted whole, as a slide show's screen is.
  const std::uint64_t units = budget::times(n, budget::screen_pixel) + budget::times(d.points, budget::redrawn);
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
    const Moment m{t, &map};
    paint_frame(p, d, &m);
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
    paint_frame(p, d, nullptr);
    const Cut c = p.cut;
    p.cut = Cut::none;
    take(p, at);
    if (p.cut == Cut::none) p.cut = c;
  }
  return at + p.hold;
}

}  // namespace plrender
