#include "plrender/glyph.h"
#include "plrender/render.h"

int main(int argc, char** argv) {
  const int status = plrender::run(argc, argv);
  // Nothing of cairo or fontconfig is left for a leak checker.
  plrender::fonts_release_statics();
  return status;
}
