// Characters of the text sets as outlines: fonts chosen through fontconfig, glyphs fitted to
// a character field, and the geometric characters (mosaics, line drawing) as shapes.
#pragma once

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <string>

namespace plrender {

/// A FreeType face and cairo's font face over it. The cairo face holds the FreeType face and
/// its library and frees both when cairo lets go of it, which may be after fonts_close.
struct Face {
  FT_Face ft = nullptr;             // borrowed from cf
  cairo_font_face_t* cf = nullptr;  // our one reference
  double advance = 0;               // reference advance in em: the width one span holds
};

/// The fonts of a run, opened by fonts_open at the first character drawn from a font and
/// released by fonts_close.
struct Fonts {
  bool tried = false;    // fonts_open has run; what it found stays until fonts_close
  std::string missing;   // what it did not find, one line for the user, else ""
  FcConfig* config = nullptr;               // fontconfig with the user's configuration
  cairo_font_options_t* options = nullptr;  // unhinted outlines: glyphs are x-scaled freely
  Face mono;              // primary and supplementary sets: "DejaVu Sans Mono" or the user's choice
  Face extra;             // what mono lacks of those two sets, if fontconfig finds it elsewhere
  Face prop;              // the same sets in proportional spacing: "DejaVu Sans"; what it lacks
                          // comes from mono or extra at its scale
  Face kana;              // katakana: "IPAGothic", advance of a half-width katakana
  Face kanji;             // the same font, advance of a kanji
  bool japanese = false;  // kana and kanji hold a font that has kanji
  std::array<char32_t, 94 * 94> jis{};  // JIS X 0208 (row-0x21)*94+(cell-0x21) to Unicode, 0 none
};

/// Opens the fonts, once: later calls do nothing until fonts_close. glyph_path and
/// accented_path call it for the first character they draw from a font, so that a run
/// without text never starts fontconfig. What is missing (no Japanese font: katakana and
/// kanji then draw as geta marks) is left in fo.missing, for the caller to print once per run.
void fonts_open(Fonts& fo);

/// Releases what fonts_open took; fo is empty and untried again.
void fonts_close(Fonts& fo);

/// Frees what cairo and fontconfig keep for the whole process, so that leak checkers see
/// nothing. Call it once at exit, after fonts_close and after every cairo object is gone.
void fonts_release_statics();

/// A character field in the unit screen (y up): lower-left corner, and the size of one
/// character position. It covers |w| by |h| from (x, y); a negative side mirrors the glyph
/// about the field's centre line across that side. The whole field turns about (x, y).
struct Field {
  double x = 0, y = 0;
  double w = 1.0 / 40, h = 5.0 / 128;
  int rotation = 0;           // quarter turns counter-clockwise, taken modulo 4
  bool proportional = false;  // letters from the proportional face, for proportional spacing
};

/// The logical pel in the unit screen: the thickness of line-drawing characters and the gap
/// of separated mosaics. Each side counts as at least one whole device pixel.
struct Pel {
  double w = 0, h = 0;
};

/// What glyph_path did.
struct Glyph {
  bool ink = false;     // something was appended to the path
  bool spacing = true;  // false for an accent: the next character takes the same field
  int fields = 1;       // character positions covered along the field's width: 2 for kanji
};

/// Character positions a character of the set covers: 2 for the kanji sets, else 1.
int glyph_fields(int set);

/// Appends to cr's current path the outline of the character (set, code), fitted to the
/// field; cr's transform maps the unit screen (y up) to the device, and the caller fills the
/// path with the winding rule. Fill each character on its own: outlines of two fonts may wind
/// opposite ways where they overlap. code is a 7-bit byte, or row*256+cell for kanji; a kanji
/// covers the field and the next one along its width, so pass the field of its first
/// position. separated draws mosaics with their gap (underline on). Spaces, blank codes and
/// unknown sets append nothing. Nothing else of cr's state changes.
Glyph glyph_path(Fonts& fo, cairo_t* cr, int set, int code, const Field& f, Pel pel = {},
                 bool separated = false);

/// Appends an accented character: the accent (a code 0x40..0x4F of the supplementary set)
/// and the character (set, code) in the same field, accent first. A mark above is centred on
/// the letter's ink and raised clear of its top, flattened if the field leaves little room;
/// i and j lose their dots under it. Returns what the character takes; ink if either drew.
/// With any other code for the accent, the character alone.
Glyph accented_path(Fonts& fo, cairo_t* cr, int accent, int set, int code, const Field& f,
                    Pel pel = {}, bool separated = false);

/// The pel with each side rounded up to whole device pixels of its own axis, at least one.
Pel device_pel(cairo_t* cr, Pel pel);

/// Proportional advance d (advance = d/256 of the unit) for n = floor(256*|w|) and width
/// class k (0 narrowest .. 9 full width).
int propadvance(int n, int k);

/// Width class of a character for proportional spacing. Primary and supplementary sets by
/// their tables (space and the unlisted 0x7F: 9); every other set is full width, 9.
int widthclass(int set, int code);

}  // namespace plrender
