// plasm -u and unplasm -u: pages in UTF-8, converted with CP932 on the way in and out.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "naplps/kanji.h"
#include "tests/proc.h"

namespace {

using proc::hex;
using proc::unhex;

const std::string stdout_note = "Output to \"<stdout>\" ...\n";

std::string header(const std::string& name = "<stdin>") {
  return "* Reverse NAPLPS Assember Ver 1.20\n* NAPLPS code file \"" + name +
         "\"\n* Scale 256, Color value 8, Color Addr 16\n* .scale 256,256,8\n";
}

// text in the coding to, from the coding from, by iconv(3); nothing when it does not
// convert whole.
std::optional<std::string> iconv_text(const char* to, const char* from, std::string_view text) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1))) {
    ADD_FAILURE() << "no iconv from " << from << " to " << to;
    return std::nullopt;
  }
  std::string out(text.size() * 4 + 16, '\0');
  char* ib = const_cast<char*>(text.data());
  std::size_t il = text.size();
  char* ob = out.data();
  std::size_t ol = out.size();
  const std::size_t r = iconv(cd, &ib, &il, &ob, &ol);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) return std::nullopt;
  out.resize(out.size() - ol);
  return out;
}
std::optional<std::string> to_sjis(std::string_view utf8) { return iconv_text("CP932", "UTF-8", utf8); }
std::optional<std::string> to_utf8(std::string_view sjis) { return iconv_text("UTF-8", "CP932", sjis); }

// Every character of the 94 x 94 rows of JIS X 0208 (the NEC row of CP932 among them) and
// every katakana of JIS X 0201 that CP932 maps, in UTF-8.
std::vector<std::string> mapped_characters() {
  std::vector<std::string> chars;
  for (unsigned row = 0x21; row <= 0x7E; ++row) {
    for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
      const unsigned sj = naplps::jistoms(row << 8 | cell);
      const std::string b{static_cast<char>(sj >> 8), static_cast<char>(sj & 0xFF)};
      const auto u = to_utf8(b);
      // Each once, at the code that CP932 gives it: one it also has elsewhere counts there.
      if (u && to_sjis(*u) == b) chars.push_back(*u);
    }
  }
  for (unsigned k = 0xA1; k <= 0xDF; ++k) chars.push_back(*to_utf8(std::string(1, static_cast<char>(k))));
  return chars;
}

// The text of the TYPE lines of a listing, joined.
std::string typed(const std::string& listing) {
  std::istringstream in(listing);
  std::string line, text;
  while (std::getline(in, line))
    if (line.starts_with("TYPE \"")) text += line.substr(6);
  return text;
}

TEST(Utf8, EveryMappedCharacterComesBack) {
  const std::vector<std::string> chars = mapped_characters();
  EXPECT_GT(chars.size(), 7000u);
  std::string src = "NSR\n", text;
  for (std::size_t i = 0; i < chars.size(); i += 40) {
    src += "TYPE \"";
    for (std::size_t j = i; j < std::min(chars.size(), i + 40); ++j) src += chars[j];
    src += "\n";
  }
  for (const std::string& c : chars) text += c;
  const auto sjis = to_sjis(src);
  ASSERT_TRUE(sjis);
  for (const char* env : {"-7", "-8"}) {
    SCOPED_TRACE(env);
    // The stream is what the source converted by iconv gives.
    const proc::Result a = proc::run(PLASM_EXE, {env, "-k", "-u", "-s", "-"}, src);
    const proc::Result b = proc::run(PLASM_EXE, {env, "-k", "-s", "-"}, *sjis);
    EXPECT_EQ(0, a.status);
    EXPECT_EQ(stdout_note, a.err);
    EXPECT_EQ(hex(b.out), hex(a.out));
    // Every character comes back, with the line breaks of the Shift-JIS listing.
    const proc::Result l = proc::run(UNPLASM_EXE, {"-u", "-"}, a.out);
    EXPECT_EQ(0, l.status);
    EXPECT_EQ("", l.err);
    EXPECT_EQ(text, typed(l.out));
    EXPECT_EQ(to_utf8(proc::run(UNPLASM_EXE, {"-"}, a.out).out), l.out);
  }
}

