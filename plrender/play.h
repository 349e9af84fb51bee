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

/// The colour map and blink processes at a moment, brought forward through a page's events
/// in order: what a playback keeps instead of going back through them for every frame.
struct Colours {
  std::size_t next = 0;                    // the first event not yet applied
  std::array<Rgb, 16> map = default_map;   // the map after the events applied
  std::array<BlinkProcess, 16> blinks{};   // each entry's process
  std::array<bool, 16> blinking{};         // which entries have one running
};
/// Applies the events of d up to clock t.
void advance(Colours& c, const Display& d, std::uint64_t t);
/// The map shown at t (not before the clock advance reached).
std::array<Rgb, 16> shown(const Colours& c, std::uint64_t t);

/// Takes a frame: rows of 0x00RRGGBB, top first, shown from at_ms on; false stops the playback.
using Frame = bool (*)(void* ctx, const std::uint32_t* pixels, std::uint64_t at_ms);

/// Why a playback ended early.
enum class Cut : int { none, too_long, too_costly, failed };

/// A playback in progress: frames painted at up to ten a second from the display list as the
/// page's interpreter hands it over (Options::scene and at the end).
struct Player {
  int width = 640, height = 480;
  Frame frame = nullptr;           // where the frames go
  void* frame_ctx = nullptr;       // passed to frame
  std::uint64_t max_cost = std::uint64_t{1} << 36;  // budget units of painting (budget.h)
  std::uint64_t hold = 5000;       // how long the last picture stays before the animation ends

  std::uint64_t next = 0;          // the clock of the next frame
  std::uint64_t last = 0;          // the clock of the last frame taken
  bool fresh = true;               // the display was rewritten since the last frame
  Colours colours;                 // the map and blinking at next
  std::array<Rgb, 16> was{};       // the map of the last frame taken
  std::vector<std::uint32_t> times;  // the scene's contour clocks, sorted
  std::vector<std::uint32_t> pixels;  // the frame being made
  std::vector<std::uint32_t> base;    // the picture of the first based shapes of the scene, in was
  std::size_t based = 0;              // how many shapes base holds
  std::uint64_t frames = 0;        // frames taken
  std::uint64_t cost = 0;          // budget units spent painting
  Cut cut = Cut::none;
};

/// Options::scene for a Player (ctx): the frames before the page's clock, from the display
/// as it stands.
void scene(Render& r, void* ctx);
/// The page has ended: the frames up to its end, tail milliseconds of blinking, then the still
/// picture, held for p.hold; returns the clock at which the animation ends.
std::uint64_t finish(Player& p, Render& r, std::uint64_t tail);

}  // namespace plrender
