// moment: the pictures of a page's playback at chosen clocks, as the painter makes them, for
// the test of the web page's player in a browser.
//
//   moment [-rBPS] [-eTENTHS] PAGE DIR MS...
//
// Writes DIR/MS.png for each MS: the scene shown at that clock of the page (at the line
// speed of -r, 1200 bits a second by default), its contours drawn by then in the colours
// shown then, or from the end of the tail of blinking (-e, else two cycles of each blink
// process) on the still. 640 by 480; exits 1 on an error.
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "plrender/glyph.h"
#include "plrender/paint.h"
#include "plrender/play.h"
#include "plrender/render.h"

namespace {

using namespace plrender;

struct Scene {
  std::uint64_t start;
  Display d;
};
struct Scenes {
  std::uint64_t next = 0;
  std::vector<Scene> list;
};

void keep(Render& r, void* ctx) {
  auto* s = static_cast<Scenes*>(ctx);
  s->list.push_back({s->next, r.d});
  s->next = r.now;
}

bool write(const Display& d, const Moment* m, int w, int h, const std::string& file) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_FAST);
  paint(d, w, h, cr, nullptr, m);
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(s, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

int moments(int argc, char** argv) {
  auto r = std::make_unique<Render>();
  long tenths = -1;
  for (; argc > 1 && argv[1][0] == '-'; --argc, ++argv) {
    if (argv[1][1] == 'r') r->opt.bps = static_cast<std::uint32_t>(std::strtoul(argv[1] + 2, nullptr, 10));
    if (argv[1][1] == 'e') tenths = std::strtol(argv[1] + 2, nullptr, 10);
  }
  if (argc < 4) {
    std::fputs("usage: moment [-rBPS] [-eTENTHS] PAGE DIR MS...\n", stderr);
    return 1;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  auto fonts = std::make_unique<Fonts>();
  r->fonts = fonts.get();
  Scenes scenes;
  start(*r);
  r->opt.scene = keep;
  r->opt.scene_ctx = &scenes;
  const bool read = interpret(*r, f);
  std::fclose(f);
  r->opt.scene = nullptr;
  keep(*r, &scenes);
  const std::uint64_t end = std::max(r->now, arrival_ms(naplps::arrived(r->rd), r->opt.bps));
  const std::vector<BlinkProcess> blinks = blink_processes(r->d);
  const std::uint64_t tail = tenths >= 0 ? static_cast<std::uint64_t>(tenths) * 100 : blink_tail(blinks);
  std::printf("end %llu ms, tail %llu ms, %zu scenes\n", static_cast<unsigned long long>(end),
              static_cast<unsigned long long>(tail), scenes.list.size());
  bool ok = read;
  for (int i = 3; i < argc; ++i) {
    const std::uint64_t t = std::strtoull(argv[i], nullptr, 10);
    const std::string file = std::string(argv[2]) + "/" + argv[i] + ".png";
    if (t >= end + tail) {
      ok = write(r->d, nullptr, r->opt.width, r->opt.height, file) && ok;
      continue;
    }
    std::size_t k = scenes.list.size() - 1;
    while (k > 0 && scenes.list[k].start > t) --k;
    const Display& d = scenes.list[k].d;
    const std::array<Rgb, 16> map = shown(map_at(d, t), blinks, t);
    const Moment m{t, &map};
    ok = write(d, &m, r->opt.width, r->opt.height, file) && ok;
  }
  fonts_close(*fonts);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int rc = moments(argc, argv);
  plrender::fonts_release_statics();
  return rc;
}