TEST(Utf8, ExamplesInUtf8) {
  // Each example page, converted to UTF-8, assembles to the same bytes, and its listing is
  // the Shift-JIS one converted.
  for (const char* name : {"text.src", "drawing.src", "control.src"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(NAPLPS_EXAMPLES) + "/" + name;
    const auto utf8 = to_utf8(proc::read_file(path));
    ASSERT_TRUE(utf8);
    const proc::Result a = proc::run(PLASM_EXE, {"-u", "-s", "-"}, *utf8);
    const proc::Result b = proc::run(PLASM_EXE, {"-s", path});
    EXPECT_EQ(0, a.status);
    EXPECT_EQ(hex(b.out), hex(a.out));
    EXPECT_EQ(to_utf8(proc::run(UNPLASM_EXE, {"-"}, b.out).out), proc::run(UNPLASM_EXE, {"-u", "-"}, b.out).out);
  }
}

TEST(Utf8, InputMethodCharacters) {
  struct {
    std::string_view typed;  // as an input method gives it
    std::string_view bytes;  // in the stream after NSR, 8-bit code
    std::string_view back;   // on the TYPE line of unplasm -u
  } const cases[] = {
      {"\uFF0D", "1b 24 2a 42 1b 6e 21 5d", "\uFF0D"},  // full-width hyphen-minus
      {"\u2212", "1b 24 2a 42 1b 6e 21 5d", "\uFF0D"},  // minus sign: the same code
      {"\u301C", "1b 24 2a 42 1b 6e 21 41", "\uFF5E"},  // wave dash
      {"\uFF5E", "1b 24 2a 42 1b 6e 21 41", "\uFF5E"},  // full-width tilde
      {"\uFFE5", "1b 24 2a 42 1b 6e 21 6f", "\uFFE5"},  // full-width yen
      {"\uFFE3", "1b 24 2a 42 1b 6e 21 31", "\uFFE3"},  // full-width overline
      {"\u2015", "1b 24 2a 42 1b 6e 21 3d", "\u2015"},  // horizontal bar
      {"\u2014", "1b 24 2a 42 1b 6e 21 3d", "\u2015"},  // em dash: the same code
      {"\u00A5", "5c", "\\"},                        // yen: the backslash of CP932
      {"\u203E", "7e", "~"},                         // overline: its tilde
      {"\uFF71", "1b 2a 49 1b 6e 31", "\uFF71"},     // half-width katakana
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const proc::Result a = proc::run(PLASM_EXE, {"-u", "-s", "-"}, "NSR\nTYPE \"" + std::string(c.typed) + "\n");
    EXPECT_EQ(0, a.status);
    EXPECT_EQ(stdout_note, a.err);
    EXPECT_EQ("1f 0f " + std::string(c.bytes) + " 0f", hex(a.out));
    const proc::Result l = proc::run(UNPLASM_EXE, {"-u", "-"}, a.out);
    EXPECT_EQ(header() + "NSR\nTYPE \"" + std::string(c.back) + "\n", l.out);
  }
}

TEST(Utf8, CharactersLeftOut) {
  // Without a code in CP932, and malformed: each reported on its line, left out, and the
  // rest assembled. The conversion reports a block ahead of the lexer, but for a character cut
  // by the end, which it finds there.
  const std::string src = "CS\nTYPE \"a\U0001F600b\nTYPE \"c\xff" "d\n\xe3\x81" "FOO APD\nTYPE \"\xe6\xbc";
  const proc::Result r = proc::run(PLASM_EXE, {"-u", "-s", "-"}, src);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(stdout_note +
                "<stdin>(2): No Shift-JIS code for U+1F600\n<stdin>(3): Malformed UTF-8\n"
                "<stdin>(4): Malformed UTF-8\n<stdin>(4): Unknown \"FOO\"\n<stdin>(5): Malformed UTF-8\n",
            r.err);
  EXPECT_EQ("0c 61 62 63 64 0a 0f", hex(r.out));
  // Each input is counted on its own; a later missing input decides the status.
  const std::string dir = proc::tempdir();
  proc::write_file(dir + "/a.txt", "TYPE \"\u00A0\n");
  proc::write_file(dir + "/b.txt", "\nTYPE \"\u00A0\n");
  const proc::Result m = proc::run(PLASM_EXE, {"-u", "-s", "a.txt", "b.txt", "none"}, "", dir);
  EXPECT_EQ(2, m.status);
  EXPECT_EQ(stdout_note +
                "a.txt(1): No Shift-JIS code for U+00A0\nb.txt(2): No Shift-JIS code for U+00A0\n"
                "Not found \"none\"\n",
            m.err);
  EXPECT_EQ("0f 0f", hex(m.out));
  // A source in another encoding: 100 messages, then the count at the input's end.
  std::string many = "TYPE \"";
  for (int i = 0; i < 120; ++i) many += "\U0001F600x";
  const proc::Result n = proc::run(PLASM_EXE, {"-u", "-s", "-"}, many + "\n");
  EXPECT_EQ(1, n.status);
  std::string said;
  for (int i = 0; i < 100; ++i) said += "<stdin>(1): No Shift-JIS code for U+1F600\n";
  EXPECT_EQ(stdout_note + said + "<stdin>: 120 characters left out in all\n", n.err);
  EXPECT_EQ(std::string(120, 'x'), n.out.substr(0, 120));
}

TEST(Utf8, CharactersWithoutJisCode) {
  // CP932's vendor and user areas have no JIS X 0208 code: left out of TYPE by their code
  // point, -k or not; raw bytes keep them.
  const std::string src = "NSR\nTYPE \"\u9AD9a\n\"\uFA11\uE000\u4E9C\nGSET 0x2442 \"\u9AD9\n";
  const std::string said = stdout_note +
                           "<stdin>(2): No JIS X 0208 code for U+9AD9\n<stdin>(3): No JIS X 0208 code for U+FA11\n"
                           "<stdin>(3): No JIS X 0208 code for U+E000\n";
  for (const char* k : {"-7", "-k"}) {
    SCOPED_TRACE(k);
    const proc::Result r = proc::run(PLASM_EXE, {"-7", k, "-u", "-s", "-"}, src);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(said, r.err);
    EXPECT_EQ("1f 0f 61 1b 24 2a 42 1b 6e 30 21 fb fc 0f", hex(r.out));
  }
}

TEST(Utf8, ByteOrderMark) {
  // Passed over at the start of each source, a character without code anywhere else.
  const std::string dir = proc::tempdir();
  proc::write_file(dir + "/a.txt", "\uFEFFTYPE \"A\n");
  proc::write_file(dir + "/b.txt", "\uFEFFTYPE \"\uFEFFB\n");
  const proc::Result r = proc::run(PLASM_EXE, {"-u", "-s", "a.txt", "b.txt"}, "", dir);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(stdout_note + "b.txt(1): No Shift-JIS code for U+FEFF\n", r.err);
  EXPECT_EQ("41 0f 42 0f", hex(r.out));
}

TEST(Utf8, ListingOfCharactersWithoutUnicode) {
  // Kanji of rows that CP932 leaves empty (-k keeps them), katakana codes whose bytes are
  // lead bytes or unmapped: raw lines in the set TYPE writes them in, read back to the same
  // bytes.
  const std::string src =
      "NSR\nTYPE \"A\x85\x40\x88\x9f\xb1\nGSET 0x49 0x60 0x7c 0x7d\nTYPE \"\xb2" "B\x85\x41\x85\x42\n";
  const std::string listing =
      "NSR\nTYPE \"A\nGSET,(0x2442),0x29,0x21\nTYPE \"\xe4\xba\x9c\nTYPE \"\xef\xbd\xb1\n"
      "GSET,(0x49),0x60,0x7c,0x7d\nTYPE \"\xef\xbd\xb2\nTYPE \"B\nGSET,(0x2442),0x29,0x22,0x29,0x23\n";
  for (const char* env : {"-7", "-8"}) {
    SCOPED_TRACE(env);
    const proc::Result a = proc::run(PLASM_EXE, {env, "-k", "-s", "-"}, src);
    ASSERT_EQ(0, a.status);
    const proc::Result l = proc::run(UNPLASM_EXE, {"-u", "-"}, a.out);
    EXPECT_EQ(header() + listing, l.out);
    // Raw bytes are kept with -k and without.
    for (const std::vector<std::string>& opts : {std::vector<std::string>{env, "-k"}, {env}}) {
      std::vector<std::string> args = opts;
      args.insert(args.end(), {"-u", "-s", "-"});
      const proc::Result b = proc::run(PLASM_EXE, args, l.out);
      EXPECT_EQ(0, b.status);
      EXPECT_EQ(hex(a.out), hex(b.out)) << opts.size();
    }
  }
}

TEST(Utf8, ListingKeepsTheNameAndTheLines) {
  // The name of the input is the system's, already UTF-8 here: it goes out as it is.
  const std::string dir = proc::tempdir();
  const std::string name = "\xe3\x83\x9a\xe3\x83\xbc\xe3\x82\xb8.npb";  // ページ.npb
  // 100 kanji: the Shift-JIS listing wraps after 37 of them, at 80 columns.
  std::string bytes = "1b 24 29 42 0e";
  for (int i = 0; i < 100; ++i) bytes += " 30 21";
  proc::write_file(dir + "/" + name, unhex(bytes));
  const proc::Result l = proc::run(UNPLASM_EXE, {"-u", name}, "", dir);
  const proc::Result s = proc::run(UNPLASM_EXE, {name}, "", dir);
  std::string a37;
  for (int i = 0; i < 37; ++i) a37 += "\xe4\xba\x9c";
  EXPECT_EQ(header(name) + "TYPE \"" + a37 + "\nTYPE \"" + a37 + "\nTYPE \"" + a37.substr(0, 26 * 3) + "\n", l.out);
  EXPECT_EQ(0, l.status);
  // After the header, the Shift-JIS listing through iconv says the same.
  const std::size_t h = header(name).size();
  EXPECT_EQ(to_utf8(s.out.substr(h)), l.out.substr(h));
}

TEST(Utf8, ListingOfANameThatIsNoUtf8) {
  // A name in Shift-JIS, and a character that CP932 has no code for: written so that
  // plasm -u takes the listing without a word.
  const std::string dir = proc::tempdir();
  const std::string name = "\x83y\x81[\x83W\U0001F600.npb";  // ページ in Shift-JIS
  proc::write_file(dir + "/" + name, unhex("1b 24 29 42 0e 30 21"));
  const proc::Result l = proc::run(UNPLASM_EXE, {"-u", name}, "", dir);
  EXPECT_EQ(0, l.status);
  EXPECT_EQ(header("\\x83y\\x81[\\x83W\\xf0\\x9f\\x98\\x80.npb") + "TYPE \"\u4E9C\n", l.out);
  const proc::Result a = proc::run(PLASM_EXE, {"-u", "-s", "-"}, l.out);
  EXPECT_EQ(0, a.status);
  EXPECT_EQ(stdout_note, a.err);
  EXPECT_EQ("1b 24 2a 42 1b 6e 30 21 0f", hex(a.out));
}

}  // namespace
