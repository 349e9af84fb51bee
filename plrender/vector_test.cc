// SVG and PDF documents made in memory: a pattern's image written once however often it is
// painted, and a document cut at its bound still whole.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "plrender/book.h"
#include "plrender/render.h"
#include "plrender/test_fonts.h"
#include "plrender/test_util.h"

namespace plrender {
namespace {

void append(void* ctx, const unsigned char* data, std::size_t n) {
  static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(data), n);
}

struct Doc {
  Written w;
  std::string bytes;
};

Doc document(const std::string& src, Format f, int width = 640, std::uint64_t max = max_document) {
  Render r;
  r.opt.width = width;
  r.opt.height = width * 3 / 4;
  r.fonts = test_fonts;
  render(r, assemble(src));
  Doc d{Written::failed, {}};
  d.w = write_vector(r, f, append, &d.bytes, max);
  return d;
}

std::size_t count(std::string_view s, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string_view::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// The images of a document: SVG <image> elements, PDF image objects (a tile with clear cells
// is two, its colours and their alpha).
std::size_t images(const Doc& d, Format f) {
  return count(d.bytes, f == Format::svg ? "<image" : "/Subtype /Image");
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The numbers of an SVG's path data, in document order.
std::vector<double> path_numbers(const std::string& svg) {
  std::vector<double> v;
  for (std::size_t at = svg.find(" d=\""); at != std::string::npos; at = svg.find(" d=\"", at + 1)) {
    const std::size_t end = svg.find('"', at + 4);
    std::string_view d(svg.data() + at + 4, end - at - 4);
    while (!d.empty()) {
      const std::size_t k = d.find_first_of("-0123456789.");
      if (k == std::string_view::npos) break;
      std::size_t n = 0;
      v.push_back(std::stod(std::string(d.substr(k)), &n));
      d.remove_prefix(k + n);
    }
  }
  return v;
}

}  // namespace

// Letters are kept in user units and their corners as the page placed them: a document of
// another size carries the same drawing, scaled, but for the snapping of each glyph's corner
// to the pixels of each document (half a pixel at 640, 3.2 units at 4096).
TEST(Vector, LettersAreTheSameDrawingAtAnySize) {
  const std::string src = "NSR\nAPS 10 3\nTYPE \"Ag\nSETCOLOR (7,0,0)\nAPS 4 7\nTYPE \"Wj\n";
  const auto small = path_numbers(document(src, Format::svg, 640).bytes);
  const auto large = path_numbers(document(src, Format::svg, 4096).bytes);
  ASSERT_GT(small.size(), 100u);
  ASSERT_EQ(small.size(), large.size());
  for (std::size_t i = 0; i < small.size(); ++i) EXPECT_NEAR(small[i] * 6.4, large[i], 3.25) << i;
}

namespace {

// A DRCS character of a checkerboard, and a mask of the same.
constexpr std::string_view drcs_def =
    "NSR\nDEFDRCS 0x21\nPSETA (0,0)\nRECTF (128,128)\nPSETA (128,128)\nRECTF (127,127)\nEND\n";
constexpr std::string_view mask_def =
    "NSR\nTEXTURE 4 0 0 (16,16)\nDEFTEXTURE 0x41\nPSETA (0,0)\nRECTF (128,128)\nPSETA (128,128)\nRECTF (127,127)\nEND\n";

struct Reuse {
  std::string_view name;
  std::string head, fill;  // the page: head, then fill once or 50 times
  int tiles;               // distinct tiles of fill
};

TEST(Vector, PatternImageOncePerTile) {
  const std::vector<Reuse> cases = {
      {"a DRCS character typed 50 times", std::string(drcs_def) + "APS 10 0\n", "DRCS 0x21 0x20\n", 1},
      {"a mask through fills at many places", std::string(mask_def) + "SETCOLOR (0,7.875,0)\n",
       "PSETR (3,2)\nRECTF (40,30)\n", 1},
      {"fine hatching at many places", "NSR\nDOMAIN 0 2 0 (2,2)\nTEXTURE 3 0 0\n", "PSETR (3,2)\nRECTF (40,30)\n", 1},
      {"hatching in two colours by turns", "NSR\nDOMAIN 0 2 0 (2,2)\nTEXTURE 1 0 0\n",
       "SELECTCOLOR 12\nPSETA (3,2)\nRECTF (40,30)\nSELECTCOLOR 11\nPSETA (50,2)\nRECTF (40,30)\n", 2},
  };
  // One tile's images.
  const Doc single = document("NSR\nDOMAIN 0 2 0 (2,2)\nTEXTURE 1 0 0\nPSETA (3,2)\nRECTF (40,30)\n", Format::pdf);
  for (const Reuse& c : cases) {
    for (Format f : {Format::svg, Format::pdf}) {
      const Doc one = document(c.head + c.fill, f), many = document(c.head + repeat(c.fill, 50), f);
      ASSERT_EQ(Written::whole, many.w) << c.name;
      const char* kind = f == Format::svg ? " (SVG)" : " (PDF)";
      EXPECT_EQ(images(one, f), images(many, f)) << c.name << kind;
      const std::size_t per_tile = f == Format::svg ? 1 : images(single, f);
      EXPECT_EQ(per_tile * static_cast<std::size_t>(c.tiles), images(one, f)) << c.name << kind;
    }
  }
}

TEST(Vector, LargePelHatchingIsStripesNotAnImage) {
  // A pel of nearly half the picture: its tile would be nearly the whole picture.
  const std::string page = "NSR\nDOMAIN 0 2 0 (110,90)\nTEXTURE 3 0 0\n" + repeat("SELECTCOLOR 11\nPSETA (0,0)\nRECTF (255,200)\n", 20);
  for (Format f : {Format::svg, Format::pdf}) {
    const Doc d = document(page, f, 1280);
    EXPECT_EQ(Written::whole, d.w);
    EXPECT_EQ(0u, images(d, f));
    EXPECT_LT(d.bytes.size(), 64u << 10);
  }
}

TEST(Vector, CutAtTheBoundStillEnds) {
  // Small squares, none covering another, by turns in two colours.
  std::string page = "NSR\n";
  for (int i = 0; i < 400; ++i)
    page += "SELECTCOLOR " + std::to_string(11 + i % 2) + "\nPSETA (" + std::to_string(i % 20 * 12) + "," +
            std::to_string(i / 20 * 9) + ")\nRECTF (6,6)\n";
  struct Case {
    Format f;
    std::string_view end;
  };
  for (const Case& c : {Case{Format::svg, "</svg>\n"}, Case{Format::pdf, "%%EOF\n"}}) {
    const Doc whole = document(page, c.f);
    EXPECT_EQ(Written::whole, whole.w);
    constexpr std::uint64_t bound = 8 << 10;
    ASSERT_GT(whole.bytes.size(), bound);
    const Doc cut = document(page, c.f, 640, bound);
    ASSERT_EQ(Written::cut, cut.w);
    EXPECT_LE(cut.bytes.size(), bound);
    // Some of the squares, not none.
    EXPECT_GT(cut.bytes.size(), document("NSR\n", c.f).bytes.size() + 200);
    EXPECT_TRUE(cut.bytes.ends_with(c.end));
    // No room even for an empty document.
    EXPECT_EQ(Written::failed, document(page, c.f, 640, 64).w);
  }
}

TEST(Vector, BookOfPagesWithinOneBound) {
  // Screens of 100 more squares each, as a slide show adds them: one document, a page each.
  std::array<std::string, 4> screens;
  for (int i = 0; i < 400; ++i)
    screens[static_cast<std::size_t>(i / 100)] += "SELECTCOLOR " + std::to_string(11 + i % 2) + "\nPSETA (" +
                                                  std::to_string(i % 20 * 12) + "," + std::to_string(i / 20 * 9) +
                                                  ")\nRECTF (6,6)\n";
  const auto book = [&screens](std::uint64_t max) {
    Render r;
    start(r);
    interpret(r, assemble("NSR\n"));
    BookPtr b = open_book(r, max);
    for (const std::string& screen : screens) {
      interpret(r, assemble(screen));
      add_page(*b, r);
    }
    Doc d{Written::failed, {}};
    d.w = close_book(*b, append, &d.bytes);
    return d;
  };
  const Doc whole = book(max_document);
  EXPECT_EQ(Written::whole, whole.w);
  EXPECT_EQ(4u, count(whole.bytes, "/Type /Page ")) << whole.bytes.substr(0, 400);
  EXPECT_EQ(1u, count(whole.bytes, "/Count 4"));
  EXPECT_TRUE(whole.bytes.ends_with("%%EOF\n"));
  // Past the bound the last pages are cut short or left out, and the document still ends.
  constexpr std::uint64_t bound = 12 << 10;
  ASSERT_GT(whole.bytes.size(), bound);
  const Doc cut = book(bound);
  EXPECT_EQ(Written::cut, cut.w);
  EXPECT_LE(cut.bytes.size(), bound);
  EXPECT_TRUE(cut.bytes.ends_with("%%EOF\n"));
  EXPECT_LE(1u, count(cut.bytes, "/Type /Page "));
}

}  // namespace
}  // namespace plrender
