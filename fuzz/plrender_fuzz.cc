// Fuzz target: any byte stream renders from a fresh state, within the work bounds, to a
// whole picture, text included. A small picture and low bounds keep each run short; the
// fonts are opened once and the glyph outlines kept from input to input, as a run of the
// program keeps them from page to page.
#include <cstdlib>

#include "plrender/anim.h"
#include "plrender/glyph.h"
#include "plrender/play.h"
#include "plrender/render.h"

namespace {
plrender::Fonts* fonts = nullptr;
plrender::Glyphs* glyphs = nullptr;

// At exit, before the leak check: fontconfig keeps its configuration behind offsets that the
// checker cannot follow.
void release() {
  delete glyphs;
  glyphs = nullptr;
  plrender::fonts_close(*fonts);
  delete fonts;
  fonts = nullptr;
  plrender::fonts_release_statics();
}

// Bounds of a run. An input is at most 8 KiB: 64 KiB executed lets every macro run several
// times over, and both bounds are reached by inputs of a few dozen bytes, so the paths past
// them stay in reach. A larger budget only repeats work: a 1024th of the program's is some
// 2,000 points, or a few dozen glyphs or patterns.
constexpr std::uint64_t max_bytes = std::uint64_t{1} << 16;
constexpr std::uint64_t max_cost = std::uint64_t{1} << 22;
}  // namespace

// fontconfig keeps its configuration, loaded here, behind offsets the checker cannot follow:
// the leak check after an input whose caches grow (cairo's, for a larger path than before)
// took it for that input's leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fonts = new plrender::Fonts;
  plrender::fonts_open(*fonts);
  glyphs = new plrender::Glyphs;
  std::atexit(release);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plrender::Render r;
  r.opt.width = 64;
  r.opt.height = 48;
  r.opt.max_bytes = max_bytes;
  r.opt.max_cost = max_cost;
  r.fonts = fonts;
  r.glyphs = std::move(*glyphs);
  plrender::render(r, {data, size});
  if (r.pixels.size() != 64u * 48u || r.rd.taken > r.opt.max_bytes + size + 65536) std::abort();
  const std::vector<std::uint32_t> still = r.pixels;
  const int stop = r.stop;

  // And played into an animation, at a line speed from the input's length, whose last frame
  // is that picture.
  plrender::Animation a;
  if (!plrender::begin(a, size % 2 == 0 ? plrender::Motion::gif : plrender::Motion::webp, 64, 48, true)) std::abort();
  plrender::Player p;
  p.width = 64;
  p.height = 48;
  p.max_cost = max_cost * 16;
  p.frame = [](void* ctx, const std::uint32_t* px, std::uint64_t at) {
    return plrender::add(*static_cast<plrender::Animation*>(ctx), px, at);
  };
  p.frame_ctx = &a;
  r.opt.bps = static_cast<std::uint32_t>(size % 7 * 1200);
  r.opt.scene = plrender::scene;
  r.opt.scene_ctx = &p;
  plrender::start(r);
  plrender::interpret(r, {data, size});
  const std::uint64_t end = plrender::finish(p, r, plrender::blink_tail(plrender::blink_processes(r.d)));
  *glyphs = std::move(r.glyphs);
  // A page cut at its budget stops later on the second run, whose glyphs are made already.
  if ((stop == plrender::running && r.stop == plrender::running && p.pixels != still) || p.cut == plrender::Cut::failed) std::abort();
  std::size_t bytes = 0;
  if (!plrender::finish(a, end, [](void* ctx, const unsigned char*, std::size_t n) { *static_cast<std::size_t*>(ctx) += n; },
                        &bytes) || bytes == 0)
    std::abort();
  return 0;
}
