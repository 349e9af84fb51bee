// The main of the renderer's tests: the fonts are opened once for all of them, as a run of the
// program opens them, and what cairo and fontconfig keep is released before the process ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "plrender/glyph.h"
#include "plrender/test_fonts.h"

namespace plrender {
Fonts* test_fonts = nullptr;
}  // namespace plrender

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  auto fonts = std::make_unique<plrender::Fonts>();
  plrender::fonts_open(*fonts);
  if (!fonts->missing.empty()) std::fprintf(stderr, "%s\n", fonts->missing.c_str());
  plrender::test_fonts = fonts.get();
  const int rc = RUN_ALL_TESTS();
  plrender::test_fonts = nullptr;
  plrender::fonts_close(*fonts);
  plrender::fonts_release_statics();
  return rc;
}
