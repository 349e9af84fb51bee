#include "plrender/glyph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "naplps/codes.h"

namespace plrender {
namespace {

using naplps::set_kanji;
using naplps::set_kanji_old;
using naplps::set_katakana;
using naplps::set_katakana_g;
using naplps::set_mosaic;
using naplps::set_primary;
using naplps::set_supplement;

// A rectangle of device pixels, [x0, x1) by [y0, y1).
struct Box {
  int x0, y0, x1, y1;
};

// A coverage image showing the unit screen as the renderer does at 640 by 480: 640 pixels
// per unit across, 614.4 up, y flipped.
class Canvas {
 public:
  static constexpr int width = 640, height = 480;
  Canvas()
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height)),
        cr_(cairo_create(surface_)) {
    cairo_translate(cr_, 0, height);
    cairo_scale(cr_, width, -height / 0.78125);
  }
  ~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() { return cr_; }
  void fill() {
    cairo_fill(cr_);
    cairo_surface_flush(surface_);
  }
  // Coverage of a pixel, 0 to 255; 0 outside the image.
  int at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const unsigned char* d = cairo_image_surface_get_data(surface_);
    return d[y * cairo_image_surface_get_stride(surface_) + x];
  }
  // Pixels with any coverage in a box, and outside it.
  int ink(Box b) const {
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y)
      for (int x = b.x0; x < b.x1; ++x) n += at(x, y) > 0;
    return n;
  }
  int ink_outside(Box b) const { return ink({0, 0, width, height}) - ink(b); }
  // Pixels in a box, all fully covered.
  bool full(Box b) const {
    for (int y = b.y0; y < b.y1; ++y)
      for (int x = b.x0; x < b.x1; ++x)
        if (at(x, y) != 255) return false;
    return true;
  }
  // Pixels whose coverage differs from the other picture's by more than by.
  int differ(const Canvas& o, int by = 0) const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) n += std::abs(at(x, y) - o.at(x, y)) > by;
    return n;
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// One device pixel of the unit screen.
constexpr double px = 1.0 / 640, py = 1.0 / 614.4;

// The default field at column 10 and row 10 from the bottom: device pixels 160..175 across
// and 216..239 down.
constexpr Field field{10.0 / 40, 10 * 5.0 / 128, 1.0 / 40, 5.0 / 128, 0};
constexpr Box fieldbox{160, 216, 176, 240};
// The same field for proportional spacing.
constexpr Field prop_field{field.x, field.y, field.w, field.h, 0, true};

class GlyphTest : public testing::Test {
 protected:
  void SetUp() override { fonts_open(fo); }
  void TearDown() override { fonts_close(fo); }

  // Draws one character alone and fills it.
  Glyph draw(Canvas& c, int set, int code, const Field& f = field, Pel pel = {},
             bool separated = false) {
    const Glyph g = glyph_path(fo, c.cr(), set, code, f, pel, separated);
    c.fill();
    return g;
  }

  Fonts fo;
};

TEST_F(GlyphTest, FontsFound) {
  EXPECT_EQ("", fo.missing);
  EXPECT_TRUE(fo.japanese);
  EXPECT_NE(nullptr, fo.mono.ft);
  EXPECT_NE(nullptr, fo.prop.ft);
  EXPECT_NE(nullptr, fo.kanji.ft);
}

TEST(Fonts, OpenAtTheFirstCharacterFromAFont) {
  // Shapes need no font; a letter, a kanji or an accent opens them, once.
  const struct {
    int accent, set, code;
    bool opens;
  } cases[] = {{-1, set_mosaic, 0x7F, false},    {-1, set_supplement, 0x56, false},
               {-1, set_primary, 0x20, false},   {-1, naplps::set_drcs, 0x41, false},
               {-1, set_primary, 'A', true},     {-1, set_supplement, 0x61, true},
               {-1, set_kanji, 0x467C, true},    {-1, set_katakana, 0x36, true},
               {0x42, set_mosaic, 0x70, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.set << " " << k.code);
    Fonts fo;
    Canvas c;
    accented_path(fo, c.cr(), k.accent, k.set, k.code, field);
    EXPECT_EQ(k.opens, fo.tried);
    EXPECT_EQ(k.opens, fo.mono.ft != nullptr);
    if (!k.opens) continue;
    const FT_Face first = fo.mono.ft;
    glyph_path(fo, c.cr(), set_primary, 'B', field);
    EXPECT_EQ(first, fo.mono.ft);
    fonts_close(fo);
    EXPECT_FALSE(fo.tried);
  }
}

