// Fuzz target: any byte stream renders from a fresh state, within the work bounds, to a
// whole picture. A small picture and low bounds keep each run short.
#include <cstdlib>

#include "plrender/render.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plrender::Render r;
  r.width = 64;
  r.height = 48;
  r.max_bytes = std::uint64_t{1} << 20;
  r.max_objects = 100000;
  plrender::render(r, {data, size});
  if (r.pixels.size() != 64u * 48u || r.rd.taken > r.max_bytes + size + 65536) std::abort();
  return 0;
}
