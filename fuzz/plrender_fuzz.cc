// Fuzz target: any byte stream renders from a fresh state, within the work bounds, to a
// whole picture, text included. A small picture and low bounds keep each run short; the
// fonts are opened once, as a run of the program opens them.
#include <cstdlib>

#include "plrender/glyph.h"
#include "plrender/render.h"

namespace {
plrender::Fonts* fonts = nullptr;

// At exit, before the leak check: fontconfig keeps its configuration behind offsets that the
// checker cannot follow.
void release() {
  plrender::fonts_close(*fonts);
  delete fonts;
  fonts = nullptr;
  plrender::fonts_release_statics();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fonts = new plrender::Fonts;
  plrender::fonts_open(*fonts);
  std::atexit(release);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plrender::Render r;
  r.width = 64;
  r.height = 48;
  r.max_bytes = std::uint64_t{1} << 20;
  r.max_objects = 100000;
  r.fonts = fonts;
  plrender::render(r, {data, size});
  if (r.pixels.size() != 64u * 48u || r.rd.taken > r.max_bytes + size + 65536) std::abort();
  return 0;
}
