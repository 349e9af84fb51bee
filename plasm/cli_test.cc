// Runs the built plasm as a process: exit status, messages, bytes written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/proc.h"

namespace {

const std::string exe = PLASM_EXE;

// The help shows the scale factor in force when it is printed, so -fs512 -h needs 512 here. The
// text is compared whole: spacing and wording must follow the program exactly.
std::string usage_text(int fs = 256) {
  return "NAPLPS converter V1.20 by Morvek\n"
         "Usage : plasm [option] infile\n"
         "[option]\n"
         "  -o<file>  Output to <file>\n"
         "  -a        Output to infile.NPB (def.)\n"
         "  -s        Output to stdout\n"
         "  -         Input stdin\n"
         "  -w        Skip WAIT\n"
         "  -7        generate 7-bits code (def. 8-bits)\n"
         "  -k        not convert non-standerd kanji code\n"
         "  -fs#      Scale factor def.[" +
         std::to_string(fs) +
         "]\n"
         "  -fc#      Color value factor def.[8]\n"
         "  -fa#      Color Addr. factor def.[16]\n"
         "  -h        Help (This messages)\n";
}
// Rows for unknown options append their message to this, as the program prints the help first.
const std::string usage = usage_text();

using Files = std::vector<std::pair<std::string, std::string>>;

struct Case {
  std::vector<std::string> args;
  Files files;          // made in the working directory before the run
  // 0 is success; 1 a source error, a bad factor or no input; 2 an input not found or not
  // readable; 3 trouble with the output; 4 an unknown option.
  int status;
  std::string err;      // standard error, whole
  std::string out = "";     // standard output, in hex
  std::string file = "";    // an output file to check, relative to the working directory
  std::string bytes = "";   // its bytes in hex; "absent" when it must not exist
  // Empty by default; std::nullopt is for the row in which reading standard input must fail.
  std::optional<std::string> in = std::string();  // standard input
};

// This line comes before the messages about inputs. When the output cannot be opened it is not
// printed at all.
std::string out_to(const std::string& name) { return "Output to \"" + name + "\" ...\n"; }

void check(const Case& c) {
  std::string dir = proc::tempdir();
  for (const auto& [name, data] : c.files) {
    // Names such as sub.d/pic.txt need their directory first. The d/f entries exist for this
    // effect: they make d a directory, which is then given to the program as an input.
    std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
    proc::write_file(dir + "/" + name, data);
  }
  std::string trace;
  for (const auto& a : c.args) trace += a + ' ';
  SCOPED_TRACE(trace);
  proc::Result r = proc::run(exe, c.args, c.in, dir);
  EXPECT_EQ(c.status, r.status);
  EXPECT_EQ(c.err, r.err);
  EXPECT_EQ(c.out, proc::hex(r.out));
  if (!c.file.empty()) {
    std::string path = dir + "/" + c.file;
    // A word of its own is needed because empty bytes are a valid expectation: for the missing
    // input nosuch the program still creates nosuch.NPB and leaves it empty.
    if (c.bytes == "absent") {
      EXPECT_FALSE(std::filesystem::exists(path)) << path;
    } else {
      EXPECT_TRUE(std::filesystem::exists(path)) << path;
      EXPECT_EQ(c.bytes, proc::hex(proc::read_file(path)));
    }
  }
}

const Files a_src = {{"a.src", "POINTA\n"}};

TEST(Cli, Options) {
  // Arguments are handled from left to right and a bad one ends the run, so -X -h and -fs2 -h fail
  // although help follows. Factors must be powers of two from 4 to 8192. The message shows the
  // number as read: 0 when it is a separate argument, 2147483647 when it is too large. For -f
  // alone the message holds a NUL as second letter, hence the explicit length 20, without which
  // the literal would end there.
  const Case cases[] = {
      {{"-h"}, {}, 0, usage},
      {{"-?"}, {}, 0, usage},
      {{"-help", "a.src"}, a_src, 0, usage, "", "a.NPB", "absent"},
      {{"a.src", "-H"}, a_src, 0, usage, "", "a.NPB", "absent"},
      {{"-fs512", "-h"}, {}, 0, usage_text(512)},
      {{"-x"}, {}, 4, usage + "unknown option 'x'\n"},
      {{"-X", "-h"}, {}, 4, usage + "unknown option 'X'\n"},
      {{"-FX"}, {}, 4, usage + "unknown option 'fX'\n"},
      {{"-fz512"}, {}, 4, usage + "unknown option 'fz'\n"},
      {{"-f"}, {}, 4, usage + std::string("unknown option 'f\0'\n", 20)},
      {{"-fs2"}, {}, 1, "-fs option number error [2]\n"},
      {{"-fs2", "-h"}, {}, 1, "-fs option number error [2]\n"},
      {{"-fs6"}, {}, 1, "-fs option number error [6]\n"},
      {{"-fs0"}, {}, 1, "-fs option number error [0]\n"},
      {{"-fs", "512"}, {}, 1, "-fs option number error [0]\n"},  // the number must be attached
      {{"-FC3"}, {}, 1, "-fc option number error [3]\n"},
      {{"-fa1"}, {}, 1, "-fa option number error [1]\n"},
      {{"-fs16384"}, {}, 1, "-fs option number error [16384]\n"},
      {{"-fs99999999999"}, {}, 1, "-fs option number error [2147483647]\n"},
      {{"-fs-8"}, {}, 1, "-fs option number error [-8]\n"},
      {{}, {}, 1, usage},
      {{"-w", "-7", "-s"}, {}, 1, usage},
      {{"-o", "x.npb"}, {}, 1, usage, "", "x.npb", "absent"},
  };
  for (const auto& c : cases) check(c);
}

TEST(Cli, OutputAndInputs) {
  // The second point is written relative to the first, across the two files: (20,30) minus (10,10)
  // is (10,20), 320 and 640 steps, which gives 40 4a 54.
  const Files two = {{"a.src", "POINTA (10,10)\n"}, {"b.src", "POLYLA (20,30)\n"}};
  const Files bad_first = {{"a.src", "FOO\n"}, {"b.src", "CS\n"}};
  // -o takes the next argument as a name whatever it looks like, so -O -w writes a file called -w
  // and WAIT is not skipped; as the last argument it changes nothing. A name from -o wins over -s
  // on either side of it. At -fs512 the coordinate 128 is 2048 steps, bit 11, so the first data
  // byte is 49, where 256 would give 52. The code 87 40 goes out as 21 21 unless -k keeps it as 2d
  // 21.
  const Case cases[] = {
      {{"a.src"}, a_src, 0, out_to("a.NPB"), "", "a.NPB", "0e 26 0f"},
      {{"-s", "a.src"}, a_src, 0, out_to("<stdout>"), "0e 26 0f", "a.NPB", "absent"},
      {{"-s", "-a", "a.src"}, a_src, 0, out_to("a.NPB"), "", "a.NPB", "0e 26 0f"},
      {{"-o", "out.npb", "-s", "a.src"}, a_src, 0, out_to("out.npb"), "", "out.npb", "0e 26 0f"},
      {{"-s", "-o", "out.npb", "a.src"}, a_src, 0, out_to("out.npb"), "", "out.npb", "0e 26 0f"},
      {{"-oout.npb", "a.src"}, a_src, 0, out_to("out.npb"), "", "out.npb", "0e 26 0f"},
      {{"-o", "-", "a.src"}, a_src, 0, out_to("-"), "", "-", "0e 26 0f"},
      {{"-O", "-w", "a.src"}, {{"a.src", "WAIT 1\n"}}, 0, out_to("-w"), "", "-w", "0e 3d 5c 41 0f"},
      {{"a.src", "-o"}, a_src, 0, out_to("a.NPB"), "", "a.NPB", "0e 26 0f"},
      {{"-s", "a.src", "-o"}, a_src, 0, out_to("<stdout>"), "0e 26 0f"},
      {{"sub.d/pic.txt"}, {{"sub.d/pic.txt", "CS\n"}}, 0, out_to("sub.d/pic.NPB"), "", "sub.d/pic.NPB", "0c 0f"},
      {{"-"}, {}, 0, out_to("-.NPB"), "", "-.NPB", "0e 26 0f", "POINTA\n"},
      {{"-s", "-"}, {}, 0, out_to("<stdout>"), "0e 26 0f", "", "", "POINTA\n"},
      // Standard input at its end the second time contributes only SI.
      {{"-s", "-", "-"}, {}, 0, out_to("<stdout>"), "0e 26 0f 0f", "", "", "POINTA\n"},
      {{"-s", "a.src", "-", "a.src"}, a_src, 0, out_to("<stdout>"), "0e 26 0f 0c 0f 0e 26 0f", "", "", "CS"},
      // State carries over: the second input starts from the first one's point.
      {{"-s", "a.src", "b.src"}, two, 0, out_to("<stdout>"), "0e 26 40 49 52 0f 0e 34 40 4a 54 0f"},
      // Options after the inputs apply to all of them.
      {{"-s", "a.src", "-7"}, {{"a.src", "END\n"}}, 0, out_to("<stdout>"), "1b 45 0f"},
      {{"-s", "-7", "-8", "a.src"}, {{"a.src", "END\n"}}, 0, out_to("<stdout>"), "85 0f"},
      {{"-s", "-W", "a.src"}, {{"a.src", "WAIT 1\n"}}, 0, out_to("<stdout>"), "0f"},
      {{"-s", "-k", "a.src"}, {{"a.src", "TYPE \"\x87\x40\n"}}, 0, out_to("<stdout>"), "1b 24 2a 42 1b 6e 2d 21 0f"},
      {{"-s", "a.src"}, {{"a.src", "TYPE \"\x87\x40\n"}}, 0, out_to("<stdout>"), "1b 24 2a 42 1b 6e 21 21 0f"},
      {{"-s", "-fs512", "a.src"}, {{"a.src", "POINTA (128,128)\n"}}, 0, out_to("<stdout>"), "0e 26 49 40 40 0f"},
      {{"-s", "-fc16", "a.src"}, {{"a.src", "SETCOLOR (14,0,0)\n"}}, 0, out_to("<stdout>"), "0e 3c 64 60 40 0f"},
      {{"-s", "-fa32", "a.src"}, {{"a.src", "SELECTCOLOR 2\n"}}, 0, out_to("<stdout>"), "0e 3e 44 0f"},
      {{"-s", "-fs4", "a.src"}, {{"a.src", "POINTA (-2,1.5)\n"}}, 0, out_to("<stdout>"), "0e 26 71 44 40 0f"},
  };
  for (const auto& c : cases) check(c);
}

TEST(Cli, Failures) {
  // An input error does not stop the run: a.src after a missing file is still assembled. A missing
  // file adds no bytes, an unreadable one adds SI. The clash of output and input is found before
  // inputs are opened, so nosuch goes unreported there, and ./a.src is recognised as a.src.
  // /dev/full can be opened on Linux but refuses writes, which brings out errors that appear late.
  const Case cases[] = {
      {{"a.src", "-o", "nodir/x.npb"}, a_src, 3, "Can't open outfile \"nodir/x.npb\"\n"},
      {{"nosuch"}, {}, 2, out_to("nosuch.NPB") + "Not found \"nosuch\"\n", "", "nosuch.NPB", ""},
      {{"-s", "nosuch", "a.src"}, a_src, 2, out_to("<stdout>") + "Not found \"nosuch\"\n", "0e 26 0f"},
      {{"-s", "a.src"}, {{"a.src", "CS\nFOO bar 1\n"}}, 1,
       out_to("<stdout>") + "a.src(2): Unknown \"FOO\"\na.src(2): Unknown \"bar\"\n", "0c 0f"},
      {{"-s", "-"}, {}, 1, out_to("<stdout>") + "<stdin>(1): Unknown \"X\"\n", "0f", "", "", "X"},
      // The last error in processing order decides.
      {{"-s", "a.src", "nosuch"}, {{"a.src", "FOO\n"}}, 2,
       out_to("<stdout>") + "a.src(1): Unknown \"FOO\"\nNot found \"nosuch\"\n", "0f"},
      {{"-s", "nosuch", "a.src"}, {{"a.src", "FOO\n"}}, 1,
       out_to("<stdout>") + "Not found \"nosuch\"\na.src(1): Unknown \"FOO\"\n", "0f"},
      // The output would empty one of the inputs: nothing is truncated or written.
      {{"page.NPB"}, {{"page.NPB", "CS\n"}}, 3, "Can't open outfile \"page.NPB\": it is also an input\n", "",
       "page.NPB", "43 53 0a"},
      {{"-o", "a.src", "b.src", "./a.src"}, {{"a.src", "CS\n"}, {"b.src", "CS\n"}}, 3,
       "Can't open outfile \"a.src\": it is also an input\n", "", "a.src", "43 53 0a"},
      {{"-o", "a.src", "nosuch", "a.src"}, {{"a.src", "CS\n"}}, 3,
       "Can't open outfile \"a.src\": it is also an input\n", "", "a.src", "43 53 0a"},
      // Only a regular file is emptied by opening it: a device may be input and output.
      {{"-o", "/dev/null", "/dev/null"}, {}, 0, out_to("/dev/null")},
      // A directory opens but cannot be read: counted as ended, then reported.
      {{"-s", "d"}, {{"d/f", ""}}, 2, out_to("<stdout>") + "Can't read \"d\"\n", "0f"},
      {{"-s", "d", "a.src"}, {{"d/f", ""}, {"a.src", "FOO\n"}}, 1,
       out_to("<stdout>") + "Can't read \"d\"\na.src(1): Unknown \"FOO\"\n", "0f 0f"},
      {{"-s", "a.src", "d"}, {{"d/f", ""}, {"a.src", "FOO\n"}}, 2,
       out_to("<stdout>") + "a.src(1): Unknown \"FOO\"\nCan't read \"d\"\n", "0f 0f"},
      {{"-s", "-"}, {}, 2, out_to("<stdout>") + "Can't read \"<stdin>\"\n", "0f", "", "", std::nullopt},
      // A failed write outweighs any other status.
      {{"-o", "/dev/full", "a.src"}, a_src, 3, out_to("/dev/full") + "Can't write outfile \"/dev/full\"\n"},
      {{"-o", "/dev/full", "a.src"}, {{"a.src", "FOO\n"}}, 3,
       out_to("/dev/full") + "a.src(1): Unknown \"FOO\"\nCan't write outfile \"/dev/full\"\n"},
  };
  for (const auto& c : cases) check(c);
}

// One source per handler, with the bytes it gives from the start of a run.
TEST(Cli, EveryHandler) {
  // Later points are written as displacements: SPOLYFA (10,10) (20,30) (30,40) stores (10,10),
  // (10,20) and (10,10), so its first and last three bytes agree. SO and SO SI give the same
  // output: the SI in the source is not doubled at the end. In the TYPE row katakana goes through
  // G2 and kanji through G3, each designated before use.
  struct {
    std::string src;
    std::string bytes;
  } const cases[] = {
      {"LINEA (0,0) (128,128)", "0e 28 40 40 40 52 40 40 0f"},              // pdi
      {"POLYLA (10,10) (20,30)", "0e 34 40 49 52 40 4a 54 0f"},             // polya
      {"RECTLA (10,10) (30,40)", "0e 30 40 49 52 40 55 60 0f"},             // recta
      {"SARCFA (0,0) (10,10) (30,40)", "0e 2f 40 40 40 40 49 52 40 53 66 0f"},  // sarca
      {"SPOLYFA (10,10) (20,30) (30,40)", "0e 37 40 49 52 40 4a 54 40 49 52 0f"},  // spolya
      {"SRECTFA (10,10) (30,40)", "0e 33 40 49 52 40 53 66 0f"},            // srecta
      {"FIELD (0,0) (100,50)", "0e 38 40 40 40 48 66 62 0f"},               // field
      {"INCRPOLY 0x41 65 \"AB", "0e 3b 41 41 41 42 0f"},                    // incr
      {"RESET 1 2 1 1 0 1 0 1 0", "0e 20 4d 6a 0f"},                        // reset
      {"DOMAIN 0 3 1 (128,128)", "0e 21 4d 52 40 40 40 0f"},                // domain
      {"TEXT 1 2 3 0 1 2 (10,10)", "0e 22 5b 46 40 49 52 0f"},              // text
      {"TEXTURE 1 0 2", "0e 23 4a 0f"},                                     // txtur
      {"SETCOLOR (7,0,0) (0,7,0)", "0e 3c 64 60 40 52 50 40 0f"},           // setcol
      {"WAIT 10 20", "0e 3d 5c 4a 54 0f"},                                  // wait
      {"SELECTCOLOR 1 15", "0e 3e 44 7c 0f"},                               // selcol
      {"BLINK 3 10 20 30", "0e 3f 4c 4a 54 5e 0f"},                         // blink
      {"BEL", "07 0f"},                                                     // c0set
      {"SO", "0e 0f"},                                                      // so
      {"SO SI", "0e 0f"},                                                   // si
      {"ESC 0x28 0x42", "1b 28 42 0f"},                                     // esc
      {"APS 3 4", "1c 23 24 0f"},                                           // aps
      {"NSR 1 2", "1f 41 42 0f"},                                           // nsr
      {"WSIZE", "8f 0f"},                                                   // c1set
      {"REPEAT 5", "86 45 0f"},                                             // repeat
      {"DEFDRCS 0x21", "83 21 0f"},                                         // defmacro
      {"MOSAIC 0x41", "1b 6f 41 0f"},                                       // gsetn
      {"GSET 0x7A 0x41", "1b 2e 7a 1b 6e 41 0f"},                           // gsetc
      {"TYPE \"A\xb1\x88\xa0", "41 1b 2a 49 1b 6e 31 1b 24 2b 42 1b 6f 30 22 0f"},  // type
  };
  for (const auto& c : cases) {
    // The added newline ends the quoted text of TYPE and INCRPOLY, which has no closing quote, and
    // is not written out. The empty file name skips the file check.
    check({{"-s", "-"}, {}, 0, out_to("<stdout>"), c.bytes, "", "", c.src + "\n"});
  }
}

// A deterministic stream of pseudo-random bytes.
std::string garbage(std::size_t n, std::uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    // Unsigned arithmetic wraps modulo 2^32, so the same n and seed give the same bytes in every
    // run and a failure can be repeated.
    seed = seed * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat quickly; bit 0 merely
    // alternates.
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

// These runs bypass check because some accept two statuses or look at part of the output, which a
// Case cannot express.
TEST(Cli, LargeAndMalformedSources) {
  // A 10 MB TYPE line goes out whole.
  std::string text(10 << 20, 'x');
  proc::Result r = proc::run(exe, {"-s", "-"}, "TYPE \"" + text + "\n");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(text.size() + 1, r.out.size());
  EXPECT_EQ(text + "\x0f", r.out);

  // A 10 MB unknown word is reported whole.
  std::string word(10 << 20, 'W');
  // No newline follows the word, so the end of input has to finish it.
  r = proc::run(exe, {"-s", "-"}, word);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(out_to("<stdout>") + "<stdin>(1): Unknown \"" + word + "\"\n", r.err);

  // Many megabytes of commands.
  const std::string line = "LINEA (0,0) (128,128)\n";
  std::string src;
  const std::size_t n = 500000;
  src.reserve(line.size() * n);
  for (std::size_t i = 0; i < n; ++i) src += line;
  r = proc::run(exe, {"-s", "-"}, src);
  EXPECT_EQ(0, r.status);
  // SO and SI appear once each for the whole run; a line gives seven bytes, the opcode and two
  // pairs of three. That makes 3,500,002.
  ASSERT_EQ(2 + 7 * n, r.out.size());
  // Nine bytes reach the opcode of the second command, which follows the first with no new SO.
  EXPECT_EQ("0e 28 40 40 40 52 40 40 28", proc::hex(r.out.substr(0, 9)));

  // Binary garbage and NUL bytes assemble to something ending in SI.
  for (const std::string& junk : {garbage(4 << 20, 1), garbage(1 << 16, 2), std::string(1 << 20, '\0')}) {
    r = proc::run(exe, {"-s", "-"}, junk);
    // Junk may or may not contain unknown words, so both 0 and 1 are right; other values would
    // point to an I/O error or a crash.
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status;
    // This has to stop the test, since back() on an empty string is undefined.
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ('\x0f', r.out.back());
  }
}

TEST(Cli, Examples) {
  for (const char* name : {"text.src", "drawing.src", "control.src"}) {
    std::string path = std::string(PLASM_EXAMPLES) + "/" + name;
    proc::Result r = proc::run(exe, {"-s", path});
    EXPECT_EQ(0, r.status) << name;
    // Nothing but the output line on standard error means that no word of the example was unknown.
    EXPECT_EQ(out_to("<stdout>"), r.err) << name;
    // An empty source also ends in SI, so the length is what shows that something was assembled.
    EXPECT_GT(r.out.size(), 10u) << name;
    EXPECT_EQ('\x0f', r.out.back()) << name;
  }
  // The text page designates and shifts to katakana and to kanji.
  proc::Result r = proc::run(exe, {"-s", std::string(PLASM_EXAMPLES) + "/text.src"});
  std::string h = proc::hex(r.out);
  // 1b 2a 49 designates katakana to G2 and 1b 6e locks G2 in. The text follows in seven bits: ｺ,
  // ba in eight bits, is 3a.
  EXPECT_NE(std::string::npos, h.find("1b 2a 49 1b 6e 3a 5d 46 41 4a")) << h;  // ｺﾝﾆﾁﾊ
  // The two-byte kanji set is designated to G2 as well, so 1b 6e is expected here too; each
  // character is then a byte pair, 46 7c for 日.
  EXPECT_NE(std::string::npos, h.find("1b 24 2a 42 1b 6e 46 7c 4b 5c 38 6c")) << h;  // 日本語
}

}  // namespace