TEST_F(GlyphTest, LatinCharactersStayInTheirField) {
  for (const Field& f : {field, prop_field}) {
    for (int set : {set_primary, set_supplement}) {
      for (int code = 0x21; code <= 0x7E; ++code) {
        SCOPED_TRACE(testing::Message() << std::hex << set << " " << code << " " << f.proportional);
        Canvas c;
        const Glyph g = draw(c, set, code, f);
        EXPECT_TRUE(g.ink);
        EXPECT_EQ(1, g.fields);
        EXPECT_GT(c.ink(fieldbox), 0);
        EXPECT_EQ(0, c.ink_outside(fieldbox));
      }
    }
  }
}

TEST_F(GlyphTest, ProportionalLettersFromTheirOwnFace) {
  // Letters differ from the monospace ones, line drawing does not; without the proportional
  // face the monospace one stands in.
  const struct {
    int set, code;
    bool differ;
  } cases[] = {{set_primary, 'i', true}, {set_primary, 'm', true}, {set_supplement, 0x7B, true},
               {set_supplement, 0x56, false}, {set_mosaic, 0x7F, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.code);
    Canvas fixed, proportional;
    draw(fixed, k.set, k.code);
    draw(proportional, k.set, k.code, prop_field);
    EXPECT_EQ(k.differ, fixed.differ(proportional, 128) > 10);
  }
  cairo_font_face_destroy(fo.prop.cf);
  fo.prop = Face{};
  Canvas fixed, stand_in;
  draw(fixed, set_primary, 'i');
  draw(stand_in, set_primary, 'i', prop_field);
  EXPECT_EQ(0, fixed.differ(stand_in));
}

TEST_F(GlyphTest, BlankCodesAndUnknownSetsDrawNothing) {
  const struct {
    int set, code;
  } cases[] = {{set_primary, 0x20},      {set_primary, 0x7F},     {set_supplement, 0x20},
               {set_supplement, 0x7F},   {set_mosaic, 0x20},      {set_mosaic, 0x40},
               {set_mosaic, 0x5E},       {set_katakana, 0x20},    {set_kanji, 0x2121},
               {naplps::set_drcs, 0x41}, {naplps::set_pdi, 0x41}, {0x2441, 0x3021}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.set << " " << k.code);
    Canvas c;
    EXPECT_FALSE(draw(c, k.set, k.code).ink);
    EXPECT_EQ(0, c.ink({0, 0, Canvas::width, Canvas::height}));
  }
}

TEST_F(GlyphTest, DegenerateFieldsDrawNothingAndLeaveCairoWell) {
  const double nan = std::nan("");
  const Field cases[] = {{0.25, 0.4, 0, 0.04, 0},
                         {0.25, 0.4, 0.025, 0, 0},
                         {nan, 0.4, 0.025, 0.04, 0},
                         {0.25, 0.4, 0.025, nan, 0},
                         {0.25, 0.4, 1e-9, 0.04, 0}};
  for (const Field& f : cases) {
    Canvas c;
    for (int set : {set_primary, set_mosaic, set_kanji}) {
      EXPECT_FALSE(glyph_path(fo, c.cr(), set, set == set_kanji ? 0x467C : 0x7F, f).ink);
    }
    EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_status(c.cr()));
  }
}

