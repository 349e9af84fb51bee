// Animations of a page as it plays: frames of pixels, each shown from a time on, encoded as
// an animated GIF or a lossless animated WebP.
//
// A GIF frame's delay comes before its image, so the frame last added waits until the next
// one (or the end) says how long it lasts; the frames before it are already encoded into
// Animation::out, which grows with the file. libwebp's animation encoder keeps every encoded frame until the file is
// assembled at the end: its memory grows with the play, the encoded sizes of the frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "plrender/render.h"

struct GifFileType;
struct WebPAnimEncoder;

namespace plrender {

/// Kinds of animation.
enum class Motion : int { gif, webp };

/// The file name extension of an animation, without the dot.
const char* extension(Motion m);

struct GifCloser {
  void operator()(GifFileType* g) const;
};
struct WebPCloser {
  void operator()(WebPAnimEncoder* e) const;
};

/// The encoder's state.
struct Animation {
  Motion motion = Motion::gif;
  int w = 0, h = 0;                   // pixels
  bool loop = true;                   // plays forever, else once
  bool failed = false;                // a library call failed: nothing more is encoded
  std::vector<std::uint32_t> last;    // the frame last added, waiting for its end (GIF)
  std::uint64_t last_at = 0;          // when it is shown from, ms
  bool pending = false;               // a frame has been added and not yet encoded (GIF)
  std::uint64_t frames_in = 0;        // frames added, those merged into the one before included
  std::uint64_t frames_out = 0;       // frames encoded
  std::uint64_t quantised = 0;        // GIF frames with more than 256 colours, quantised
  std::vector<std::uint32_t> scratch; // a frame's pixels as the library takes them, kept from
                                      // frame to frame: a new picture each time costs page faults
  // GIF
  std::unique_ptr<GifFileType, GifCloser> gif;  // writes into out
  std::vector<std::vector<unsigned char>> out;  // the file so far, in blocks: growing, it
                                                // never copies what it holds
  std::vector<std::uint32_t> shown;   // the picture that the frames encoded so far compose
  std::uint64_t shown_cs = 0;         // hundredths of a second of play encoded so far
  // WebP
  std::unique_ptr<WebPAnimEncoder, WebPCloser> webp;
  // libwebp's method, 0..6, and lossless effort, 0..100: more of each is slower and smaller;
  // either may be changed after begin. On pages as they arrive, method 1 makes files a third
  // smaller than method 0 in the same time; effort 25, or method 4 at 75, saves 6 or 7 % more
  // for 7 or 18 % more time.
  int webp_method = 1;
  float webp_effort = 0;
};

/// Starts an animation of w by h pixels; loop: plays forever, else once.
bool begin(Animation& a, Motion m, int w, int h, bool loop);
/// A frame shown from at_ms on: rows of 0x00RRGGBB (the top byte is left out), top first,
/// w*h of them. at_ms never decreases (the player sends multiples of 100 ms). A frame equal
/// to the one before only lengthens it; one followed by another at the same time is dropped.
bool add(Animation& a, const std::uint32_t* pixels, std::uint64_t at_ms);
/// Ends the last frame at end_ms (at least 100 ms after it began, so that it is shown) and
/// writes the file through put; false if it cannot be made.
bool finish(Animation& a, std::uint64_t end_ms, Put put, void* ctx);

/// The palette of a GIF frame: the colours of pixels, at most 256, and each pixel's index
/// into them. Up to 256 colours it is exact. With more, the 128 most frequent are kept, each
/// of the other 128 entries goes in turn to the colour that the palette so far serves worst
/// (its pixels times its squared distance to the nearest entry), and every colour left out
/// takes its nearest entry. Returns whether it had to quantise.
bool palette_of(const std::uint32_t* pixels, std::size_t n, std::vector<std::uint32_t>& colours,
                std::vector<std::uint8_t>& index);

}  // namespace plrender
