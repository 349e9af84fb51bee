/*
 * Checks keyword lookup and the dispatch loop by assembling short sources and comparing output
 * bytes, messages and status. A hand-kept keyword list says what each entry must write, and one
 * function turns an entry into a source and its expected bytes in hex. Lookup and the keyword
 * comparison are also called directly, for codes, near misses and sign. Each assembled input gets
 * its own fresh state, so shifts, designated sets and the error status of one case cannot reach
 * the next.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "naplps/codes.h"
#include "plasm/plasm.h"
#include "plasm/test_util.h"

namespace plasm {
namespace {

using test::hex;
using test::Capture;

std::string hx(int b) {
  char s[8];
  std::snprintf(s, sizeof s, "%02x", b & 0xFF);
  return s;
}

// How each handler's keyword assembles alone from a fresh state, given its code. Written from
// the rules of the commands, not from the table under test.
enum Kind { pdi_op, wait_op, c0, c1, shift_so, shift_si, esc_c0, aps_c0, nsr_c0, rep, def, setn, setc, txt };

// The code is what the table hands to the handler, not necessarily the byte written: END has 0x45
// here but comes out as 85 in 8-bit output.
struct Keyword {
  std::string_view key;
  Kind kind;
  int code;
};

// Every keyword with its code, grouped by handler.
constexpr Keyword keywords[] = {
    // pdi
    {"PSETA", pdi_op, 0x24}, {"PSETR", pdi_op, 0x25}, {"POINTA", pdi_op, 0x26}, {"POINTR", pdi_op, 0x27},
    {"LINEA", pdi_op, 0x28}, {"LINER", pdi_op, 0x29}, {"SLINEA", pdi_op, 0x2A}, {"SLINER", pdi_op, 0x2B},
    {"ARCL", pdi_op, 0x2C}, {"ARCF", pdi_op, 0x2D}, {"SARCL", pdi_op, 0x2E}, {"SARCF", pdi_op, 0x2F},
    {"RECTL", pdi_op, 0x30}, {"RECTF", pdi_op, 0x31}, {"SRECTL", pdi_op, 0x32}, {"SRECTF", pdi_op, 0x33},
    {"POLYL", pdi_op, 0x34}, {"POLYF", pdi_op, 0x35}, {"SPOLYL", pdi_op, 0x36}, {"SPOLYF", pdi_op, 0x37},
    // polya, recta, sarca, spolya, srecta, field, incr
    {"ARCLA", pdi_op, 0x2C}, {"ARCFA", pdi_op, 0x2D}, {"POLYLA", pdi_op, 0x34}, {"POLYFA", pdi_op, 0x35},
    {"RECTLA", pdi_op, 0x30}, {"RECTFA", pdi_op, 0x31},
    {"SARCLA", pdi_op, 0x2E}, {"SARCFA", pdi_op, 0x2F},
    {"SPOLYLA", pdi_op, 0x36}, {"SPOLYFA", pdi_op, 0x37},
    {"SRECTLA", pdi_op, 0x32}, {"SRECTFA", pdi_op, 0x33},
    {"FIELD", pdi_op, 0x38},
    {"INCRPOINT", pdi_op, 0x39}, {"INCRLINE", pdi_op, 0x3A}, {"INCRPOLY", pdi_op, 0x3B},
    // reset, domain, text, txtur, setcol, wait, selcol, blink
    {"RESET", pdi_op, 0x20}, {"DOMAIN", pdi_op, 0x21}, {"TEXT", pdi_op, 0x22}, {"TEXTURE", pdi_op, 0x23},
    {"SETCOLOR", pdi_op, 0x3C}, {"WAIT", wait_op, 0x3D}, {"SELECTCOLOR", pdi_op, 0x3E}, {"BLINK", pdi_op, 0x3F},
    // c0set
    {"NUL", c0, 0x00}, {"SOH", c0, 0x01}, {"STX", c0, 0x02}, {"ETX", c0, 0x03}, {"EOT", c0, 0x04},
    {"ENQ", c0, 0x05}, {"ACK", c0, 0x06}, {"BEL", c0, 0x07}, {"APB", c0, 0x08}, {"APF", c0, 0x09},
    {"APD", c0, 0x0A}, {"APU", c0, 0x0B}, {"CS", c0, 0x0C}, {"APR", c0, 0x0D}, {"DLE", c0, 0x10},
    {"DC1", c0, 0x11}, {"DC2", c0, 0x12}, {"DC3", c0, 0x13}, {"DC4", c0, 0x14}, {"NAK", c0, 0x15},
    {"SYN", c0, 0x16}, {"ETB", c0, 0x17}, {"CAN", c0, 0x18}, {"SDC", c0, 0x1A}, {"APH", c0, 0x1E},
    // so, si, esc, aps, nsr
    {"SO", shift_so, 0x0E}, {"SI", shift_si, 0x0F}, {"ESC", esc_c0, 0x1B}, {"APS", aps_c0, 0x1C},
    {"NSR", nsr_c0, 0x1F},
    // c1set
    {"END", c1, 0x45}, {"REPTEOL", c1, 0x47}, {"REVERSEVIDEO", c1, 0x48}, {"NORMALVIDEO", c1, 0x49},
    {"SMALL", c1, 0x4A}, {"MEDIUM", c1, 0x4B}, {"NORMAL", c1, 0x4C}, {"WHEIGHT", c1, 0x4D},
    {"BLINKSTART", c1, 0x4E}, {"WSIZE", c1, 0x4F}, {"PROTECT", c1, 0x50}, {"EDC1", c1, 0x51},
    {"EDC2", c1, 0x52}, {"EDC3", c1, 0x53}, {"EDC4", c1, 0x54}, {"WRAPON", c1, 0x55},
    {"WRAPOFF", c1, 0x56}, {"SCROLLON", c1, 0x57}, {"SCROLLOFF", c1, 0x58},
    {"UNDERLINESTART", c1, 0x59}, {"UNDERLINESTOP", c1, 0x5A}, {"FLASH", c1, 0x5B},
    {"STEADY", c1, 0x5C}, {"CURSOROFF", c1, 0x5D}, {"BLINKSTOP", c1, 0x5E}, {"UNPROTECT", c1, 0x5F},
    // repeat, defmacro
    {"REPEAT", rep, 0x46},
    {"DEFMACRO", def, 0x40}, {"DEFPMACRO", def, 0x41}, {"DEFTMACRO", def, 0x42}, {"DEFDRCS", def, 0x43},
    {"DEFTEXTURE", def, 0x44},
    // gsetn, gsetc, type
    {"MACRO", setn, 0x7A}, {"DRCS", setn, 0x7B}, {"SUPPLEMENT", setn, 0x7C}, {"MOSAIC", setn, 0x7D},
    {"GSET", setc, 0}, {"TYPE", txt, 0},
};
// Must change together with the row count asserted for cmdtbl. With 112 distinct keywords here,
// each of which must assemble, no row of the table goes untested.
static_assert(std::size(keywords) == 112);

// Source to assemble for a keyword, and the bytes it gives from the program start.
std::pair<std::string, std::string> expect(const Keyword& k) {
  // Each source has to begin with the bare keyword, because the test replaces exactly that many
  // leading characters with their lower-case form.
  std::string key(k.key);
  switch (k.kind) {
    // A fresh state has G0 in GL, so an opcode needs SO before it, and the end of input adds SI:
    // PSETA gives 0e 24 0f.
    case pdi_op: return {key, "0e " + hx(k.code) + " 0f"};
    // WAIT without operands still writes one byte, 5c, after its opcode.
    case wait_op: return {key, "0e " + hx(k.code) + " 5c 0f"};
    case c0: return {key, hx(k.code) + " 0f"};
    case c1:
    // The default output is 8-bit, where a C1 code is written 0x40 higher: DEFMACRO, 0x40, becomes
    // 80.
    case def: return {key, hx(k.code + 0x40) + " 0f"};
    case shift_so: return {key, "0e 0f"};
    // A single 0f, since no closing SI is added when SI was the last command.
    case shift_si: return {key, "0f"};
    case esc_c0: return {key + " 0x41", hx(k.code) + " 41 0f"};
    // Both parameters are given, as otherwise SI would replace them. APS adds 0x20 to each, so 1
    // and 2 become 21 and 22; NSR below adds 0x40.
    case aps_c0: return {key + " 1 2", hx(k.code) + " 21 22 0f"};
    case nsr_c0: return {key + " 1 2", hx(k.code) + " 41 42 0f"};
    // REPEAT writes nothing at all without a number, so the source must supply one.
    case rep: return {key + " 1", hx(k.code + 0x40) + " 41 0f"};
    case setn:
      if (k.code == 0x7C) return {key, "1b 6e 0f"};  // G2 at start
      if (k.code == 0x7D) return {key, "1b 6f 0f"};  // G3 at start
      // MACRO and DRCS are in none of the four sets at the start, so they are first designated to
      // G2 (1b 2e and the code) and then invoked from there (1b 6e).
      return {key, "1b 2e " + hx(k.code) + " 1b 6e 0f"};
    case setc: return {key + " 0x7C 1", "1b 6e 01 0f"};
    case txt: return {key + " \"A", "41 0f"};
  }
  return {};
}

std::string lower(std::string_view s) {
  std::string t(s);
  for (char& c : t) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return t;
}

TEST(Conv, EveryKeywordAssemblesToItsCode) {
  std::set<std::string_view> seen;
  for (const Keyword& k : keywords) {
    EXPECT_TRUE(seen.insert(k.key).second) << k.key;
    auto [src, bytes] = expect(k);
    Plasm p;
    EXPECT_EQ(bytes, hex(assemble(p, src))) << src;
    // Only the keyword is lowered. The operands stay as they are, since TYPE "a would rightly give
    // 61 instead of 41.
    std::string low = lower(k.key) + src.substr(k.key.size());
    Plasm q;
    EXPECT_EQ(bytes, hex(assemble(q, low))) << low;
    // The bytes alone cannot prove SI known: an unknown word also yields just 0f, but it sets err.
    EXPECT_EQ(0, p.err) << src;
  }
}

TEST(Lookup, CodesOfTheNamedControlsAndOpcodes) {
  for (std::size_t i = 0; i < naplps::c0names.size(); ++i) {
    std::string_view n = naplps::c0names[i];
    if (n[0] == '*') {
      // The first two characters are a marker and not part of the name.
      EXPECT_EQ(nullptr, lookup(n.substr(2))) << n;  // SS2 and SS3 have no keyword
      continue;
    }
    const Cmd* c = lookup(n);
    ASSERT_NE(nullptr, c) << n;
    EXPECT_EQ(static_cast<int>(i), c->code) << n;
  }
  for (std::size_t i = 0; i < naplps::c1names.size(); ++i) {
    const Cmd* c = lookup(naplps::c1names[i]);
    ASSERT_NE(nullptr, c) << naplps::c1names[i];
    // The first 32 names stand for 0x40 to 0x5F; from index 32 on the index is the code itself, so
    // 32 is 0x20, RESET.
    EXPECT_EQ(static_cast<int>(i < 32 ? i + 0x40 : i), c->code) << naplps::c1names[i];
  }
}

// The hash reads only the length and the first and last two characters, so the full comparison
// must reject what shares a slot. BLINK must be found although it begins BLINKSTART, while BLINKS
// must not.
TEST(Lookup, CaseAndNearMisses) {
  struct {
    std::string_view key;
    bool found;
  } const cases[] = {
      {"linea", true}, {"LineA", true}, {"LINEAX", false}, {"LINE", false}, {"", false},
      {".", false},    {"A", false},    {"ZZZZ", false},   {"unprotect", true}, {"ack", true},
      {"BLINK", true}, {"BLINKS", false}, {"DC5", false},  {"L1NEA", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.found, lookup(c.key) != nullptr) << c.key;
}

TEST(Strcmpi, Order) {
  EXPECT_EQ(0, _strcmpi("linea", "LINEA"));
  EXPECT_LT(_strcmpi("BLINK", "BLINKSTART"), 0);
  EXPECT_GT(_strcmpi("dc2", "DC1"), 0);
  EXPECT_LT(_strcmpi("", "A"), 0);
  // Gives 0x5B - 0x41 = 26. Folding to lower case would give a negative value and another order.
  EXPECT_EQ('[' - 'A', _strcmpi("[", "a"));  // differences of the upper-cased values
}

struct Result {
  std::string out, err;
  int status;
};

Result conv_of(std::string_view src, const char* file = "<stdin>") {
  Plasm p;
  Capture e;
  p.efp = e.f;
  p.file = file;
  Result r;
  r.out = hex(assemble(p, src));
  r.err = e.str();
  r.status = p.err;
  // Holds whatever the last command was, because the input ends in SI either way.
  EXPECT_EQ(0, p.cx.gl) << "G0 is in GL after every input";
  return r;
}

// Numbers and strings after SI do not count as commands, so no second SI follows them. Two SI
// keywords still write two bytes.
TEST(Conv, EndsEveryInputWithOneSi) {
  struct {
    std::string_view src;
    std::string_view bytes;
  } const cases[] = {
      {"", "0f"},
      {"1 2 \"text\n* comment\n", "0f"},
      {"SI", "0f"},
      {"SI 1 \"x", "0f"},
      {"so", "0e 0f"},
      {"SI SO", "0f 0e 0f"},
      {"SO SI", "0e 0f"},
      {"SI SI", "0f 0f"},
      {"CS", "0c 0f"},
  };
  for (const auto& c : cases) {
    Result r = conv_of(c.src);
    EXPECT_EQ(c.bytes, r.out) << c.src;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0, r.status);
  }
}

// A word its handler cannot use, like X after POINTA, ends that command and is then reported by
// the dispatcher. Comment and string lines count towards the line number.
TEST(Conv, UnknownKeywords) {
  struct {
    std::string_view src;
    std::string_view bytes;
    std::string_view err;
  } const cases[] = {
      {"FOO BAR 1 2", "0f", "f.src(1): Unknown \"FOO\"\nf.src(1): Unknown \"BAR\"\n"},
      {"LINEAX", "0f", "f.src(1): Unknown \"LINEAX\"\n"},
      {"POINTA X Y", "0e 26 0f", "f.src(1): Unknown \"X\"\nf.src(1): Unknown \"Y\"\n"},
      {"* c\n\"string\nFOO", "0f", "f.src(3): Unknown \"FOO\"\n"},
      {"SI FOO", "0f", "f.src(1): Unknown \"FOO\"\n"},  // the unknown word is no command
      {".ABC", "0f", "f.src(1): Unknown \".ABC\"\n"},
      {"\n\nx\n", "0f", "f.src(3): Unknown \"x\"\n"},
  };
  for (const auto& c : cases) {
    Result r = conv_of(c.src, "f.src");
    EXPECT_EQ(c.bytes, r.out) << c.src;
    EXPECT_EQ(c.err, r.err) << c.src;
    EXPECT_EQ(1, r.status) << c.src;
  }
}

TEST(Conv, RecordsEachCommandWhenAsked) {
  // Unknown words and loose numbers are no commands; a command's bytes include the shifts it
  // needs; the SI that ends the input belongs to none.
  Plasm p;
  Capture e;
  p.efp = e.f;
  // In 7-bit output the shifts show up as bytes: TYPE after LINEA has to write 0f before 41, so
  // its record spans two bytes.
  p.env8bit = false;
  std::vector<Dispatched> seen;
  p.dispatched = &seen;
  const std::string out = hex(assemble(p, "NSR 1 2\nFOO\n\nLINEA (0,0)\n 7\nTYPE \"A\nSO\n"));
  EXPECT_EQ("1f 41 42 0e 28 40 40 40 0f 41 0e 0f", out);
  EXPECT_EQ("<stdin>(2): Unknown \"FOO\"\n", e.str());
  struct {
    std::string_view key;
    int line;
    // Offsets into the output, end exclusive. FOO writes nothing, so LINEA begins at 3, where NSR
    // ended, and the closing SI at 11 lies outside every record.
    std::uint64_t begin, end;
    // The state after the command: LINEA leaves G1 in GL, TYPE brings back G0.
    int gl;
  } const want[] = {
      {"NSR", 1, 0, 3, 0},
      {"LINEA", 4, 3, 8, 1},
      {"TYPE", 6, 8, 10, 0},
      {"SO", 7, 10, 11, 1},
  };
  // Stops here on a mismatch, since the loop indexes want by the size of seen.
  ASSERT_EQ(std::size(want), seen.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(want[i].key);
    EXPECT_EQ(want[i].key, seen[i].row->key);
    EXPECT_EQ(want[i].line, seen[i].line);
    EXPECT_EQ(want[i].begin, seen[i].begin);
    EXPECT_EQ(want[i].end, seen[i].end);
    EXPECT_EQ(want[i].gl, seen[i].cx.gl);
  }
}

}  // namespace
}  // namespace plasm