TEST_F(GlyphTest, AppendsToThePathInUnitScreenAndKeepsTheRestOfCairo) {
  Canvas c;
  cairo_move_to(c.cr(), 0.5, 0.5);
  cairo_line_to(c.cr(), 0.6, 0.5);
  cairo_line_to(c.cr(), 0.6, 0.6);
  cairo_close_path(c.cr());
  cairo_matrix_t before, after;
  cairo_get_matrix(c.cr(), &before);
  glyph_path(fo, c.cr(), set_primary, 'W', field);
  glyph_path(fo, c.cr(), set_mosaic, 0x7F, {field.x + field.w, field.y, field.w, field.h, 0});
  cairo_get_matrix(c.cr(), &after);
  EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));

  // The stored path, replayed elsewhere, gives the same picture.
  cairo_path_t* path = cairo_copy_path(c.cr());
  c.fill();
  Canvas replay;
  cairo_append_path(replay.cr(), path);
  cairo_path_destroy(path);
  replay.fill();
  EXPECT_GT(c.ink({300, 0, 400, 200}), 0);  // the triangle is still there
  EXPECT_EQ(0, c.differ(replay));
}

TEST_F(GlyphTest, MosaicBitsFillTheirBlocks) {
  // Blocks of 8 by 8 pixels in the 16 by 24 field: column, row from the top.
  const struct {
    int bit, col, row;
  } blocks[] = {{0x01, 0, 0}, {0x02, 1, 0}, {0x04, 0, 1}, {0x08, 1, 1}, {0x10, 0, 2}, {0x40, 1, 2}};
  auto block = [](int col, int row) {
    return Box{fieldbox.x0 + 8 * col, fieldbox.y0 + 8 * row, fieldbox.x0 + 8 * col + 8,
               fieldbox.y0 + 8 * row + 8};
  };
  for (const auto& b : blocks) {
    // The code with only this bit, and the code with all bits but this one.
    for (int code : {0x20 | b.bit, 0x7F ^ b.bit}) {
      SCOPED_TRACE(testing::Message() << std::hex << code);
      Canvas c;
      EXPECT_TRUE(draw(c, set_mosaic, code).ink);
      const bool alone = (code & 0x5F) == b.bit;
      for (const auto& o : blocks) {
        const bool lit = alone ? o.bit == b.bit : o.bit != b.bit;
        if (lit)
          EXPECT_TRUE(c.full(block(o.col, o.row))) << "block " << o.bit;
        else
          EXPECT_EQ(0, c.ink(block(o.col, o.row))) << "block " << o.bit;
      }
      EXPECT_EQ(0, c.ink_outside(fieldbox));
    }
  }
  Canvas all, last;
  draw(all, set_mosaic, 0x7F);
  draw(last, set_mosaic, 0x5F);
  EXPECT_TRUE(all.full(fieldbox));
  EXPECT_EQ(0, all.differ(last));
}

TEST_F(GlyphTest, SeparatedMosaicsLeaveAPelAtTheTopAndRight) {
  const struct {
    Pel pel;
    int gx, gy;  // the gap in pixels
  } cases[] = {{{0, 0}, 1, 1}, {{2 * px, 3 * py}, 2, 3}, {{-2 * px, 1.5 * py}, 2, 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.gx << "x" << k.gy);
    Canvas c;
    draw(c, set_mosaic, 0x7F, field, k.pel, true);
    const Box kept{fieldbox.x0, fieldbox.y0 + k.gy, fieldbox.x1 - k.gx, fieldbox.y1};
    EXPECT_TRUE(c.full(kept));
    EXPECT_EQ(0, c.ink_outside(kept));
  }
  Canvas c;
  EXPECT_FALSE(draw(c, set_mosaic, 0x7F, field, {17 * px, 0}, true).ink);
  EXPECT_EQ(0, c.ink({0, 0, Canvas::width, Canvas::height}));
}

