// The web page's data made in memory: a scene for each display the page drops, glyph
// outlines written once however often they are typed, and a file cut at its bound still
// whole and within it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "plrender/html.h"
#include "plrender/test_fonts.h"
#include "plrender/test_util.h"

namespace plrender {
namespace {

void append(void* ctx, const unsigned char* data, std::size_t n) {
  static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(data), n);
}

std::size_t count(std::string_view s, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string_view::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// Plays src into h as the driver does.
void play(HtmlDoc& h, const std::string& src) {
  auto r = std::make_unique<Render>();
  r->fonts = test_fonts;
  start(*r);
  r->opt.scene = html_scene;
  r->opt.scene_ctx = &h;
  interpret(*r, assemble(src));
  html_end(h, *r);
}

TEST(Html, ASceneForEachDisplayDropped) {
  HtmlDoc h;
  play(h, "NSR\nSETCOLOR (7,0,0)\nPSETA (32,32)\nRECTFA (128,128)\nCS\nPSETA (64,64)\nRECTFA (96,96)\nWAIT 10\nCS\n"
          "LINEA (0,0) (255,190)\n");
  // Before each CS, and at the end.
  EXPECT_EQ(3u, count(h.scenes, "{\"t\":"));
  EXPECT_FALSE(h.cut);
  // The page's clock ran on through the pause to its end, at 1200 bits a second.
  EXPECT_GT(h.end, 1000u);
  std::string out;
  EXPECT_EQ(Written::whole, finish(h, {}, "page <1>", append, &out));
  EXPECT_TRUE(out.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(std::string::npos, out.find("<title>page &lt;1&gt;</title>"));
  EXPECT_EQ(std::string::npos, out.find("<script src"));
}

TEST(Html, GlyphOutlinesOnce) {
  HtmlDoc h;
  play(h, "NSR\nTYPE \"ABABABAB ABAB\nCS\nTYPE \"BA\n");
  // A and B, and the space, which has no ink, is no outline.
  EXPECT_EQ(2u, h.kept.size());
}

TEST(Html, CutAtTheBoundStillEnds) {
  std::string src = "NSR\n";
  for (int i = 0; i < 400; ++i) src += "SETCOLOR (" + std::to_string(i % 8) + ",3,5)\nPOLYFA (10,10) (200,30) (120,170)\n";
  HtmlDoc whole;
  play(whole, src);
  std::string all;
  ASSERT_EQ(Written::whole, finish(whole, {}, "p", append, &all));
  HtmlDoc cut;
  cut.max = all.size() - 4000;
  play(cut, src);
  std::string part;
  EXPECT_EQ(Written::cut, finish(cut, {}, "p", append, &part));
  EXPECT_LE(part.size(), cut.max);
  EXPECT_GT(part.size(), cut.max / 2);
  EXPECT_TRUE(part.ends_with("</html>\n"));
}

}  // namespace
}  // namespace plrender
