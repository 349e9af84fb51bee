// A page as it plays: its bytes arrive at a line speed, WAIT holds, blink processes alternate
// colour-map entries. The interpreter stamps every contour and event of the display list
// with the page's clock in milliseconds (Render::now); this is what turns that into moments.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "plrender/render.h"

namespace plrender {

/// Frames a second at most: a frame every frame_ms.
constexpr std::uint32_t frame_ms = 100;
/// Play at most an hour, 36,000 frames.
constexpr std::uint64_t max_play_ms = std::uint64_t{3600} * 1000;

/// When the byte that ends at position pos of the page (bytes from its start) has arrived
/// at bps bits a second, ten bits a byte; 0 bps: at once.
constexpr std::uint64_t arrival_ms(std::uint64_t pos, std::uint32_t bps) {
  return bps == 0 ? 0 : (pos * 10000 + bps - 1) / bps;
}

/// A blink process: from its start (plus the delay) the entry shows its own colour for on
/// milliseconds, then the blink-to entry's for off, and again, until it ends.
struct BlinkProcess {
  std::uint8_t entry = 0;  // the entry that blinks
  std::uint8_t to = 0;     // the entry whose colour it takes in its off phase
  std::uint32_t on = 0, off = 0, delay = 0;  // milliseconds
  std::uint64_t from = 0;                    // the page's clock at BLINK
  std::uint64_t until = UINT64_MAX;          // the clock at which it was ended
};

/// The blink processes of a page, in the order they began, from its display list's events.
std::vector<BlinkProcess> blink_processes(const Display& d);

/// Whether process b shows its blink-to colour at clock t.
bool blinked(const BlinkProcess& b, std::uint64_t t);

/// Milliseconds after the page's end that show each blink process's cycle twice, at most
/// 10 s; 0 for a page without blinking.
std::uint64_t blink_tail(const std::vector<BlinkProcess>& ps);

/// The colour map as it stood at clock t, before blinking: d's map with the colour events
/// after t undone.
std::array<Rgb, 16> map_at(const Display& d, std::uint64_t t);

/// The map shown at t: map with each process in its off phase showing its blink-to colour.
std::array<Rgb, 16> shown(const std::array<Rgb, 16>& map, const std::vector<BlinkProcess>& ps, std::uint64_t t);

}  // namespace plrender