TEST_F(GlyphTest, LineDrawingReachesTheFieldEdges) {
  // Pixels of the field, from its top left, that must be inked or empty.
  struct Pt {
    int x, y;
  };
  const struct {
    int code;
    std::vector<Pt> ink, empty;
  } cases[] = {
      {0x56, {{0, 11}, {15, 11}}, {{8, 0}, {8, 23}}},                                      // ─
      {0x57, {{8, 0}, {8, 23}}, {{0, 11}, {15, 11}}},                                      // │
      {0x58, {{0, 23}, {15, 0}, {8, 11}}, {{0, 0}, {15, 23}}},                             // ╱
      {0x59, {{0, 0}, {15, 23}, {8, 11}}, {{0, 23}, {15, 0}}},                             // ╲
      {0x5A, {{15, 0}, {15, 23}, {1, 23}}, {{0, 0}, {1, 2}}},                              // ◢
      {0x5B, {{0, 0}, {0, 23}, {14, 23}}, {{15, 0}, {14, 2}}},                             // ◣
      {0x65, {{0, 11}, {15, 11}, {8, 0}, {8, 23}}, {{0, 0}, {15, 0}, {0, 23}, {15, 23}}},  // ┼
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.code);
    Canvas c;
    EXPECT_TRUE(draw(c, set_supplement, k.code).ink);
    for (Pt p : k.ink)
      EXPECT_GT(c.at(fieldbox.x0 + p.x, fieldbox.y0 + p.y), 0) << p.x << "," << p.y;
    for (Pt p : k.empty)
      EXPECT_EQ(0, c.at(fieldbox.x0 + p.x, fieldbox.y0 + p.y)) << p.x << "," << p.y;
    EXPECT_EQ(0, c.ink_outside(fieldbox));
  }
}

TEST_F(GlyphTest, LinesAreOnePelThick) {
  const struct {
    Pel pel;
    int w, h;  // the pel in pixels
  } cases[] = {{{0, 0}, 1, 1}, {{3 * px, 2 * py}, 3, 2}, {{0.4 * px, 4.2 * py}, 1, 5}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << "x" << k.h);
    Canvas across, up;
    draw(across, set_supplement, 0x56, field, k.pel);
    draw(up, set_supplement, 0x57, field, k.pel);
    for (int x : {fieldbox.x0, fieldbox.x0 + 5, fieldbox.x1 - 1})
      EXPECT_EQ(k.h, across.ink({x, fieldbox.y0, x + 1, fieldbox.y1}));
    for (int y : {fieldbox.y0, fieldbox.y0 + 7, fieldbox.y1 - 1})
      EXPECT_EQ(k.w, up.ink({fieldbox.x0, y, fieldbox.x1, y + 1}));
  }
}

TEST_F(GlyphTest, KanjiSpanTwoFieldsAndKatakanaOne) {
  const Box left = fieldbox, right{176, 216, 192, 240}, both{160, 216, 192, 240};
  Canvas kanji;
  const Glyph g = draw(kanji, set_kanji, 0x467C);  // 日
  EXPECT_TRUE(g.ink);
  EXPECT_EQ(2, g.fields);
  EXPECT_EQ(2, glyph_fields(set_kanji_old));
  EXPECT_GT(kanji.ink(left), 20);
  EXPECT_GT(kanji.ink(right), 20);
  EXPECT_EQ(0, kanji.ink_outside(both));

  for (int set : {set_katakana, set_katakana_g}) {
    Canvas kana;
    const Glyph k = draw(kana, set, 0x36);  // ｶ
    EXPECT_TRUE(k.ink);
    EXPECT_EQ(1, k.fields);
    EXPECT_GT(kana.ink(left), 20);
    EXPECT_EQ(0, kana.ink_outside(left));
  }
}

TEST_F(GlyphTest, DifferentKanjiDiffer) {
  Canvas sun, book, old;
  draw(sun, set_kanji, 0x467C);   // 日
  draw(book, set_kanji, 0x4B5C);  // 本
  draw(old, set_kanji_old, 0x467C);
  EXPECT_GT(sun.differ(book, 128), 40);
  EXPECT_EQ(0, sun.differ(old));
}

TEST_F(GlyphTest, UndefinedKanjiDrawTheGetaMark) {
  Canvas geta;
  draw(geta, set_kanji, 0x222E);  // 〓 itself
  EXPECT_GT(geta.ink(fieldbox), 20);
  // Past the last row, the empty rows, a cell out of range, no kanji code at all.
  for (int code : {0x7F7E, 0x7521, 0x2D21, 0x2220, 0x217F, 0x21, 0xA1A1, -1}) {
    SCOPED_TRACE(testing::Message() << std::hex << code);
    Canvas c;
    EXPECT_TRUE(draw(c, set_kanji, code).ink);
    EXPECT_EQ(0, geta.differ(c));
  }
}

