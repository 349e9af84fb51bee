// Pages assembled from source, rendered in memory, checked by the colour of chosen pixels.
//
// At the default 640x480 a source coordinate (x, y) at scale 256 is the device pixel
// (2.5 x, 480 - 2.4 y); a pel of n/256 is 2.5 n pixels across and 2.4 n up, rounded up.
// The first component of a SETCOLOR triple is green, then red, then blue; 7.875 is full.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "plrender/paint.h"
#include "plrender/render.h"
#include "plrender/shape.h"
#include "plrender/test_fonts.h"
#include "plrender/test_util.h"

namespace plrender {
namespace {

std::string hex(Rgb c) {
  char s[8];
  std::snprintf(s, sizeof s, "%02x%02x%02x", c.r, c.g, c.b);
  return s;
}

struct Probe {
  int x, y;
  std::string_view rgb;  // rrggbb
};

struct Case {
  std::string_view name;
  std::string_view src;
  std::vector<Probe> probes;
  bool lf = true;  // APD also returns (the default); false: -n
};

// Colours used below.
constexpr std::string_view black = "000000", white = "ffffff", red = "ff0000", green = "00ff00", blue = "0000ff";
// Entries 11 and 13 of the default map.
constexpr std::string_view orange = "ff4000", lime = "40ff00";

const std::vector<Case>& cases() {
  static const std::vector<Case> c = {
      // Painting: the fill inside, the background outside, the pel on the far sides.
      {"filled rectangle", "NSR\nSETCOLOR (0,7.875,0)\nPSETA (64,64)\nRECTF (64,32)\n",
       {{240, 290, red}, {161, 325, red}, {320, 250, red}, {100, 100, black}, {322, 290, black}, {240, 248, black}}},
      {"outlined rectangle is only its outline", "NSR\nPSETA (64,64)\nRECTL (64,32)\n",
       {{240, 325, white}, {160, 290, white}, {240, 290, black}}},
      // The default pel is one device pixel; a line of pel (4,4) is 10 pixels thick, upward.
      {"line of the default pel", "NSR\nPSETA (20,100)\nLINEA (200,100)\n",
       {{100, 239, white}, {100, 240, black}, {100, 238, black}}},
      {"line width from the pel", "NSR\nDOMAIN 0 2 0 (4,4)\nPSETA (20,100)\nLINEA (200,100)\n",
       {{100, 239, white}, {100, 230, white}, {100, 229, black}, {100, 240, black}, {509, 235, white}, {511, 235, black}}},
      {"negative pel grows down and left", "NSR\nDOMAIN 0 2 0 (-4,-4)\nPSETA (20,100)\nLINEA (200,100)\n",
       {{100, 240, white}, {100, 249, white}, {100, 250, black}, {100, 239, black}, {41, 245, white}, {39, 245, black}}},
      {"a point paints the pel", "NSR\nDOMAIN 0 2 0 (4,4)\nPOINTA (100,100)\n",
       {{250, 239, white}, {259, 230, white}, {260, 235, black}, {249, 235, black}, {255, 229, black}}},
      // Hatching: a pel on, a pel off, counted from the screen origin, whatever the shape.
      {"vertical hatching period", "NSR\nDOMAIN 0 2 0 (2,2)\nTEXTURE 1 0 0\nPSETA (0,0)\nRECTF (128,100)\n",
       {{2, 400, white}, {7, 400, black}, {12, 400, white}, {102, 300, white}, {107, 300, black}}},
      {"horizontal hatching period", "NSR\nDOMAIN 0 2 0 (2,2)\nTEXTURE 2 0 0\nPSETA (3,0)\nRECTF (128,100)\n",
       {{50, 477, white}, {50, 472, black}, {50, 467, white}, {50, 462, black}}},
      {"cross hatching", "NSR\nDOMAIN 0 2 0 (2,2)\nTEXTURE 3 0 0\nPSETA (0,0)\nRECTF (128,100)\n",
       {{2, 472, white}, {7, 477, white}, {7, 472, black}}},
      {"hatching of a pel longer than half the image", "NSR\nDOMAIN 0 2 0 (200,150)\nTEXTURE 3 0 0\nPSETA (0,0)\nRECTF (255,200)\n",
       {{490, 50, white}, {510, 50, black}, {600, 130, white}, {600, 110, black}}},
      {"hatching gaps in the background in mode 2",
       "NSR\nSELECTCOLOR 12 8\nDOMAIN 0 2 0 (2,2)\nTEXTURE 1 0 0\nPSETA (0,0)\nRECTF (128,100)\n",
       {{2, 400, "ffff00"}, {7, 400, blue}, {400, 100, black}}},
      {"a fill naming an undefined mask fills solid",
       "NSR\nSETCOLOR (0,7.875,0)\nTEXTURE 4 0 0\nPSETA (64,64)\nRECTF (64,32)\nTEXTURE 7 0 0\nPSETA (64,128)\nRECTF (64,32)\n",
       {{240, 290, red}, {243, 290, red}, {240, 136, red}, {243, 136, red}}},
      {"highlight outlines a fill in nominal black",
       "NSR\nSETCOLOR (7.875,7.875,0)\nDOMAIN 0 2 0 (4,4)\nTEXTURE 0 1 0\nPSETA (64,64)\nRECTF (64,64)\n",
       {{240, 250, "ffff00"}, {165, 250, black}, {240, 170, black}, {240, 322, black}, {175, 250, "ffff00"}}},
      {"dotted line: one pel on, one off", "NSR\nDOMAIN 0 2 0 (4,4)\nTEXTURE 0 0 1\nPSETA (0,100)\nLINEA (200,100)\n",
       {{5, 235, white}, {15, 235, black}, {25, 235, white}, {35, 235, black}, {495, 235, black}, {505, 235, white}}},
      {"dashed line: three on, one off", "NSR\nDOMAIN 0 2 0 (4,4)\nTEXTURE 0 0 2\nPSETA (0,100)\nLINEA (200,100)\n",
       {{5, 235, white}, {25, 235, white}, {35, 235, black}, {45, 235, white}}},
      {"line texture gaps in the background in mode 2",
       "NSR\nSELECTCOLOR 7 8\nDOMAIN 0 2 0 (4,4)\nTEXTURE 0 0 1\nPSETA (0,100)\nLINEA (200,100)\n",
       {{5, 235, white}, {15, 235, blue}, {15, 100, black}}},
      // Colour.
      {"mode 0: green first on the wire", "NSR\nSETCOLOR (7.875,0,0)\nPSETA (0,0)\nRECTF (100,100)\n",
       {{100, 400, green}}},
      {"mode 0: 7 of 8 is not full", "NSR\nSETCOLOR (0,0,7)\nPSETA (0,0)\nRECTF (100,100)\n",
       {{100, 400, "0000e3"}}},
      {"a map entry changed after drawing recolours what used it",
       "NSR\nSELECTCOLOR 3\nPSETA (0,0)\nRECTF (100,100)\nSETCOLOR (7.875,0,0)\n",
       {{100, 400, green}}},
      {"the default map: entry 11 and the grey of entry 3", "NSR\nSELECTCOLOR 11\nPSETA (0,0)\nRECTF (100,100)\nSELECTCOLOR 3\nRECTF (100,100)\n",
       {{100, 400, "ff4000"}, {300, 400, "6d6d6d"}}},
      {"an address selects by its top four bits", "NSR\nSELECTCOLOR 11.9\nPSETA (0,0)\nRECTF (100,100)\n",
       {{100, 400, "ff4000"}}},
      {"further triples go to entries by the reflected count",
       "NSR\nSELECTCOLOR 8\nSETCOLOR (7.875,0,0) (0,7.875,0) (0,0,7.875)\nSELECTCOLOR 4\nPSETA (0,0)\nRECTF (50,50)\n"
       "SELECTCOLOR 12\nRECTF (50,50)\nSELECTCOLOR 8\nRECTF (50,50)\n",
       {{60, 440, red}, {185, 440, blue}, {310, 440, green}}},
      {"writes to entry 0 are ignored", "NSR\nSELECTCOLOR 0\nSETCOLOR (0,7.875,0)\nPSETA (0,0)\nRECTF (100,100)\n",
       {{100, 400, black}}},
      {"writes to entry 7 take effect", "NSR\nSELECTCOLOR 7\nSETCOLOR (4,4,4)\nPSETA (0,0)\nRECTF (100,100)\n",
       {{100, 400, "828282"}}},
      {"SETCOLOR without operand in mode 0 is nominal black",
       "NSR\nPSETA (0,0)\nRECTF (100,100)\nSETCOLOR\nPSETA (20,20)\nRECTF (60,60)\n",
       {{100, 400, black}, {20, 400, white}}},
      {"mode 2 background clears the display", "NSR\nSELECTCOLOR 3 8\nCS\n", {{10, 10, blue}, {630, 470, blue}}},
      {"two equal addresses change only the background",
       "NSR\nSELECTCOLOR 12\nSELECTCOLOR 8 8\nPSETA (0,0)\nRECTF (100,100)\nCS\nRECTF (100,100)\n",
       {{300, 400, "ffff00"}, {100, 400, blue}, {400, 100, blue}}},
      {"two equal addresses from mode 0 select both", "NSR\nSELECTCOLOR 12 12\nSETCOLOR (0,7.875,0)\nPSETA (0,0)\nRECTF (100,100)\n",
       {{100, 400, red}}},
      {"CS drops what was drawn", "NSR\nPSETA (0,0)\nRECTF (100,100)\nCS\n", {{100, 400, black}}},
      {"RESET clears to the drawing colour", "NSR\nSELECTCOLOR 13\nRESET 2 0 0\n", {{320, 240, "40ff00"}}},
      {"RESET mode 1 with the default map and white", "NSR\nSELECTCOLOR 5\nSETCOLOR (0,7.875,0)\nRESET 0 3 0\nPSETA (0,0)\nRECTF (100,100)\nSELECTCOLOR 5\nRECTF (100,100)\n",
       {{100, 400, white}, {300, 400, "b6b6b6"}}},
      // Arcs.
      {"circle of one operand: diameter from the point", "NSR\nPSETA (100,100)\nARCF (40,0)\n",
       {{300, 240, white}, {255, 240, white}, {345, 240, white}, {300, 195, white}, {245, 240, black}, {300, 180, black}}},
      {"outlined circle", "NSR\nPSETA (100,100)\nARCL (40,0)\n", {{300, 240, black}, {250, 239, white}, {255, 240, black}}},
      {"arc through three points, filled to the chord", "NSR\nPSETA (60,120)\nARCF (40,-40) (40,40)\n",
       {{250, 240, white}, {250, 200, white}, {250, 150, black}, {160, 270, black}}},
      {"arc outline has no chord", "NSR\nPSETA (60,120)\nARCL (40,-40) (40,40)\n",
       {{250, 287, white}, {250, 240, black}, {200, 191, black}}},
      {"collinear arc points draw a line", "NSR\nDOMAIN 0 2 0 (2,2)\nPSETA (20,100)\nARCL (40,0) (40,0)\n",
       {{100, 238, white}, {250, 238, white}, {100, 200, black}}},
      {"ARCL with more points: a curve through each", "NSR\nDOMAIN 0 2 0 (2,2)\nPSETA (20,100)\nARCL (40,40) (40,-40) (40,40)\n",
       {{152, 142, white}, {252, 238, white}, {352, 142, white}}},
      {"SARCF: absolute start, then middle and end", "NSR\nPSETA (200,150)\nSARCF (60,120) (40,-40) (40,40)\n",
       {{250, 240, white}, {500, 120, black}}},
      {"SARCF final pair is a circle", "NSR\nSARCF (100,100) (40,0)\n", {{300, 240, white}}},
      // Set forms: the first point is absolute also in the relative forms.
      {"SLINER: absolute set point, then a displacement", "NSR\nDOMAIN 0 2 0 (2,2)\nPSETA (200,150)\nSLINER (50,50) (100,0)\n",
       {{130, 357, white}, {370, 357, white}, {500, 117, black}}},
      {"SRECTF: absolute corner", "NSR\nPSETA (200,150)\nSRECTF (10,10) (20,20)\n", {{40, 430, white}, {520, 100, black}}},
      {"SPOLYF: absolute start", "NSR\nPSETA (200,150)\nSPOLYF (10,10) (40,0) (0,40)\n", {{100, 440, white}, {520, 100, black}}},
      {"RECTF side by side from the end of the one before", "NSR\nPSETA (0,0)\nRECTF (20,20) (20,40)\nRECTF (20,60)\n",
       {{25, 470, white}, {75, 400, white}, {75, 450, white}, {125, 350, white}, {25, 400, black}}},
      {"POLYF from the drawing point", "NSR\nPSETA (10,10)\nPOLYF (40,0) (0,40)\n", {{100, 440, white}, {40, 400, black}}},
      // Incremental instructions.
      {"INCRPOINT: 4-bit addresses, rows bottom first, a row drops the rest of its byte",
       "NSR\nSELECTCOLOR 1\nDOMAIN 0 2 0 (8,8)\nFIELD (64,64) (16,16)\nINCRPOINT 0x44 0x6F 0x40 0x63 0x50\n",
       {{170, 316, "ff4000"}, {190, 316, "ffff00"}, {170, 295, blue}, {190, 295, "40ff00"}, {210, 316, black}}},
      // A step of (8,8); moves dx, dx, toggle off, dx, toggle on, dx, negate dy, dy, dy.
      {"INCRLINE: steps, toggles, a negation",
       "NSR\nDOMAIN 0 2 0 (2,2)\nPSETA (20,20)\nINCRLINE 0x40 0x49 0x40 0x54 0x44 0x44 0x6A\n",
       {{55, 429, white}, {85, 429, white}, {102, 429, black}, {120, 429, white}, {132, 460, white}, {140, 460, black}}},
      // Three moves of dx, three of dy: a right triangle, closed back to the start.
      {"INCRPOLY: the moves outline a filled polygon", "NSR\nPSETA (20,20)\nINCRPOLY 0x40 0x49 0x40 0x55 0x6A\n",
       {{100, 425, white}, {60, 390, black}}},
      // Decoding.
      {"3-D operands: two bits of x, y and z a byte", "NSR\nDOMAIN 1 2 0\nGSET 0x57 0x26 0x50 0x48 0x40\n",
       {{320, 325, white}, {320, 326, black}}},
      {"a short final operand is padded and counts", "NSR\nGSET 0x57 0x26 0x50\n", {{320, 479, white}}},
      {"a macro runs its bytes in place", "NSR\nDEFMACRO 0x41\nPSETA (0,0)\nRECTF (100,100)\nEND\nMACRO 0x41\n",
       {{100, 400, white}}},
      {"a definition is not drawn while it is defined", "NSR\nDEFMACRO 0x41\nPSETA (0,0)\nRECTF (100,100)\nEND\n",
       {{100, 400, black}}},
      {"DEFPMACRO runs at once", "NSR\nDEFPMACRO 0x41\nPSETA (0,0)\nRECTF (100,100)\nEND\n", {{100, 400, white}}},
      {"a CS inside DEFTEXTURE leaves the display", "NSR\nPSETA (0,0)\nRECTF (100,100)\nDEFTEXTURE 0x41\nCS\nEND\n",
       {{100, 400, white}}},
      {"NSR keeps the picture and the map", "NSR\nSELECTCOLOR 9\nSETCOLOR (0,7.875,0)\nPSETA (0,0)\nRECTF (100,100)\nNSR\n",
       {{100, 400, red}}},
      // Text. The default character field is 15.94 by 24 device pixels; APS row r, column c puts
      // its lower-left corner at (15.94 c, 480 - 24 r). In mode 2 a field's background shows where
      // the field is: blue (entry 8) behind white text.
      {"a character at the cursor after APS", "NSR\nAPS 5 10\nTYPE \"H\n",
       {{161, 350, white}, {172, 350, white}, {167, 347, white}, {167, 343, black}, {167, 330, black}, {150, 350, black}}},
      {"reverse video: the field but the glyph", "NSR\nREVERSEVIDEO\nAPS 5 10\nTYPE \"H\n",
       {{161, 350, black}, {167, 347, black}, {167, 343, white}, {173, 338, white}, {150, 350, black}}},
      {"a later map change recolours text", "NSR\nSELECTCOLOR 9\nAPS 5 10\nTYPE \"H\nSETCOLOR (0,0,7.875)\n",
       {{161, 350, blue}, {167, 347, blue}}},
      {"mode 2: the field's background, then the glyph", "NSR\nSELECTCOLOR 7 8\nAPS 5 10\nTYPE \"H\n",
       {{161, 350, white}, {167, 343, blue}, {173, 338, blue}, {177, 338, black}}},
      {"monospace: two i take two fields", "NSR\nSELECTCOLOR 7 8\nTEXT 0 0 0 0 0 0 (12,20)\nPSETA (20,100)\nTYPE \"ii\n",
       {{52, 194, blue}, {75, 194, blue}, {108, 194, blue}, {112, 194, black}}},
      {"proportional: an i advances 4/256 in a field of 12/256", "NSR\nSELECTCOLOR 7 8\nTEXT 3 0 0 0 0 0 (12,20)\nPSETA (20,100)\nTYPE \"ii\n",
       {{52, 194, blue}, {68, 194, blue}, {72, 194, black}, {108, 194, black}}},
      {"an accent and its letter share one field", "NSR\nSELECTCOLOR 7 8\nAPS 10 0\nSUPPLEMENT 0x41\nTYPE \"e\n",
       {{7, 220, white}, {14, 217, blue}, {18, 217, black}}},
      {"each mosaic block", "NSR\nAPS 10 0\nMOSAIC 0x21 0x22 0x24 0x28 0x30 0x60\n",
       {{4, 220, white}, {12, 220, black}, {28, 220, white}, {20, 220, black}, {36, 228, white}, {36, 220, black},
        {60, 228, white}, {60, 236, black}, {68, 236, white}, {76, 236, black}, {92, 236, white}, {84, 236, black}}},
      {"underline: spaces too; mosaics separated instead", "NSR\nUNDERLINESTART\nAPS 10 0\nMOSAIC 0x7f 0x7f\nTYPE \" x\n",
       {{8, 228, white}, {15, 228, black}, {8, 216, black}, {40, 239, white}, {60, 239, white}, {40, 236, black}}},
      {"REPEAT: the last character n more times", "NSR\nAPS 10 0\nMOSAIC 0x7f\nREPEAT 3\n",
       {{8, 228, white}, {56, 228, white}, {72, 228, black}}},
      {"REPTEOL: up to the end of the line", "NSR\nSELECTCOLOR 7 8\nAPS 10 35\nMOSAIC 0x7f\nREPTEOL\nTYPE \"x\n",
       {{565, 228, white}, {630, 228, white}, {2, 243, blue}, {20, 243, black}}},
      {"a DEFDRCS pattern drawn in a field in the drawing colour; undefined codes are spaces",
       "NSR\nDEFDRCS 0x21\nPSETA (0,0)\nRECTF (163,128)\nEND\nSETCOLOR (0,7.875,0)\nAPS 10 0\nDRCS 0x21 0x22 0x21\n",
       {{8, 236, red}, {8, 220, black}, {24, 236, black}, {40, 236, red}, {40, 220, black}, {10, 470, black}}},
      {"a DEFDRCS that ends another defines the next code",
       "NSR\nDEFDRCS 0x21\nPSETA (0,0)\nRECTF (163,128)\nDEFDRCS\nPSETA (0,128)\nRECTF (163,127)\nEND\nAPS 10 0\n"
       "DRCS 0x21 0x22\n",
       {{8, 236, white}, {8, 220, black}, {24, 236, black}, {24, 220, white}}},
      {"a DEFTEXTURE mask tiles a fill from the screen origin",
       "NSR\nTEXTURE 4 0 0 (16,16)\nDEFTEXTURE 0x41\nPSETA (0,0)\nRECTF (128,255)\nEND\nPSETA (0,0)\nRECTF (128,32)\n",
       {{10, 420, white}, {30, 420, black}, {50, 420, white}, {70, 420, black}}},
      // The pattern's fill names the mask, which lives in the page's display, not the pattern's.
      {"a fill through a mask inside a DEFDRCS counts as solid",
       "NSR\nTEXTURE 4 0 0 (16,16)\nDEFTEXTURE 0x41\nPSETA (0,0)\nRECTF (128,255)\nEND\nDEFDRCS 0x21\nPSETA (0,0)\n"
       "RECTF (163,255)\nEND\nAPS 10 0\nDRCS 0x21\n",
       {{4, 228, white}, {12, 228, white}, {18, 228, black}}},
      {"DEFMACRO: text not drawn until the macro runs", "NSR\nSELECTCOLOR 7 8\nDEFMACRO 0x41\nSI\nAPS 10 0\nTYPE \"a\nEND\n",
       {{14, 217, black}}},
      {"a macro of text runs in place", "NSR\nSELECTCOLOR 7 8\nDEFMACRO 0x41\nSI\nAPS 10 0\nTYPE \"a\nEND\nMACRO 0x41\n",
       {{14, 217, blue}}},
      {"DEFPMACRO: text drawn at once", "NSR\nSELECTCOLOR 7 8\nDEFPMACRO 0x41\nAPS 10 0\nTYPE \"a\nEND\n", {{14, 217, blue}}},
      {"katakana: one field", "NSR\nSELECTCOLOR 7 8\nAPS 10 0\nTYPE \"\xb1\n", {{14, 217, blue}, {18, 217, black}}},
      {"kanji: two fields", "NSR\nSELECTCOLOR 7 8\nAPS 10 0\nTYPE \"\x93\xfa\n", {{30, 217, blue}, {34, 217, black}}},
      // Ten fields to a line: "aaaa " and "bbbbbb" do not fit together.
      {"word wrap: a word that does not fit starts the next line",
       "NSR\nFIELD (0,100) (64,48)\nSELECTCOLOR 7 8\nWRAPON\nAPD\nTYPE \"aaaa bbbbbb\n",
       {{70, 127, blue}, {120, 127, black}, {94, 151, blue}}},
      {"without word wrap the line breaks at the field's edge",
       "NSR\nFIELD (0,100) (64,48)\nSELECTCOLOR 7 8\nAPD\nTYPE \"aaaa bbbbbb\n",
       {{120, 127, blue}, {94, 151, black}, {10, 151, blue}}},
      {"an auto new line; the APR and APD right after it are not made again",
       "NSR\nSELECTCOLOR 7 8\nAPS 14 0\nTYPE \"0123456789012345678901234567890123456789\nAPR\nAPD\nTYPE \"x\n",
       {{630, 123, blue}, {2, 147, blue}, {20, 147, black}, {2, 171, black}}},
      {"-n: APD keeps the column", "NSR\nSELECTCOLOR 7 8\nAPS 10 5\nTYPE \"a\nAPD\nTYPE \"b\n",
       {{94, 219, blue}, {108, 243, blue}, {14, 243, black}}, false},
      {"by default APD also returns", "NSR\nSELECTCOLOR 7 8\nAPS 10 5\nTYPE \"a\nAPD\nTYPE \"b\n",
       {{94, 219, blue}, {108, 243, black}, {14, 243, blue}}},
      // Pushed back in, every later line would be drawn over the bottom row.
      {"past the display's bottom the text goes on at the top row",
       "NSR\nSELECTCOLOR 7 8\nAPS 0 5\nTYPE \"a\nAPD\nTYPE \"b\n",
       {{85, 470, blue}, {14, 470, black}, {14, 21, blue}, {14, 45, black}}},
      {"CS homes the cursor to the top left", "NSR\nSELECTCOLOR 7\nAPS 5 5\nTYPE \"a\nCS\nSELECTCOLOR 7 8\nTYPE \"b\n",
       {{14, 21, blue}, {14, 17, black}, {14, 45, black}, {85, 340, black}}},
      {"path left", "NSR\nSELECTCOLOR 7 8\nTEXT 0 1 0 0 0 0\nAPS 10 10\nTYPE \"ab\n",
       {{170, 217, blue}, {150, 217, blue}, {130, 217, black}}},
      {"rotation turns the field about its corner", "NSR\nSELECTCOLOR 7 8\nTEXT 0 0 1 0 0 0\nAPS 10 10\nTYPE \"a\n",
       {{137, 238, blue}, {137, 222, black}, {165, 238, black}}},
      // A field of two rows; each line's background its own colour.
      {"scroll: the field's rows move up, the new row in the background",
       "NSR\nFIELD (0,100) (64,20)\nSCROLLON\nSELECTCOLOR 7 8\nAPD\nTYPE \"a\nAPR\nAPD\nSELECTCOLOR 7 11\nTYPE \"b\nAPR\nAPD\n"
       "SELECTCOLOR 7 13\nTYPE \"c\n",
       {{14, 194, orange}, {30, 194, black}, {14, 218, lime}, {30, 218, orange}, {14, 242, black}}},
      {"without scroll the text goes on below the field",
       "NSR\nFIELD (0,100) (64,20)\nSELECTCOLOR 7 8\nAPD\nTYPE \"a\nAPR\nAPD\nSELECTCOLOR 7 11\nTYPE \"b\nAPR\nAPD\n"
       "SELECTCOLOR 7 13\nTYPE \"c\n",
       {{14, 194, blue}, {14, 218, orange}, {14, 242, lime}}},
  };
  return c;
}

TEST(Render, Probes) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Render r;
    r.fonts = test_fonts;
    r.opt.lf_returns = c.lf;
    render(r, assemble(c.src));
    EXPECT_EQ(running, r.stop);
    for (const Probe& p : c.probes) EXPECT_EQ(p.rgb, hex(pixel(r, p.x, p.y))) << "at " << p.x << "," << p.y;
  }
}

