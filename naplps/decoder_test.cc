/*
 * Checks the stream decoder from its lowest layer up: the class a byte gets, the order in which
 * input and running macros give bytes, the items decode() hands out, and the unpacking of 3-D
 * points. Byte tests drive a Reader directly through setinput, peek and next. Item tests run
 * decode() with a consumer that writes what it receives as lines of text, so order, parameters and
 * part of the reader's state are compared as one string. Several inputs are decoded in both
 * readings to pin where listing and drawing part.
 */
#include "naplps/decoder.h"
#include "tests/testkit.h"

#include <gtest/gtest.h>

#include <string>

namespace naplps {
namespace {

// The span borrows the string's memory, so the string has to outlive the reading. The length comes
// from the view: a bare literal would stop at its first NUL, which is why the 0x00 case spells out
// a length of 1.
std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A byte, its class or set identifier, and its 7-bit code, compared and printed as one value so
// that a failed expectation shows the three together.
struct Class {
  int ch, chtype, chcode;
  friend bool operator==(const Class&, const Class&) = default;
  // Goes back to std::dec after the hexadecimal set, so the stream prints later numbers in
  // decimal.
  friend std::ostream& operator<<(std::ostream& o, const Class& c) {
    return o << "{" << c.ch << ", 0x" << std::hex << c.chtype << ", " << std::dec << c.chcode << "}";
  }
};

Class first(Reader& r, std::string_view s) {
  setinput(r, bytes(s));
  const int b = peek(r);
  // classify() must not see the -1 of the end: its low seven bits are 0x7F, so it would pass for a
  // graphic byte of the set in GL.
  if (b < 0) return {-1, class_c0, -1};
  return {b, classify(r, b), b & 0x7F};
}

// gl and gr are G set numbers, and bit 7 of the byte chooses between them. With gl 2 and gr 3,
// 0xC1 looks in G3, finds the mosaic set there and keeps 0x41 as its code.
TEST(Classify, ByteClasses) {
  struct {
    int gl, gr;
    bool sdc_ends;
    std::string_view byte;
    Class want;
  } const cases[] = {
      {0, 1, true, {"\x00", 1}, {0x00, class_c0, 0x00}},
      {0, 1, true, "\x1b", {0x1B, class_c0, 0x1B}},
      {0, 1, true, "\x1f", {0x1F, class_c0, 0x1F}},
      {0, 1, true, "\x1a", {-1, class_c0, -1}},  // SDC is the end
      {0, 1, false, "\x1a", {0x1A, class_c0, 0x1A}},
      {0, 1, true, "", {-1, class_c0, -1}},
      {0, 1, true, "\x20", {0x20, set_primary, 0x20}},  // 0x20 and 0x7F belong to the set
      {0, 1, true, "\x7f", {0x7F, set_primary, 0x7F}},
      {1, 1, true, "\x20", {0x20, set_pdi, 0x20}},
      {0, 1, true, "\x80", {0x80, class_c1, 0x00}},
      {0, 1, true, "\x9f", {0x9F, class_c1, 0x1F}},
      {0, 1, true, "\xa0", {0xA0, set_pdi, 0x20}},
      {0, 1, true, "\xff", {0xFF, set_pdi, 0x7F}},
      {2, 3, true, "\x41", {0x41, set_supplement, 0x41}},
      {2, 3, true, "\xc1", {0xC1, set_mosaic, 0x41}},
      {3, 0, true, "\xc1", {0xC1, set_primary, 0x41}},
  };
  for (const auto& c : cases) {
    // An empty view has no byte 0 to print, so -1 stands for it.
    SCOPED_TRACE(testing::Message() << "byte " << (c.byte.empty() ? -1 : static_cast<unsigned char>(c.byte[0]))
                                    << " gl " << c.gl << " gr " << c.gr);
    // A fresh reader for each case, because an SDC leaves ended set.
    Reader r;
    r.sdc_ends = c.sdc_ends;
    r.cx.gl = c.gl;
    r.cx.gr = c.gr;
    EXPECT_EQ(c.want, first(r, c.byte));
  }
}

TEST(Classify, TwoByteSetIdentifier) {
  Reader r;
  r.cx.gset[2] = set_kanji;
  r.cx.gr = 2;
  EXPECT_EQ((Class{0xB0, set_kanji, 0x30}), first(r, "\xb0"));
}

TEST(Sources, NothingIsReadAfterSdcOrTheEnd) {
  Reader r;
  r.sdc_ends = true;
  setinput(r, bytes(std::string_view("\x1a\x41\x42", 3)));
  // Peeking is enough to use up the SDC: peek() moves the rest of the bytes in hand to r.rest and
  // empties the input, so the next() below has nothing to take.
  EXPECT_EQ(-1, peek(r));
  EXPECT_EQ(-1, next(r));
  // What followed the SDC is kept for a reader that goes on.
  EXPECT_EQ("AB", std::string(r.rest.p, r.rest.end));
  setinput(r, bytes("A"));
  EXPECT_EQ('A', next(r));
  EXPECT_EQ(-1, next(r));
  EXPECT_EQ(-1, next(r));
}

TEST(Sources, MacrosRunInPlaceAndNestAtMost16Deep) {
  Reader r;
  setinput(r, bytes("AB"));
  EXPECT_EQ('A', next(r));
  // A running macro is only a pair of pointers, so these bytes have to stay in place until the
  // sources are used up.
  static const std::string m = "xy";
  for (int i = 0; i < max_macro_depth; ++i) EXPECT_TRUE(push(r, bytes(m)));
  // The refused push leaves the sources as they were, so it adds nothing to the bytes read or to
  // the count below.
  EXPECT_FALSE(push(r, bytes(m)));
  std::string got, want;
  for (int b = next(r); b >= 0; b = next(r)) got += static_cast<char>(b);
  for (int i = 0; i < max_macro_depth; ++i) want += m;
  EXPECT_EQ(want + "B", got);
  // taken counts macro bytes too: A, then 16 times the two bytes of xy, then B, 34 in all.
  EXPECT_EQ(1u + 2u * max_macro_depth + 1u, r.taken);
}

// Records the items as text, one per line.
struct Trace {
  std::string out;
  std::string macro_bytes;  // what each macro byte runs, when it is not empty
  // The space comes with the bytes, so an item without any ends cleanly, as in "c0 13".
  static std::string hex(std::span<const std::uint8_t> b) {
    std::string s;
    if (!b.empty()) s.append(" ").append(testkit::hex(b));
    return s;
  }
  void line(const std::string& s) { out += s + "\n"; }
  // Prints the bytes as they came, not through value(), so a parameter sent with bit 7 keeps it,
  // as in "c0 28 2a ff".
  void c0(Reader&, const Control& k) { line("c0 " + std::to_string(k.code) + hex(k.params())); }
  void c1(Reader&, const Control& k) {
    line("c1 " + std::to_string(k.code) + (k.escaped ? " esc" : "") + hex(k.params()));
  }
  void shift(Reader&, const ShiftRule& s) { line(std::string("shift ") + s.comment); }
  // Prints G1 whichever set was designated. 24 29 42 goes into G1 and gives 0x2400 + 0x42 = 9282,
  // while 2a 7a goes into G2 and leaves G1 at 87.
  void designate(Reader& r, std::span<const std::uint8_t> seq) {
    line("designate" + hex(seq) + " g" + std::to_string(r.cx.gset[1]));
  }
  void escape(Reader&, std::span<const std::uint8_t> seq) { line("escape" + hex(seq)); }
  // The state is printed after the item's own change, so a DOMAIN already shows its new mvl and
  // dim. The tail is repeated from the end of the data, not cut from it.
  void pdi(Reader& r, const PdiItem& it) {
    line("pdi " + std::to_string(it.op) + hex(it.data) + " mvl " + std::to_string(r.cx.mvl) + " dim " +
         std::to_string(r.dim) + (it.tail.empty() ? "" : " tail" + hex(it.tail)));
  }
  void stray(Reader&, std::span<const std::uint8_t> d) { line("stray" + hex(d)); }
  void chars(Reader&, int set, std::span<const std::uint8_t> b) { line("chars " + std::to_string(set) + hex(b)); }
  void dropped(Reader&) { line("dropped"); }
  void define(Reader&, const Definition& d) {
    line("define " + std::to_string(d.kind) + " " + std::to_string(d.id) + hex(d.body) + (d.cut_off ? " cut off" : ""));
  }
  // Pushing from inside the call makes the expansion the next bytes read, ahead of what follows
  // the macro byte. The string belongs to the Trace, which outlives the decoding.
  void macro(Reader& r, int code) {
    line("macro " + std::to_string(code));
    if (!macro_bytes.empty()) push(r, bytes(macro_bytes));
  }
};

std::string trace(std::string_view s, bool render = false, std::string mac = {}) {
  Reader r;
  r.reading = render ? Reading::drawing : Reading::listing;
  Trace t;
  t.macro_bytes = std::move(mac);
  setinput(r, bytes(s));
  decode(r, t);
  return t.out;
}

// In the DEFDRCS row, 7f is the identifier and 41 the body. ESC 43 (0x43 - 0x40 = 3) ends it and
// starts another without an identifier, so the code after 0x7F wraps to 0x20, printed as 32; 42 is
// its body and 85 the END. Only the first DEFDRCS gives a c1 line, since the second is taken while
// a body is being read.
TEST(Decode, Items) {
  struct {
    const char* what;
    std::string_view in;
    bool render;
    std::string want;
  } const cases[] = {
      {"LINEA between SO and SI", "\x0e\x28\x40\x40\x40\x52\x40\x40\x0f", false,
       "shift SO\npdi 40 40 40 40 52 40 40 mvl 2 dim 0\nshift SI\n"},
      {"text runs and a C0", "Hi\rthere", false, "chars 66 48 69\nc0 13\nchars 66 74 68 65 72 65\n"},
      {"8-bit PDI in GR, DOMAIN sets the lengths it is read with", "\xa1\xef\xc1", false,
       "pdi 33 6f 41 mvl 3 dim 1\n"},
      {"stray data", "\xc0\xc1 ", false, "stray 40 41\nchars 66 20\n"},
      {"designation and a kanji pair through GR, a space alone", "\x1b\x24\x29\x42\xb0\xa1\xa0", false,
       "designate 24 29 42 g9282\nchars 9282 b0 a1 a0\n"},
      {"a kanji first byte without its second", "\x1b\x24\x29\x42\xb0\x0d", false,
       "designate 24 29 42 g9282\ndropped\nc0 13\n"},
      {"a cut designation", "\x1b\x24\x29\x0f\x41", false, "escape 24 29\nshift SI\nchars 66 41\n"},
      {"locking and single shifts", "\x1b\x7d\x19\x41\x41", false,
       "shift * LS2R\nshift * SS2\nchars 124 41\nchars 66 41\n"},
      {"C1 in both forms", "\x85\x1b\x46", false, "c1 5\nc1 6 esc\n"},
      {"parameters in the listing's ranges", "\x1c\x2a\x7f\x1f\x41\x42\x43\x86\x45\x80\x7f", false,
       "c0 28 2a\nchars 66 7f\nc0 31 41 42\nchars 66 43\nc1 6 45\nc1 0 7f\n"},
      {"parameters in the renderer's ranges", "\x1c\x2a\xff\x1b\x44\x1f\x84\x3f", true,
       "c0 28 2a ff\nc1 4 esc 1f\nc1 4 3f\n"},
      {"a definition is an item for the renderer", "\x80\x41\x26\x40\x85\x42", true,
       "c1 0 41\ndefine 0 65 26 40\nchars 66 42\n"},
      {"and ordinary content for the listing", "\x80\x41\x26\x40\x85\x42", false,
       "c1 0 41\nchars 66 26 40\nc1 5\nchars 66 42\n"},
      {"DEFDRCS after DEFDRCS defines the next code", "\x83\x7f\x41\x1b\x43\x42\x85", true,
       "c1 3 7f\ndefine 3 127 41\ndefine 3 32 42\n"},
      {"a texture's identifier out of range drops it", "\x84\x45\x41\x85", true, "c1 4 45\nchars 66 41\nc1 5\n"},
      {"BLINK's later group is left", "\x0e\x3f\x4c\x4a\x54\x5e\x4c", false,
       "shift SO\npdi 63 4c 4a 54 5e 4c mvl 2 dim 0 tail 4c\n"},
      {"unknown sequences whole", "\x1b\x31\x1b\x22\x46\x1b\x0f", false,
       "escape 31\nescape 22 46\nescape\nshift SI\n"},
      {"NSR resets first", "\x1b\x7e\x1f\x41", false, "shift * LS1R\nc0 31 41\n"},
      {"RESET's domain bit: shown only", "\x0e\x21\x6c\x20\x41", false,
       "shift SO\npdi 33 6c mvl 3 dim 1\npdi 32 41 mvl 3 dim 1\n"},
      {"RESET's domain bit: obeyed by the renderer", "\x0e\x21\x6c\x20\x41", true,
       "shift SO\npdi 33 6c mvl 3 dim 1\npdi 32 41 mvl 2 dim 0\n"},
      {"C0 inside data ends it", "\x0e\x26\x40\x05\x40", false, "shift SO\npdi 38 40 mvl 2 dim 0\nc0 5\nstray 40\n"},
      {"C0 inside data: passed over by the renderer", "\x0e\x26\x40\x05\x40", true,
       "shift SO\npdi 38 40 40 mvl 2 dim 0\n"},
      {"a space before a DRCS final", "\x1b\x29\x20\x7b", true, "designate 29 20 7b g123\n"},
      {"a space before a DRCS final, listed raw", "\x1b\x29\x20\x7b", false, "escape 29 20 7b\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, trace(c.in, c.render));
  }
}

// 0xA1 is code 0x21 of the set in GR, hence macro 33. It is met while data is being collected, so
// its line comes before that of the PDI, which is handed over only when its operand is complete.
TEST(Decode, MacroSuppliesPdiData) {
  // G2 holds the macro set, invoked into GR; its expansion gives the rest of the operand.
  const std::string page = std::string("\x1b\x2a\x7a\x1b\x7d\x0e\x26\x40\xa1\x40\x40");
  EXPECT_EQ("designate 2a 7a g87\nshift * LS2R\nshift SO\nmacro 33\npdi 38 40 41 42 40 40 mvl 2 dim 0\n",
            trace(page, true, "\x41\x42"));
  // The disassembler's reading: the macro byte ends the data and is a character.
  EXPECT_EQ("designate 2a 7a g87\nshift * LS2R\nshift SO\npdi 38 40 mvl 2 dim 0\nchars 122 a1\nstray 40 40\n",
            trace(page));
}

TEST(Decode, KanjiPairCutByTheEndOfTheBytesInHand) {
  // The input comes in blocks of one byte: every pair is cut.
  struct One {
    std::string_view s;
    std::size_t at = 0;
  } one{"\x1b\x24\x29\x42\xb0\xa1\xb0\xa2"};
  // No setinput here: the bytes in hand start empty, so the first peek() already calls fill.
  Reader r;
  // A lambda that captures nothing converts to the plain function pointer Fill, so its state has
  // to come through ctx.
  r.fill = [](void* ctx, Source& in) {
    auto& o = *static_cast<One*>(ctx);
    if (o.at == o.s.size()) return false;
    const auto* p = reinterpret_cast<const std::uint8_t*>(o.s.data()) + o.at++;
    in = {p, p + 1};
    return true;
  };
  r.fill_ctx = &one;
  Trace t;
  decode(r, t);
  // The pairs stay separate items because a pair joined across a refill is handed over by itself;
  // with the bytes in hand together they would form one run.
  EXPECT_EQ("designate 24 29 42 g9282\nchars 9282 b0 a1\nchars 9282 b0 a2\n", t.out);
}

TEST(Operands, ThreeDimensionalPoints) {
  // 2 bits each of x, y and z, sign first: 0x30 sets x's top two bits, 0x0C y's.
  const std::array<std::uint8_t, 2> b{0x40 | 0x10 | 0x04, 0x40 | 0x20};
  // x takes 01 from the first byte and 10 from the second, y takes 01 and 00. With 8192 as 1.0,
  // 0.5 is 4096 and 0.25 is 2048.
  const Pair p = unpack_point(b, 1);
  EXPECT_EQ(4096 + 2048, p.x);  // 01 10: 0.5 + 0.25
  EXPECT_EQ(4096, p.y);         // 01 00: 0.5
  // Without the dimension bit the same bytes are an ordinary 2-D pair.
  EXPECT_EQ(unpack_pair(b), unpack_point(b, 0));
}

}  // namespace
}  // namespace naplps