// The field's middle column from the top: the runs of ink down it.
int runs_down(const Canvas& c, Box b) {
  const int x = (b.x0 + b.x1) / 2;
  int runs = 0;
  for (int y = b.y0; y < b.y1; ++y) runs += c.at(x, y) >= 128 && c.at(x, y - 1) < 128;
  return runs;
}

TEST_F(GlyphTest, WithoutAJapaneseFontTheGetaIsTwoBars) {
  Canvas font;
  draw(font, set_kanji, 0x7F7E);
  EXPECT_EQ(2, runs_down(font, {160, 216, 192, 240}));

  // What fonts_open leaves when fontconfig finds no font with kanji.
  for (Face* f : {&fo.kana, &fo.kanji}) {
    cairo_font_face_destroy(f->cf);
    *f = Face{};
  }
  fo.japanese = false;
  const struct {
    int set, code;
    Box span;
  } cases[] = {{set_kanji, 0x467C, {160, 216, 192, 240}},
               {set_kanji, 0x7F7E, {160, 216, 192, 240}},
               {set_katakana, 0x36, fieldbox}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.code);
    Canvas c;
    EXPECT_TRUE(draw(c, k.set, k.code).ink);
    EXPECT_EQ(2, runs_down(c, k.span));
    EXPECT_EQ(0, c.ink_outside(k.span));
  }
  Canvas blank;
  EXPECT_FALSE(draw(blank, set_kanji, 0x2121).ink);
}

TEST_F(GlyphTest, RotationTurnsTheFieldAboutItsCorner) {
  // The field's corner is pixel corner (160, 240). Its sides are 16 by 24 pixels, and turned
  // a quarter 15.36 up by 25 across: pixels are not square. Boxes are rounded outwards.
  const struct {
    int rotation;
    Box one, two;  // a field, and the two of a kanji
  } cases[] = {
      {0, {160, 216, 176, 240}, {160, 216, 192, 240}},
      {1, {135, 224, 160, 240}, {135, 209, 160, 240}},
      {2, {144, 240, 160, 264}, {128, 240, 160, 264}},
      {3, {160, 240, 185, 256}, {160, 240, 185, 271}},
      {-1, {160, 240, 185, 256}, {160, 240, 185, 271}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.rotation);
    Field f = field;
    f.rotation = k.rotation;
    Canvas letter, kanji, block;
    draw(letter, set_primary, 'L', f);
    draw(kanji, set_kanji, 0x467C, f);
    draw(block, set_mosaic, 0x7F, f);
    EXPECT_GT(letter.ink(k.one), 20);
    EXPECT_EQ(0, letter.ink_outside(k.one));
    EXPECT_GT(kanji.ink(k.two), 40);
    EXPECT_EQ(0, kanji.ink_outside(k.two));
    EXPECT_TRUE(block.full({k.one.x0 + 1, k.one.y0 + 1, k.one.x1 - 1, k.one.y1 - 1}));
    EXPECT_EQ(0, block.ink_outside(k.one));
  }
}

TEST_F(GlyphTest, NegativeSidesMirrorInPlace) {
  Field across = field, down = field;
  across.w = -across.w;
  down.h = -down.h;
  for (int code : {'F', 'g', '7'}) {
    SCOPED_TRACE(static_cast<char>(code));
    Canvas plain, mx, my;
    draw(plain, set_primary, code);
    draw(mx, set_primary, code, across);
    draw(my, set_primary, code, down);
    EXPECT_EQ(0, mx.ink_outside(fieldbox));
    EXPECT_EQ(0, my.ink_outside(fieldbox));
    // Each pixel matches its mirror image, up to the rasteriser's sampling.
    int off = 0;
    for (int y = fieldbox.y0; y < fieldbox.y1; ++y) {
      for (int x = fieldbox.x0; x < fieldbox.x1; ++x) {
        off += std::abs(plain.at(x, y) - mx.at(fieldbox.x0 + fieldbox.x1 - 1 - x, y)) > 32;
        off += std::abs(plain.at(x, y) - my.at(x, fieldbox.y0 + fieldbox.y1 - 1 - y)) > 32;
      }
    }
    EXPECT_EQ(0, off);
  }
  // A separated mosaic keeps its gap at the far sides of the field itself.
  Canvas sep;
  draw(sep, set_mosaic, 0x7F, across, {}, true);
  EXPECT_TRUE(sep.full({160, 217, 175, 240}));
  EXPECT_EQ(0, sep.ink_outside({160, 217, 175, 240}));
}