// Bytes that no source writes: C0 codes inside PDI data and a C1 byte ending it.
TEST(Render, ControlsInsideData) {
  struct {
    std::string_view name;
    std::vector<std::uint8_t> bytes;
    Probe probe;
  } const cases[] = {
      // NSR, SETCOLOR red, then POINTA (0.5, 0) with NUL and DLE between its bytes.
      {"ignored C0 in data", {0x1F, 0xBC, 0xD2, 0xD2, 0xD2, 0xA6, 0xD0, 0x00, 0xC0, 0x10, 0xC0}, {320, 479, red}},
      // The same with CAN, which ends the instruction: the point is (0.5, 0) all the same.
      {"CAN ends the data", {0x1F, 0xBC, 0xD2, 0xD2, 0xD2, 0xA6, 0xD0, 0x18, 0xC8, 0xC0}, {320, 479, red}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Render r;
    render(r, c.bytes);
    EXPECT_EQ(c.probe.rgb, hex(pixel(r, c.probe.x, c.probe.y)));
  }
}

TEST(Render, SetcolorOrder) {
  // The only check of the byte layout that does not go through the assembler: G R B G R B.
  Render r;
  // Green has bit 5 of the first byte (100000 of 6 bits), red bits 4 and 1 (110000).
  render(r, std::vector<std::uint8_t>{0x1F, 0xBC, 0xF2, 0xC0, 0xC0, 0xA4, 0xC0, 0xC0, 0xC0, 0xB1, 0xD2, 0xC0, 0xC0});
  EXPECT_EQ("c28200", hex(pixel(r, 10, 470)));
}

TEST(Render, OneMapEntryAllOver) {
  // A later change of entry 9 reaches the lines, the fills and the hatching drawn with it.
  Render r;
  render(r, assemble("NSR\nSELECTCOLOR 9\nDOMAIN 0 2 0 (2,2)\nLINEA (0,10) (100,10)\nTEXTURE 1 0 0\nPSETA (0,50)\n"
                     "RECTF (100,50)\nSETCOLOR (0,0,7.875)\n"));
  EXPECT_EQ(blue, hex(pixel(r, 100, 455)));
  EXPECT_EQ(blue, hex(pixel(r, 2, 300)));
  EXPECT_EQ(black, hex(pixel(r, 7, 300)));
}

TEST(Render, Bounds) {
  // Each macro runs the one before twice: 2^15 runs of the innermost, far past the bound. The
  // call of an undefined macro first puts the macro set in GL, where the bodies find it.
  std::string src = "NSR\nPSETA (0,0)\nRECTF (100,100)\nMACRO 0x7f\nDEFMACRO 0x20\nPSETR (0,0)\nEND\n";
  for (int id = 0x21; id < 0x30; ++id) {
    char def[64];
    std::snprintf(def, sizeof def, "DEFMACRO 0x%02x\nMACRO 0x%02x 0x%02x\nEND\n", id, id - 1, id - 1);
    src += def;
  }
  src += "MACRO 0x2f\nSETCOLOR (0,7.875,0)\nRECTF (100,100)\n";
  Render r;
  r.opt.max_bytes = 1 << 16;
  render(r, assemble(src));
  EXPECT_EQ(too_long, r.stop);
  EXPECT_LE(r.rd.taken, r.opt.max_bytes + 64);
  // What came before the bound is drawn; what came after is not.
  EXPECT_EQ(white, hex(pixel(r, 100, 400)));
  EXPECT_EQ(black, hex(pixel(r, 300, 400)));

  Render many;
  many.opt.max_cost = 10000;
  render(many, assemble("NSR\nPOINTA (0,0) (1,1) (2,2) (3,3) (4,4) (5,5) (6,6) (7,7) (8,8) (9,9) (10,10) (11,11)\n"));
  EXPECT_EQ(too_costly, many.stop);
  EXPECT_EQ(white, hex(pixel(many, 0, 479)));
  EXPECT_EQ(black, hex(pixel(many, 25, 455)));
}

// body run n1 * n2 * n3 times through three macros; each body ends with the macro set back in
// GL, where the callers' calls need it.
std::string times(std::string_view body, int n1, int n2, int n3) {
  std::string s = "MACRO 0x7f\nDEFMACRO 0x41\n" + std::string(body) + "\nMACRO 0x7f\nEND\n";
  auto calls = [&](const char* id, int n) {
    for (int i = 0; i < n; ++i) s += std::string("MACRO ") + id + "\n";
  };
  s += "DEFMACRO 0x42\n";
  calls("0x41", n3);
  s += "END\nDEFMACRO 0x43\n";
  calls("0x42", n2);
  s += "END\n";
  calls("0x43", n1);
  return s;
}

// Dots in pseudo-random places over a pattern's space.
std::string noise(int n) {
  std::string s;
  std::uint32_t v = 1;
  for (int i = 0; i < n; ++i) {
    v = v * 1664525u + 1013904223u;
    s += "POINTA (" + std::to_string(v >> 24) + "," + std::to_string((v >> 16) & 255) + ")\n";
  }
  return s;
}

// Pages that would take minutes or gigabytes without the budget, each a kind of work; they
// stop at a budget lowered for speed, with the display list it bounds.
TEST(Render, HostilePagesStopAtTheBudget) {
  std::string curve = "NSR\nPSETA (0,0)\nARCL";
  for (int i = 0; i < 20000; ++i) curve += i % 2 == 0 ? " (90,70)" : " (-90,-60)";
  const struct {
    std::string_view name;
    std::string src;
  } cases[] = {
      {"DRCS of noise", "NSR\nTEXT 0 0 0 0 0 0 (64,48)\nDEFDRCS 0x21\n" + noise(2000) + "END\n" +
                            times("SELECTCOLOR 1\nDRCS 0x21\nSELECTCOLOR 2\nDRCS 0x21", 50, 10, 10)},
      {"mask fills", "NSR\nTEXTURE 4 0 0 (255,191)\nDEFTEXTURE 0x41\n" + noise(2000) + "END\nTEXTURE 4 0 0 (255,191)\n" +
                         times("SELECTCOLOR 1\nSRECTFA (0,0) (255,191)\nSELECTCOLOR 2\nSRECTFA (0,0) (255,191)", 50, 10, 10)},
      {"hatching of the largest pel", "NSR\nDOMAIN 0 2 0 (255,191)\nTEXTURE 3 0 0\n" +
                                          times("SELECTCOLOR 1\nSRECTFA (0,0) (255,191)\nSELECTCOLOR 2\nSRECTFA (0,0) (255,191)", 10, 10, 10)},
      {"glyphs in the largest field", "NSR\nTEXT 0 0 0 0 0 0 (255,191)\n" + times("TYPE \"@&%#$WQBg8", 20, 10, 100)},
      {"kanji in the largest field", "NSR\nTEXT 0 0 0 0 0 0 (255,191)\n" + times("TYPE \"\x9f\x54\x88\xa3\x8a\xbf", 20, 10, 100)},
      {"kanji in a one-character field", "NSR\nFIELD (0,0) (7,10)\n" + times("TYPE \"\x9f\x54\x88\xa3\x8a\xbf", 100, 10, 100)},
      {"lines past the bottom", "NSR\n" + times("TYPE \"The quick brown fox jumps over the lazy\nAPR\nAPD", 25, 10, 100)},
      {"a curve through many points", curve + "\n"},
      {"fields of two characters", "NSR\n" + times("FIELD (10,10) (20,20)\nTYPE \"ab", 20, 100, 100)},
      {"scrolls of a full screen", "NSR\nSCROLLON\n" + times("TYPE \"The quick brown fox jumps over the lazy dog\nAPD", 20, 10, 100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Render r;
    r.fonts = test_fonts;
    r.opt.max_cost = std::uint64_t{1} << 26;
    render(r, assemble(c.src));
    EXPECT_EQ(too_costly, r.stop);
    // One step past the budget at most: the last contour, glyph, pattern or tile.
    EXPECT_LT(r.d.cost, 2 * r.opt.max_cost);
    EXPECT_LE(r.d.points, r.opt.max_cost / 2048);
    for (const Shape& s : r.d.shapes) {
      if (s.c1 == s.c0) continue;
      EXPECT_LE(s.points, merge_points + 4096);
    }
  }
}

TEST(Render, MacroNestingIsBoundedAndTold) {
  // A macro that calls itself runs 16 deep; the page goes on after it.
  Render r;
  render(r, assemble("NSR\nMACRO 0x7f\nDEFMACRO 0x41\nPOINTR (4,0)\nMACRO 0x41\nEND\nPSETA (0,100)\nMACRO 0x41\n"
                     "PSETA (0,50)\nPOINTR (0,0)\n"));
  EXPECT_EQ(running, r.stop);
  EXPECT_TRUE(r.too_deep);
  EXPECT_EQ(white, hex(pixel(r, 160, 239)));
  EXPECT_EQ(black, hex(pixel(r, 170, 239)));
  EXPECT_EQ(white, hex(pixel(r, 0, 359)));

  Render flat;
  render(flat, assemble("NSR\nMACRO 0x7f\nDEFMACRO 0x41\nPOINTR (4,0)\nEND\nMACRO 0x41 0x41\n"));
  EXPECT_FALSE(flat.too_deep);
}

// Macro bodies written so that a terminal runs them as they read: a call leaves the macro set
// in GL, so a body that types begins with SI, and SI after each call tells plasm where the body
// left GL. A drawn character cell at APS 10 0 shows its mode 2 background at (16 k + 2, 238).
TEST(Render, MacrosAsATerminalRunsThem) {
  struct {
    std::string_view name;
    std::string_view src;
    bool eight;
    std::vector<int> drawn, blank;  // character cells along the row
  } const cases[] = {
      {"a body that begins with SI types its text",
       "NSR\nSELECTCOLOR 7 8\nDEFMACRO 0x41\nSI\nTYPE \"ab\nEND\nAPS 10 0\nMACRO 0x41\n", true, {0, 1}, {2}},
      {"without it the body's letters call macros",
       "NSR\nSELECTCOLOR 7 8\nDEFMACRO 0x41\nTYPE \"ab\nEND\nAPS 10 0\nMACRO 0x41\n", true, {}, {0, 1}},
      {"two calls in a row, each followed by SI, then text",
       "NSR\nSELECTCOLOR 7 8\nDEFMACRO 0x41\nSI\nTYPE \"ab\nEND\nAPS 10 0\nMACRO 0x41\nSI\nMACRO 0x41\nSI\n"
       "TYPE \"c\n",
       true, {0, 1, 2, 3, 4}, {5}},
      {"7-bit: defined after an SI of its own where a drawing left the PDI set in GL",
       "NSR\nSELECTCOLOR 7 8\nPOINTA (0,0)\nSI\nDEFMACRO 0x41\nSI\nTYPE \"ab\nEND\nAPS 10 0\nTYPE \"c\nMACRO 0x41\n"
       "SI\n",
       false, {0, 1, 2}, {3}},
      {"7-bit: without that SI the text after END is read as drawing data",
       "NSR\nSELECTCOLOR 7 8\nPOINTA (0,0)\nDEFMACRO 0x41\nSI\nTYPE \"ab\nEND\nAPS 10 0\nTYPE \"c\nMACRO 0x41\n"
       "SI\n",
       false, {0, 1}, {2}},
      {"DEFPMACRO types at once and at each call",
       "NSR\nSELECTCOLOR 7 8\nAPS 10 0\nDEFPMACRO 0x41\nSI\nTYPE \"ab\nEND\nMACRO 0x41\nSI\n", true, {0, 1, 2, 3}, {4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Render r;
    r.fonts = test_fonts;
    render(r, assemble(c.src, c.eight));
    EXPECT_FALSE(r.too_deep);
    for (int k : c.drawn) EXPECT_EQ(blue, hex(pixel(r, 16 * k + 2, 238))) << "cell " << k;
    for (int k : c.blank) EXPECT_EQ(black, hex(pixel(r, 16 * k + 2, 238))) << "cell " << k;
  }
}

TEST(Render, WidthScalesThePicture) {
  Render r;
  r.opt.width = 1280;
  r.opt.height = 960;
  render(r, assemble("NSR\nSETCOLOR (0,7.875,0)\nPSETA (64,64)\nRECTF (64,32)\n"));
  EXPECT_EQ(red, hex(pixel(r, 480, 580)));
  EXPECT_EQ(black, hex(pixel(r, 300, 580)));
  EXPECT_EQ(black, hex(pixel(r, 660, 580)));
}

// The screens of a slide show as the hook sees them: one probe's colour each, with a blank
// before each.
struct Screens {
  Probe at;
  std::string seen;
};
void take_screen(Render& r, void* ctx) {
  auto* s = static_cast<Screens*>(ctx);
  draw(r);
  s->seen += ' ';
  s->seen += hex(pixel(r, s->at.x, s->at.y));
}
std::string screens(const std::vector<std::uint8_t>& page, Probe at) {
  Screens s{at, {}};
  Render r;
  r.opt.screen = take_screen;
  r.opt.screen_ctx = &s;
  render(r, page);
  return s.seen;
}

TEST(Render, ScreensEndAtWaitsAndClears) {
  const Probe p{100, 400, ""};
  // The colours of each screen come from the map as it stood then.
  EXPECT_EQ(" 6d6d6d", screens(assemble("NSR\nSELECTCOLOR 3\nPSETA (0,0)\nRECTF (100,100)\nWAIT 10\n"
                                            "SETCOLOR (7.875,0,0)\n"), p));
  // Before CS, before a RESET that clears the display, not before one that sets the border only.
  EXPECT_EQ(" ffffff ff0000", screens(assemble("NSR\nPSETA (0,0)\nRECTF (100,100)\nCS\nSETCOLOR (0,7.875,0)\n"
                                              "PSETA (0,0)\nRECTF (100,100)\nRESET 1 0 0\nRESET 3 0 0\n"), p));
  // A WAIT without its marker is discarded: NSR, then WAIT in GR without data, then with it.
  EXPECT_EQ("", screens({0x1F, 0xBD}, p));
  EXPECT_EQ(" 000000", screens({0x1F, 0xBD, 0xDC}, p));
  // A clear inside a pattern definition clears the pattern, not the display.
  EXPECT_EQ("", screens(assemble("NSR\nPSETA (0,0)\nRECTF (100,100)\nDEFTEXTURE 0x41\nCS\nEND\n"), p));
}

TEST(Render, OneStateForManyPages) {
  // Nothing of a page stays for the next: map, macros, texture, pel and picture start afresh.
  const auto a = assemble("NSR\nSELECTCOLOR 3\nDOMAIN 0 2 0 (2,2)\nTEXTURE 1 0 0\nPSETA (0,0)\nRECTF (100,100)\n");
  const auto b = assemble("NSR\nSELECTCOLOR 3\nSETCOLOR (0,0,7.875)\nDOMAIN 0 2 0 (8,8)\nTEXTURE 3 1 1\n"
                          "DEFMACRO 0x41\nPSETA (128,0)\nRECTF (100,100)\nEND\nMACRO 0x41\n");
  Render r;
  render(r, a);
  const std::vector<std::uint32_t> first = r.pixels;
  render(r, b);
  EXPECT_NE(first, r.pixels);
  render(r, assemble("NSR\nMACRO 0x41\n"));
  EXPECT_EQ(black, hex(pixel(r, 400, 400)));
  render(r, a);
  EXPECT_EQ(first, r.pixels);
}

// Proportional text in a picture width wide. Source units of 1/256 to device pixels: x
// across from the left, y up from the bottom.
struct Prop {
  Render r;
  double px(double x) const { return x * r.opt.width / 256; }
  double py(double y) const { return r.opt.height - y * r.opt.width * 0.96 / 256; }
  // A device pixel with ink: any channel at half or more.
  bool lit(int x, int y) const {
    const Rgb c = pixel(r, x, y);
    return c.r >= 128 || c.g >= 128 || c.b >= 128;
  }
  // A column of device pixels near source x without ink over source y0..y1: letters apart.
  bool gap_near(double x, double y0, double y1) const {
    const int c = static_cast<int>(px(x));
    for (int gx = c - 1; gx <= c + 1; ++gx) {
      bool clear = true;
      for (int y = static_cast<int>(py(y1)); y < static_cast<int>(py(y0)) && clear; ++y) clear = !lit(gx, y);
      if (clear) return true;
    }
    return false;
  }
  // Runs of ink down the device column at source x, over source y0..y1.
  int runs_down(double x, double y0, double y1) const {
    int n = 0;
    bool was = false;
    for (int y = static_cast<int>(py(y1)); y < static_cast<int>(py(y0)); ++y) {
      const bool on = lit(static_cast<int>(px(x)), y);
      n += on && !was;
      was = on;
    }
    return n;
  }
};

Prop prop(int width, int w, int h, std::string_view text) {
  Prop p;
  p.r.fonts = test_fonts;
  p.r.opt.width = width;
  p.r.opt.height = width * 3 / 4;
  render(p.r, assemble("NSR\nTEXT 3 0 0 0 0 0 (" + std::to_string(w) + "," + std::to_string(h) +
                       ")\nPSETA (20,100)\nTYPE \"" + std::string(text) + "\n"));
  return p;
}

// Letters of proportional text keep their shapes in their narrow cells: each letter of
// "Dillon" keeps apart from the next, and the i keeps its dot.
TEST(Render, ProportionalLettersKeepTheirShapes) {
  const struct {
    int width, w, h;
    std::vector<double> bounds;  // between the letters' cells, from the cursor
  } cases[] = {{640, 8, 12, {6, 8, 10, 12, 18}}, {1280, 8, 12, {6, 8, 10, 12, 18}}, {640, 16, 24, {12, 16, 20, 24, 36}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.width << " " << k.w << "x" << k.h);
    const Prop p = prop(k.width, k.w, k.h, "Dillon");
    for (double b : k.bounds) EXPECT_TRUE(p.gap_near(20 + b, 100, 100 + k.h)) << b;
    EXPECT_EQ(2, p.runs_down(20 + (k.bounds[0] + k.bounds[1]) / 2, 100, 100 + k.h));
  }
}

// A letter wider than its cell is narrowed to it and centred in it: its ink inside the cell,
// as far from either edge. The cells of a field of 16/256: W 16, A 12, 1 6.
TEST(Render, WideLettersAreNarrowedToTheirCells) {
  const struct {
    std::string_view letter;
    double cell;
  } cases[] = {{"W", 16}, {"A", 12}, {"1", 6}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.letter);
    const Prop p = prop(640, 16, 24, k.letter);
    // Columns with ink in the cell's height, in device pixels.
    int first = -1, last = -1;
    for (int x = 0; x < p.r.opt.width; ++x) {
      for (int y = static_cast<int>(p.py(124)); y < static_cast<int>(p.py(100)); ++y) {
        const Rgb c = pixel(p.r, x, y);
        if (c.r == 0 && c.g == 0 && c.b == 0) continue;
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
    const double x0 = p.px(20), x1 = p.px(20 + k.cell);
    EXPECT_GE(first, static_cast<int>(x0));
    EXPECT_LT(last, static_cast<int>(std::ceil(x1)));
    EXPECT_NEAR(first - x0, x1 - (last + 1), 1.5);
  }
}

// A kanji is drawn in its two fields; the blank code draws nothing; two kanji differ.
TEST(Render, KanjiGlyphs) {
  auto page = [](std::string_view sjis) {
    Render r;
    r.fonts = test_fonts;
    render(r, assemble("NSR\nAPS 10 0\nTYPE \"" + std::string(sjis) + "\n"));
    return r;
  };
  // Pixels lit inside the two fields at row 10, column 0 (x 0..31, y 216..239), and outside.
  auto ink = [](const Render& r, bool inside) {
    int n = 0;
    for (int y = 0; y < r.opt.height; ++y)
      for (int x = 0; x < r.opt.width; ++x)
        if ((x < 32 && y >= 216 && y < 240) == inside) n += hex(pixel(r, x, y)) != black;
    return n;
  };
  const Render sun = page("\x93\xfa"), book = page("\x96\x7b"), blank = page("\x81\x40");
  EXPECT_GT(ink(sun, true), 60);
  EXPECT_EQ(0, ink(sun, false));
  EXPECT_EQ(0, ink(blank, true));
  int differ = 0;
  for (int y = 216; y < 240; ++y)
    for (int x = 0; x < 32; ++x) differ += pixel(sun, x, y) != pixel(book, x, y);
  EXPECT_GT(differ, 40);
}

// The display list is the page's drawing in user units, whatever the picture: made for 640
// and for 4096 pixels across, every point, how it is placed, every glyph and pattern is the
// same, and a glyph's outline is made once for both.
TEST(Render, TheDrawingDoesNotDependOnThePictureSize) {
  const std::vector<std::string_view> pages{
      "NSR\nDOMAIN 0 2 0 (3,2)\nPSETA (10,10)\nLINEA (200,37) (13,150)\nPOINTA (7,7)\n",
      "NSR\nDOMAIN 0 2 0 (2,2)\nTEXTURE 0 0 3\nPSETA (20,100)\nARCL (40,40) (40,-40) (40,40)\nARCF (33,-20) (40,9)\n",
      "NSR\nTEXTURE 2 1 1\nSELECTCOLOR 7 8\nPSETA (100,100)\nARCF (40,0)\nPOLYF (30,70) (-50,12)\n",
      "NSR\nUNDERLINESTART\nAPS 10 0\nMOSAIC 0x7f 0x35\nTYPE \" Ag\nSUPPLEMENT 0x56 0x5a 0x65\n",
      "NSR\nDEFDRCS 0x21\nPSETA (0,0)\nRECTF (163,128)\nEND\nAPS 10 0\nDRCS 0x21 0x21\n",
      "NSR\nFIELD (0,100) (64,20)\nSCROLLON\nAPD\nTYPE \"ab\nAPR\nAPD\nTYPE \"cd\nAPR\nAPD\n",
  };
  for (const std::string_view src : pages) {
    SCOPED_TRACE(src);
    const auto page = assemble(src);
    Render r;
    r.fonts = test_fonts;
    auto made = [&](int w, int h) {
      r.opt.width = w;
      r.opt.height = h;
      start(r);
      interpret(r, page);
      return r.d;
    };
    const Display a = made(640, 480);
    const std::size_t outlines = r.glyphs.map.size();
    const Display b = made(4096, 3072);
    EXPECT_EQ(outlines, r.glyphs.map.size());
    ASSERT_EQ(a.pts.size(), b.pts.size());
    for (std::size_t i = 0; i < a.pts.size(); ++i) {
      EXPECT_EQ(a.pts[i].x, b.pts[i].x);
      EXPECT_EQ(a.pts[i].y, b.pts[i].y);
    }
    EXPECT_EQ(a.how, b.how);
    EXPECT_EQ(a.cend, b.cend);
    EXPECT_EQ(a.ref, b.ref);
    EXPECT_EQ(a.pels, b.pels);
    ASSERT_EQ(a.uses.size(), b.uses.size());
    for (std::size_t i = 0; i < a.uses.size(); ++i) {
      EXPECT_EQ(a.outlines[a.uses[i].outline], b.outlines[b.uses[i].outline]);
      EXPECT_EQ(a.uses[i].x, b.uses[i].x);
      EXPECT_EQ(a.uses[i].y, b.uses[i].y);
    }
    EXPECT_EQ(a.paints, b.paints);
    ASSERT_EQ(a.bitmaps.size(), b.bitmaps.size());
    for (std::size_t i = 0; i < a.bitmaps.size(); ++i) EXPECT_EQ(a.bitmaps[i].bits, b.bitmaps[i].bits);
    ASSERT_EQ(a.shapes.size(), b.shapes.size());
    EXPECT_FALSE(a.shapes.empty());
  }
}

// A hatching keeps its pel as the page gave it; the painter rounds it up to the pixels of
// the surface it draws on. A pel of 2/256 is 5 pixels at 640 across, 7.8 at 1000.
TEST(Render, ThePainterRoundsTheHatchingPel) {
  Render r;
  start(r);
  interpret(r, assemble("NSR\nDOMAIN 0 2 0 (2,2)\nTEXTURE 1 0 0\nPSETA (0,0)\nRECTF (255,100)\n"));
  // The length of the first run of lit pixels along a row near the bottom.
  auto stripe = [&](int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    paint(r.d, w, h, cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                             static_cast<std::ptrdiff_t>(h - 4) * cairo_image_surface_get_stride(s));
    int n = 0;
    while (n < w && (row[n] & 0xFFFFFFu) != 0) ++n;
    cairo_surface_destroy(s);
    return n;
  };
  EXPECT_EQ(5, stripe(640, 480));
  EXPECT_EQ(8, stripe(1000, 750));
  EXPECT_EQ(10, stripe(1280, 960));
}

// What a playback needs: when each contour was drawn and when the display changed otherwise,
// on the page's clock of bytes executed.
TEST(Render, TheDisplayListKeepsItsTimes) {
  Render r;
  start(r);
  const auto page = assemble("NSR\nSELECTCOLOR 3\nPOINTA (0,0)\nWAIT 10 20\nSETCOLOR (7.875,0,0)\n"
                             "DEFTEXTURE 0x41\nCS\nEND\nCS\nPOINTA (10,10)\nPOINTA (20,20)\n");
  interpret(r, page);
  const auto& ev = r.d.events;
  // The clear of a pattern's own display is none of the page's.
  ASSERT_EQ(4u, ev.size());
  EXPECT_EQ(Event::cleared, ev[0].kind);
  EXPECT_EQ(0u, ev[0].at);
  EXPECT_EQ(Event::wait, ev[1].kind);
  EXPECT_EQ(30, ev[1].counts);
  EXPECT_EQ(Event::colour, ev[2].kind);
  EXPECT_EQ(3, ev[2].entry);
  EXPECT_EQ(default_map[3], ev[2].before);
  EXPECT_EQ((Rgb{0, 255, 0}), ev[2].after);  // green comes first
  EXPECT_EQ(Event::cleared, ev[3].kind);
  // The clock is in milliseconds of play: the pause holds what follows for its 3 s, though
  // its bytes have long arrived at 1200 bits a second.
  EXPECT_LT(0u, ev[1].at);
  EXPECT_LT(ev[1].at, 200u);
  EXPECT_EQ(ev[1].at + 3000, ev[2].at);
  EXPECT_EQ(ev[2].at, ev[3].at);
  EXPECT_EQ(ev[3].at, r.d.cleared);
  ASSERT_EQ(2u, r.d.at.size());
  EXPECT_EQ(r.d.cleared, r.d.at[0]);
  EXPECT_EQ(r.d.at[0], r.d.at[1]);
}

// A pattern's body draws on a display of its own; what it does to the state stays with the page.
TEST(Render, APatternLeavesThePageDisplayAlone) {
  const std::string page = "NSR\nSELECTCOLOR 3\nPSETA (0,0)\nRECTF (100,100)\n";
  Render alone, r;
  start(alone);
  interpret(alone, assemble(page));
  start(r);
  interpret(r, assemble(page + "DEFDRCS 0x21\nCS\nSETCOLOR (7.875,0,0)\nTEXTURE 2 0 0\nRECTF (50,50)\nEND\n"));
  ASSERT_EQ(alone.d.shapes.size(), r.d.shapes.size());
  EXPECT_EQ(alone.d.pts.size(), r.d.pts.size());
  EXPECT_EQ((Rgb{0, 255, 0}), r.d.map[3]);
  EXPECT_EQ(horizontal, r.g.pattern);
  EXPECT_EQ(0, r.cells);
  EXPECT_EQ(1u, r.d.bitmaps.size());
}

TEST(Render, ClearDropsObjects) {
  Render r;
  start(r);
  interpret(r, assemble("NSR\nPSETA (0,0)\nRECTF (100,100)\nLINEA (0,0) (10,10)\nCS\n"));
  ASSERT_EQ(1u, r.d.shapes.size());
  EXPECT_TRUE(r.d.shapes[0].clear);
  EXPECT_TRUE(r.d.pts.empty());
}

}  // namespace
}  // namespace plrender
