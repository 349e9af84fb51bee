// Control-function decoders, through the built program, without and with -v.
#include <array>

#include "naplps/codes.h"
#include "unplasm/cli.h"

namespace unplasm::cli {
namespace {

struct Ctrl {
  std::string in;       // hex bytes
  std::string plain;    // listing without -v
  std::string verbose;  // listing with -v
};

void expect_both(const Ctrl& c) {
  SCOPED_TRACE(c.in);
  {
    SCOPED_TRACE("without -v");
    expect_listing({}, c.in, c.plain);
  }
  {
    SCOPED_TRACE("with -v");
    expect_listing({"-v"}, c.in, c.verbose);
  }
}

TEST(Control, Lines) {
  const Ctrl cases[] = {
      {"07", "BEL\n", "BEL\n"},
      {"0e", "", "SO\n"},
      {"0f", "", "SI\n"},
      {"19", "", "* SS2\n"},
      {"1d", "", "* SS3\n"},
      {"1c 23 24", "APS,3,4\n", "APS,3,4\n"},
      {"1f 41 42", "NSR,1,2\n", "NSR,1,2\n"},
      {"85", "END\n", "END\n"},
      {"1b 45", "END\n", "END\n"},
      {"86 45", "REPEAT,5\n", "REPEAT,5\n"},
      {"1b 46 45", "REPEAT,5\n", "REPEAT,5\n"},
      {"80 41", "DEFMACRO,0x41\n", "DEFMACRO,0x41\n"},
      {"1b 44 20", "DEFTEXTURE,0x20\n", "DEFTEXTURE,0x20\n"},
      {"1b 2a 49", "", "* ESC,0x2a,0x49\n"},
      {"1b 24 2b 42", "", "* ESC,0x24,0x2b,0x42\n"},
      {"1b 24 42", "", "* ESC,0x24,0x42\n"},
      {"1b 6e", "", "* LS2\n"},
      {"1b 6f", "", "* LS3\n"},
      {"1b 7e", "", "* LS1R\n"},
      {"1b 7d", "", "* LS2R\n"},
      {"1b 7c", "", "* LS3R\n"},
      {"1b 30", "ESC,0x30\n", "ESC,0x30\n"},
      {"1b 21 40", "ESC,0x21,0x40\n", "ESC,0x21,0x40\n"},
  };
  for (const auto& c : cases) expect_both(c);
}

TEST(Control, HiddenByteAfterASequenceCutShort) {
  // The byte that cut a sequence short comes out in a form that plasm writes back in place;
  // hidden or as a comment, plasm's next byte would finish the sequence instead.
  const Ctrl cases[] = {
      {"1b 24 29 0f 41", "ESC,0x24,0x29\nSI\nTYPE \"A\n", "ESC,0x24,0x29\nSI\nTYPE \"A\n"},
      {"1b 0f 46", "ESC\nSI\nTYPE \"F\n", "ESC\nSI\nTYPE \"F\n"},
      {"1b 1b 6e 21", "ESC\nESC,0x6e\nSUPPLEMENT,0x21\n", "ESC\nESC,0x6e\nSUPPLEMENT,0x21\n"},
      {"1b 28 1b 29 7d", "ESC,0x28\nESC,0x29,0x7d\n", "ESC,0x28\nESC,0x29,0x7d\n"},
      {"83 0f 41", "DEFDRCS\nSI\nTYPE \"A\n", "DEFDRCS\nSI\nTYPE \"A\n"},
      // only the first such byte; a single shift, which plasm does not write, passes the cut on
      {"1b 0f 0f", "ESC\nSI\n", "ESC\nSI\nSI\n"},
      {"1b 19 0f 21", "ESC\nSI\nTYPE \"!\n", "ESC\n* SS2\nSI\nTYPE \"!\n"},
      {"1b 19 21", "ESC\nSI\nSUPPLEMENT,0x21\n", "ESC\n* SS2\nSI\nSUPPLEMENT,0x21\n"},
      // a byte from GR, which plasm may write in GL: the shift that brings its set into GL
      {"1b c1", "ESC\nSO\n* PDI Set\nGSET,(0x57),0x41\n", "ESC\nSO\n* PDI Set\nGSET,(0x57),0x41\n"},
      {"1b 29 a1", "ESC,0x29\nSO\nDOMAIN\n", "ESC,0x29\nSO\nDOMAIN\n"},
      {"1b ff", "ESC\n* PDI Set\nGSET,(0x57),0x7f\n", "ESC\n* PDI Set\nGSET,(0x57),0x7f\n"},  // no final
      {"1b 7d 1b a1 e1", "ESC\nSI\nSUPPLEMENT,0x21,0x61\n", "* LS2R\nESC\nSI\nSUPPLEMENT,0x21,0x61\n"},
      {"83 c1", "DEFDRCS\nSO\n* PDI Set\nGSET,(0x57),0x41\n", "DEFDRCS\nSO\n* PDI Set\nGSET,(0x57),0x41\n"},
      // a finished sequence or a definition with its identifier cuts nothing
      {"1b 30 0f", "ESC,0x30\n", "ESC,0x30\nSI\n"},
      {"83 41 0f", "DEFDRCS,0x41\n", "DEFDRCS,0x41\nSI\n"},
  };
  for (const auto& c : cases) expect_both(c);
}

TEST(Control, WhatPlasmWouldWriteOtherwise) {
  const Ctrl cases[] = {
      // plasm writes SI after NSR without both parameters: an SI there is that one
      {"1f 0f 41", "NSR\nTYPE \"A\n", "NSR\n* SI\nTYPE \"A\n"},
      {"1f 41 0f", "NSR,1\n", "NSR,1\n* SI\n"},  // the lone parameter is lost
      {"1f 41 42 0f", "NSR,1,2\n", "NSR,1,2\nSI\n"},
      {"1f 0f 0f", "NSR\n", "NSR\n* SI\nSI\n"},
      // APS without both parameters, and REPEAT without its count, which plasm does not write:
      // raw, in the set in GL, or for REPEAT in its 7-bit form as ESC and the final
      {"1c", "GSET,(0x42),0x1c\n", "GSET,(0x42),0x1c\n"},
      {"1c 0f 41", "GSET,(0x42),0x1c\nSI\nTYPE \"A\n", "GSET,(0x42),0x1c\nSI\nTYPE \"A\n"},
      {"1c 7f", "GSET,(0x42),0x1c\nTYPE \"\x7f\n", "GSET,(0x42),0x1c\nTYPE \"\x7f\n"},
      {"1c 21 07", "GSET,(0x42),0x1c,0x21\nBEL\n", "GSET,(0x42),0x1c,0x21\nBEL\n"},
      {"1b 6f 1c 21", "MOSAIC,0x1c,0x21\n", "* LS3\nMOSAIC,0x1c,0x21\n"},
      {"86 3f", "GSET,(0x42),0x86\nTYPE \"?\n", "GSET,(0x42),0x86\nTYPE \"?\n"},
      {"1b 46 7f", "ESC,0x46\nTYPE \"\x7f\n", "ESC,0x46\nTYPE \"\x7f\n"},
      {"0e 86 07", "GSET,(0x57),0x86\nBEL\n", "SO\nGSET,(0x57),0x86\nBEL\n"},
      {"1b 29 47 0e 86", "GSET,(0x49),0x86\n", "* ESC,0x29,0x47\nSO\nGSET,(0x49),0x86\n"},
      // ... but APS not through the PDI set, which plasm -8 writes in GR after NSR, unless -v
      // lists the SO that brings it into GL
      {"0e 1c 07", "GSET,(0x42),0x1c\nBEL\n", "SO\nGSET,(0x57),0x1c\nBEL\n"},
      // a byte that would finish them comes from GR: a shift listed before it makes plasm
      // write a byte between, as it does after an escape sequence cut short
      {"1c a1 a2", "GSET,(0x42),0x1c\nSO\nDOMAIN\nTEXT\n", "GSET,(0x42),0x1c\nSO\nDOMAIN\nTEXT\n"},
      {"86 c1", "GSET,(0x42),0x86\nSO\n* PDI Set\nGSET,(0x57),0x41\n",
       "GSET,(0x42),0x86\nSO\n* PDI Set\nGSET,(0x57),0x41\n"},
      {"86 a1", "GSET,(0x42),0x86\nDOMAIN\n", "GSET,(0x42),0x86\nDOMAIN\n"},  // no count
      // and the shift that comes next is listed as itself
      {"1c 21 0f 41", "GSET,(0x42),0x1c,0x21\nSI\nTYPE \"A\n", "GSET,(0x42),0x1c,0x21\nSI\nTYPE \"A\n"},
      {"1b 46 0e 28", "ESC,0x46\nSO\nLINEA\n", "ESC,0x46\nSO\nLINEA\n"},
  };
  for (const auto& c : cases) expect_both(c);
}

TEST(Control, EdgeCases) {
  const Ctrl cases[] = {
      // ESC before a byte that begins nothing: ESC alone, that byte decoded next
      {"1b", "ESC\n", "ESC\n"},
      {"1b 07", "ESC\nBEL\n", "ESC\nBEL\n"},
      {"1b 7f", "ESC\nTYPE \"\x7f\n", "ESC\nTYPE \"\x7f\n"},
      {"1b 85", "ESC\nEND\n", "ESC\nEND\n"},
      {"1b 1b 45", "ESC\nEND\n", "ESC\nEND\n"},
      // sequences that designate nothing come out raw
      {"1b 28 20 42 41", "ESC,0x28,0x20,0x42\nTYPE \"A\n", "ESC,0x28,0x20,0x42\nTYPE \"A\n"},
      {"1b 24 7f", "ESC,0x24\nTYPE \"\x7f\n", "ESC,0x24\nTYPE \"\x7f\n"},
      {"1b 24 2a 21 22 30", "ESC,0x24,0x2a,0x21,0x22,0x30\n", "ESC,0x24,0x2a,0x21,0x22,0x30\n"},
      {"1b 24 28", "ESC,0x24,0x28\n", "ESC,0x24,0x28\n"},
      {"1b 28", "ESC,0x28\n", "ESC,0x28\n"},
      {"1b 29 07", "ESC,0x29\nBEL\n", "ESC,0x29\nBEL\n"},
      {"1b 20 20 2f 7e 41", "ESC,0x20,0x20,0x2f,0x7e\nTYPE \"A\n", "ESC,0x20,0x20,0x2f,0x7e\nTYPE \"A\n"},
      // designations: the two low bits of the intermediate pick the G set
      {"1b 24 42 30 21", "TYPE \"\x88\x9f\n", "* ESC,0x24,0x42\nTYPE \"\x88\x9f\n"},
      {"1b 2d 7d 0e 21", "MOSAIC,0x21\n", "* ESC,0x2d,0x7d\nSO\nMOSAIC,0x21\n"},
      {"1b 29 7d 0e 21", "MOSAIC,0x21\n", "* ESC,0x29,0x7d\nSO\nMOSAIC,0x21\n"},
      {"1b 2c 7c 21", "SUPPLEMENT,0x21\n", "* ESC,0x2c,0x7c\nSUPPLEMENT,0x21\n"},
      {"1b 24 2f 42 1b 6f 30 21", "TYPE \"\x88\x9f\n", "* ESC,0x24,0x2f,0x42\n* LS3\nTYPE \"\x88\x9f\n"},
      // locking shifts
      {"1b 7d a1 1b 7e e1", "SUPPLEMENT,0x21\n* PDI Set\nGSET,(0x57),0x61\n",
       "* LS2R\nSUPPLEMENT,0x21\n* LS1R\n* PDI Set\nGSET,(0x57),0x61\n"},
      {"1b 6e 21 0f 21", "SUPPLEMENT,0x21\nTYPE \"!\n", "* LS2\nSUPPLEMENT,0x21\nSI\nTYPE \"!\n"},
      {"0e 28 0f 28", "LINEA\nTYPE \"(\n", "SO\nLINEA\nSI\nTYPE \"(\n"},
      // single shifts act on the next byte only, and only on a GL byte
      {"19 21 21", "SUPPLEMENT,0x21\nTYPE \"!\n", "* SS2\nSUPPLEMENT,0x21\nTYPE \"!\n"},
      {"1d 21", "MOSAIC,0x21\n", "* SS3\nMOSAIC,0x21\n"},
      {"19 a1", "DOMAIN\n", "* SS2\nDOMAIN\n"},
      {"19 07", "BEL\n", "* SS2\nBEL\n"},
      {"1b 24 2a 42 19 30 21", "TYPE \"!\n", "* ESC,0x24,0x2a,0x42\n* SS2\nTYPE \"!\n"},  // only the first byte in G2
      // parameters out of range are not taken (for what an incomplete APS becomes, see below)
      {"1c 20 7e", "APS,0,94\n", "APS,0,94\n"},
      {"1c 21 22 23", "APS,1,2\nTYPE \"#\n", "APS,1,2\nTYPE \"#\n"},
      {"1f", "NSR\n", "NSR\n"},
      {"1f 40 7e 7f", "NSR,0,62\nTYPE \"\x7f\n", "NSR,0,62\nTYPE \"\x7f\n"},
      {"1f 3f", "NSR\nTYPE \"?\n", "NSR\nTYPE \"?\n"},
      {"1f 41", "NSR,1\n", "NSR,1\n"},
      {"1f a1 a2", "NSR\nDOMAIN\nTEXT\n", "NSR\nDOMAIN\nTEXT\n"},  // raw bytes: 0x80 and above never count
      // NSR resets the whole state before its parameters
      {"1b 7d 1b 6e 1f a1 41", "NSR\nDOMAIN\nTYPE \"A\n", "* LS2R\n* LS2\nNSR\nDOMAIN\nTYPE \"A\n"},
      {"0e 1f 41", "NSR,1\n", "SO\nNSR,1\n"},
      {"0e 21 4c 1f 0e 28 40 40 40 40", "DOMAIN,0,3,0\nNSR\nLINEA,(0,0),(0,0)\n",
       "SO\nDOMAIN,0,3,0\nNSR\nSO\nLINEA,(0,0),(0,0)\n"},
      {"86 7e", "REPEAT,62\n", "REPEAT,62\n"},
      {"80 7f", "DEFMACRO,0x7f\n", "DEFMACRO,0x7f\n"},
      {"80 1f", "DEFMACRO\nNSR\n", "DEFMACRO\nNSR\n"},
      {"83 80", "DEFDRCS\nDEFMACRO\n", "DEFDRCS\nDEFMACRO\n"},
      // a definition's body is ordinary content up to END
      {"81 41 42 0e 28 85", "DEFPMACRO,0x41\nTYPE \"B\nLINEA\nEND\n", "DEFPMACRO,0x41\nTYPE \"B\nSO\nLINEA\nEND\n"},
  };
  for (const auto& c : cases) expect_both(c);
}

// Every C1 function in its 8-bit and its 7-bit form, and every C0 code with -b: each its own
// line, under its name, but REPEAT and APS without their parameters.
TEST(Control, EveryCode) {
  std::string c1names, c1bytes, c1esc;
  for (int k = 0; k < 32; ++k) {
    c1names += std::string(naplps::c1names[static_cast<std::size_t>(k)]) + "\n";
    c1bytes += proc::hex(std::string(1, static_cast<char>(0x80 + k))) + " ";
    c1esc += "1b " + proc::hex(std::string(1, static_cast<char>(0x40 + k))) + " ";
  }
  auto replaced = [](std::string s, const std::string& line, const std::string& by) {
    return s.replace(s.find(line), line.size(), by);
  };
  expect_listing({}, c1bytes, replaced(c1names, "REPEAT\n", "GSET,(0x42),0x86\n"));
  expect_listing({}, c1esc, replaced(c1names, "REPEAT\n", "ESC,0x46\n"));

  std::string c0bytes, plain, verbose;
  for (int c = 0; c < 32; ++c) {
    c0bytes += proc::hex(std::string(1, static_cast<char>(c))) + " ";
    const std::string line = std::string(naplps::c0names[static_cast<std::size_t>(c)]) + "\n";
    verbose += line;
    if (c != 0x0E && c != 0x0F && c != 0x19 && c != 0x1D) plain += line;
  }
  // ESC takes the APS after it for no final; APS takes no C0 byte; NSR ends the input.
  expect_listing({"-b"}, c0bytes, replaced(plain, "APS\n", "GSET,(0x42),0x1c\n"));
  expect_listing({"-b", "-v"}, c0bytes, replaced(verbose, "APS\n", "GSET,(0x42),0x1c\n"));
}

}  // namespace
}  // namespace unplasm::cli