TEST_F(GlyphTest, AnAccentAloneTakesNoAdvance) {
  Canvas alone;
  const Glyph g = draw(alone, set_supplement, 0x42);
  EXPECT_TRUE(g.ink);
  EXPECT_FALSE(g.spacing);
  EXPECT_GT(alone.ink({160, 216, 176, 228}), 0);  // top half
  EXPECT_EQ(0, alone.ink_outside({160, 216, 176, 228}));
}

// The top row of the field with coverage of at least one half.
int top_row(const Canvas& c) {
  for (int y = fieldbox.y0; y < fieldbox.y1; ++y)
    for (int x = fieldbox.x0; x < fieldbox.x1; ++x)
      if (c.at(x, y) >= 128) return y;
  return fieldbox.y1;
}

TEST_F(GlyphTest, AccentsSitClearAboveTheLetter) {
  for (const Field& f : {field, prop_field}) {
    for (int base : {'A', 'E', 'O', 'W', 'e', 'n', 'y'}) {
      Canvas letter;
      draw(letter, set_primary, base, f);
      const int top = top_row(letter);
      for (int accent = 0x40; accent <= 0x4F; ++accent) {
        SCOPED_TRACE(testing::Message() << static_cast<char>(base) << " " << std::hex << accent << " "
                                        << f.proportional);
        Canvas both;
        const Glyph a = accented_path(fo, both.cr(), accent, set_primary, base, f);
        both.fill();
        EXPECT_TRUE(a.ink);
        EXPECT_TRUE(a.spacing);
        EXPECT_EQ(0, both.ink_outside(fieldbox));
        // What the accent adds to the letter; overlays and marks below (solidus, cedilla, low
        // line, ogonek) may meet it.
        int added = 0, onto = 0;
        for (int y = fieldbox.y0; y < fieldbox.y1; ++y) {
          for (int x = fieldbox.x0; x < fieldbox.x1; ++x) {
            if (both.at(x, y) < 128 || letter.at(x, y) >= 128) continue;
            ++added;
            onto += y >= top;
          }
        }
        EXPECT_GT(added, 0);
        if (accent != 0x49 && accent != 0x4B && accent != 0x4C && accent != 0x4E) {
          EXPECT_EQ(0, onto);
        }
      }
    }
  }
}

TEST_F(GlyphTest, IAndJLoseTheirDotsUnderAMarkAbove) {
  for (const Field& f : {field, prop_field}) {
    SCOPED_TRACE(f.proportional);
    auto accented = [this, &f](int accent, int set, int code) {
      auto c = std::make_unique<Canvas>();
      accented_path(fo, c->cr(), accent, set, code, f);
      c->fill();
      return c;
    };
    for (int accent : {0x42, 0x48, 0x4F}) {
      SCOPED_TRACE(accent);
      // i takes the shape of the dotless i of the supplementary set.
      EXPECT_EQ(0,
                accented(accent, set_supplement, 0x75)->differ(*accented(accent, set_primary, 'i')));
      // j too: its mark sits as low as over the dotless i.
      EXPECT_EQ(top_row(*accented(accent, set_supplement, 0x75)),
                top_row(*accented(accent, set_primary, 'j')));
    }
    // Below the letter the dot stays.
    Canvas dotted;
    draw(dotted, set_primary, 'i', f);
    EXPECT_EQ(top_row(dotted), top_row(*accented(0x4B, set_primary, 'i')));
  }
}

