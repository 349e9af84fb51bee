// PDI decoders, through the built program: each case with the PDI set shifted into GL and
// again in GR (every byte with bit 7 set), which must give the same text.
#include "naplps/codes.h"
#include "unplasm/cli.h"

namespace unplasm::cli {
namespace {

struct Pdi {
  std::vector<std::string> opts;
  std::string in;  // PDI bytes as in GL
  std::string listing;
};

void expect_gl_and_gr(const Pdi& c) {
  SCOPED_TRACE(c.in);
  {
    SCOPED_TRACE("GL");
    expect_listing(c.opts, "0e " + c.in, c.listing);
  }
  {
    SCOPED_TRACE("GR");
    expect_listing(c.opts, to_gr(c.in), c.listing);
  }
}

std::string rep(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

TEST(Pdi, Defaults) {
  const Pdi cases[] = {
      // pairs
      {{}, "28 40 40 40 52 40 40", "LINEA,(0,0),(128,128)\n"},
      {{}, "28", "LINEA\n"},
      {{}, "28 29", "LINEA\nLINER\n"},
      {{}, "28 7f 7f 7f", "LINEA,(-1,-1)\n"},
      {{}, "28 60 40 40 5f 7f 7f", "LINEA,(-256,0),(255,-1)\n"},
      {{}, "28 40 48 60", "LINEA,(12,0)\n"},
      {{}, "28 40 40 40 52", "LINEA,(0,0),(128,128)\n"},  // a short pair keeps zeros below
      {{}, "26 41 42 43 44 45 46", "POINTA,(0,83),(0,-210)\n"},
      {{}, "38 40 40 40", "FIELD,(0,0)\n"},
      // colours and addresses
      {{}, "3c 64 60 40", "SETCOLOR,(7,0,0)\n"},
      {{}, "3c 64 60 40 52 49 64 7f 7f 7f", "SETCOLOR,(7,0,0),(0.375,6,1.5),(7.875,7.875,7.875)\n"},
      {{}, "3c 64", "SETCOLOR,(6,0,0)\n"},
      {{}, "3c", "SETCOLOR\n"},
      {{}, "3e 44 7c", "SELECTCOLOR,1,15\n"},
      {{}, "3e 40 7f", "SELECTCOLOR,0,15.75\n"},
      {{}, "3e", "SELECTCOLOR\n"},
      // DOMAIN changes the lengths of what follows
      {{}, "21 4d 52 40 40 40", "DOMAIN,0,3,1,(128,128)\n"},
      {{}, "21 4d 28 52 40 40 50 3e 44 60 3c 64 60 40 40", "DOMAIN,0,3,1\nLINEA,(128.25,128)\nSELECTCOLOR,1.125\n"
                                                          "SETCOLOR,(7,0,0)\n"},
      {{}, "21 6d", "DOMAIN,1,3,1\n"},
      {{}, "21 6d 28 40 40 40 40", "DOMAIN,1,3,1\nLINEA,(0,0)\n"},  // still two coordinates
      {{}, "21 40 28 41 7f", "DOMAIN,0,0,0\nLINEA,(0,64),(-64,-64)\n"},
      {{}, "21 5f 28 40 40 40 40 7f 7f 7f 7f", "DOMAIN,0,7,3\nLINEA,(0.09375,0.09375)\n"},  // bytes past the fifth add nothing
      {{}, "21 28", "DOMAIN\nLINEA\n"},
      // RESET shows its domain reset bit but keeps the lengths
      {{}, "20 4d 6a", "RESET,1,2,1,1,0,1,0,1,0\n"},
      {{}, "21 4c 20 41 40 28 40 40 40 40", "DOMAIN,0,3,0\nRESET,0,0,1,0,0,0,0,0,0\nLINEA,(0,0)\n"},
      {{}, "20 7f 7f 40 40 40", "RESET,7,3,1,1,1,1,1,1,1,(0,0)\n"},
      {{}, "20 4d", "RESET,1,2,1\n"},
      {{}, "20 4d 28", "RESET,1,2,1\nLINEA\n"},
      {{}, "20", "RESET\n"},
      // TEXT and TEXTURE
      {{}, "22 5b 46 40 49 52", "TEXT,1,2,3,0,1,2,(10,10)\n"},
      {{}, "22 5b 28", "TEXT,1,2,3\nLINEA\n"},
      {{}, "22", "TEXT\n"},
      {{}, "23 4a", "TEXTURE,1,0,2\n"},
      {{}, "23 7f 40 40 40", "TEXTURE,7,1,3,(0,0)\n"},
      {{}, "23", "TEXTURE\n"},
      // WAIT needs its marker, which is not shown
      {{}, "3d 5c 4a 54", "WAIT,10,20\n"},
      {{}, "3d 5c", "WAIT\n"},
      {{}, "3d 4a", "WAIT\n* PDI Set\nGSET,(0x57),0x4a\n"},
      {{}, "3d 5c 5c 7f", "WAIT,28,63\n"},
      // BLINK: one address and at most three numbers
      {{}, "3f 4c 4a 54 5e", "BLINK,3,10,20,30\n"},
      {{}, "3f 4c 4a 54 5e 4c 4a", "BLINK,3,10,20,30\n* PDI Set\nGSET,(0x57),0x4c,0x4a\n"},
      {{}, "3f 4c 4a", "BLINK,3,10\n"},
      {{}, "3f", "BLINK\n"},
      // incremental data, byte by byte
      {{}, "3a 41 42", "INCRLINE,0x41,0x42\n"},
      {{}, "39 7f 40", "INCRPOINT,0x7f,0x40\n"},
      {{}, "3b", "INCRPOLY\n"},
  };
  for (const auto& c : cases) expect_gl_and_gr(c);
}

TEST(Pdi, ScaleFactors) {
  struct {
    std::vector<std::string> opts;
    std::string in;
    std::string header;
    std::string listing;
  } const cases[] = {
      {{"-fs128"}, "28 48 40 40", header("<stdin>", 128), "LINEA,(32,0)\n"},
      {{"-fs8192"}, "28 48 40 41", header("<stdin>", 8192), "LINEA,(2048,32)\n"},
      {{"-fs4"}, "21 5c 28 40 40 40 40 42", header("<stdin>", 4), "DOMAIN,0,7,0\nLINEA,(0,0.0004882812)\n"},
      {{"-fc16"}, "3c 64 60 40", header("<stdin>", 256, 16), "SETCOLOR,(14,0,0)\n"},
      {{"-fa4"}, "3e 7c", header("<stdin>", 256, 8, 4), "SELECTCOLOR,3.75\n"},
      {{"-fa4"}, "3f 7c 41", header("<stdin>", 256, 8, 4), "BLINK,3.75,1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opts[0] + " " + c.in);
    for (const std::string& in : {"0e " + c.in, to_gr(c.in)}) {
      std::vector<std::string> args = c.opts;
      args.push_back("-");
      const proc::Result r = unplasm(args, proc::unhex(in));
      EXPECT_EQ(c.header + c.listing, r.out);
      EXPECT_EQ("", r.err);
      EXPECT_EQ(0, r.status);
    }
  }
}

// Each opcode reaches the decoder of its row: alone, each is its name.
TEST(Pdi, EveryOpcode) {
  std::string gl, gr, listing;
  for (int op = 0x20; op <= 0x3F; ++op) {
    gl += proc::hex(std::string(1, static_cast<char>(op))) + " ";
    listing += std::string(naplps::pdinames[static_cast<std::size_t>(op - 0x20)]) + "\n";
  }
  expect_listing({}, "0e " + gl, listing);
  expect_listing({}, to_gr(gl), listing);
}

TEST(Pdi, EndsAtAnyOtherByte) {
  const Pdi cases[] = {
      {{}, "28 40 40 40 41 20", "LINEA,(0,0),(0,64)\nRESET\n"},
      {{}, "3c 64 60 40 3e 44", "SETCOLOR,(7,0,0)\nSELECTCOLOR,1\n"},
      {{}, "34" + rep(" 40 40 40", 30) + " 28", "POLYL" + rep(",(0,0)", 12) + "\n(0,0)" + rep(",(0,0)", 12) +
                                               "\n(0,0)" + rep(",(0,0)", 4) + "\nLINEA\n"},
  };
  for (const auto& c : cases) expect_gl_and_gr(c);
  // A control byte, a byte of another half, or the end of the input ends an operand list.
  expect_listing({}, "0e 28 40 40 40 07", "LINEA,(0,0)\nBEL\n");
  expect_listing({}, "0e 28 40 40 85", "LINEA,(0,0)\nEND\n");
  expect_listing({}, "a8 c0 c0 c0 40", "LINEA,(0,0)\nTYPE \"@\n");
  expect_listing({}, "a8 c0 1a c0", "LINEA,(0,0)\n");
  expect_listing({"-b"}, "a8 c0 1a c0", "LINEA,(0,0)\nSDC\n* PDI Set\nGSET,(0x57),0x40\n");
}

}  // namespace
}  // namespace unplasm::cli