TEST_F(GlyphTest, AnAccentOverAnAccentOrAShape) {
  // Two accents in a row: both drawn, still no advance. An accent over a mosaic or a line
  // character: over the shape, which keeps its field.
  Canvas twice, shape;
  const Glyph g = accented_path(fo, twice.cr(), 0x41, set_supplement, 0x48, field);
  twice.fill();
  EXPECT_TRUE(g.ink);
  EXPECT_FALSE(g.spacing);
  EXPECT_EQ(0, twice.ink_outside(fieldbox));
  EXPECT_TRUE(accented_path(fo, shape.cr(), 0x42, set_mosaic, 0x70, field).ink);
  shape.fill();
  EXPECT_TRUE(shape.full({160, 232, 176, 240}));
  EXPECT_EQ(0, shape.ink_outside(fieldbox));
  // Not an accent: the character alone.
  Canvas a, b;
  accented_path(fo, a.cr(), 0x50, set_primary, 'A', field);
  a.fill();
  draw(b, set_primary, 'A');
  EXPECT_EQ(0, b.differ(a));
}

TEST(DevicePel, SidesRoundUpToWholePixels) {
  Canvas c;
  const struct {
    Pel pel;
    double w, h;  // in pixels
  } cases[] = {{{0, 0}, 1, 1},
               {{2 * px, 3 * py}, 2, 3},
               {{2.01 * px, 0.5 * py}, 3, 1},
               {{-3 * px, -2 * py}, 3, 2},
               {{1e-9, 7 * py}, 1, 7}};
  for (const auto& k : cases) {
    const Pel d = device_pel(c.cr(), k.pel);
    EXPECT_NEAR(k.w, d.w / px, 1e-9);
    EXPECT_NEAR(k.h, d.h / py, 1e-9);
  }
}

TEST(Propadvance, TableRows) {
  const int rows[6][10] = {
      {2, 3, 4, 3, 4, 5, 6, 4, 5, 6},  {3, 4, 5, 4, 5, 6, 7, 5, 6, 7},
      {2, 3, 4, 4, 5, 6, 7, 6, 7, 8},  {3, 4, 5, 5, 6, 7, 8, 7, 8, 9},
      {4, 5, 6, 6, 7, 8, 9, 8, 9, 10}, {3, 4, 6, 6, 7, 8, 10, 8, 10, 11},
  };
  for (int n = 6; n <= 11; ++n)
    for (int k = 0; k <= 9; ++k) EXPECT_EQ(rows[n - 6][k], propadvance(n, k)) << n << " " << k;
}

TEST(Propadvance, Formula) {
  EXPECT_EQ(4, propadvance(12, 0));
  EXPECT_EQ(6, propadvance(24, 0));
  // Class 9 keeps the whole field; no class advances less than one or more than the field.
  for (int n = 12; n <= 256; ++n) {
    EXPECT_EQ(n, propadvance(n, 9)) << n;
    for (int k = 0; k <= 9; ++k) {
      EXPECT_GE(propadvance(n, k), 1) << n << " " << k;
      EXPECT_LE(propadvance(n, k), n) << n << " " << k;
    }
  }
}

TEST(Propadvance, NarrowFieldsScaleTheFirstRow) {
  const struct {
    int n, k, d;
  } cases[] = {{5, 9, 5}, {5, 0, 1}, {3, 6, 3}, {3, 2, 2}, {1, 9, 1}, {0, 9, 1}, {-4, 9, 1}};
  for (const auto& c : cases) EXPECT_EQ(c.d, propadvance(c.n, c.k)) << c.n << " " << c.k;
}

TEST(Widthclass, Sets) {
  const struct {
    int set, code, k;
  } cases[] = {{set_primary, ' ', 9},     {set_primary, 'i', 0},     {set_primary, 'm', 9},
               {set_primary, 'W', 9},     {set_primary, '!', 0},     {set_primary, 0x7F, 9},
               {set_supplement, 0x20, 9}, {set_supplement, 0x22, 9}, {set_supplement, 0x75, 0},
               {set_mosaic, 0x21, 9},     {set_katakana, 0x36, 9},   {set_primary, 0x1F, 9}};
  for (const auto& c : cases) EXPECT_EQ(c.k, widthclass(c.set, c.code)) << std::hex << c.code;
}

}  // namespace
}  // namespace plrender

// The process ends with nothing of cairo or fontconfig left for the leak checker.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  plrender::fonts_release_statics();
  return rc;
}
