// The built unplasm as a process: command line, messages, statuses, header, and the decode
// loop's edge cases on byte fixtures.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "unplasm/cli.h"

namespace unplasm::cli {
namespace {

using proc::unhex;

struct Call {
  std::vector<std::string> args;
  std::string in;  // hex bytes on standard input
  std::string out;
  std::string err;
  int status;
};

void expect(const Call& c, const std::string& cwd = "") {
  std::string line;
  for (const auto& a : c.args) line += a + " ";
  SCOPED_TRACE(line);
  const proc::Result r = unplasm(c.args, unhex(c.in), cwd);
  EXPECT_EQ(c.out, r.out);
  EXPECT_EQ(c.err, r.err);
  EXPECT_EQ(c.status, r.status);
}

std::string numerr(const char* opt, const char* n) { return std::string(opt) + " option number error [" + n + "]\n"; }

TEST(CommandLine, OptionsAndFailures) {
  const std::string u = usage();
  const Call cases[] = {
      // no input
      {{}, "", "", u, 1},
      {{"-b", "-v", "-fs512"}, "", "", usage(512), 1},
      // help and unknown options: only the letter after "-" counts, in any case
      {{"-?"}, "", "", u, 0},
      {{"-?x", "-"}, "", "", u, 0},
      {{"-fs512", "-fc16", "-fa32", "-?"}, "", "", usage(512, 16, 32), 0},
      {{"-h"}, "", "", u + "unknown option 'h'\n", 4},
      {{"-help", "-"}, "", "", u + "unknown option 'h'\n", 4},
      {{"-H"}, "", "", u + "unknown option 'H'\n", 4},
      {{"--"}, "", "", u + "unknown option '-'\n", 4},
      {{"-fx"}, "", "", u + "unknown option 'fx'\n", 4},
      {{"-FX"}, "", "", u + "unknown option 'fX'\n", 4},
      {{"-f"}, "", "", u + std::string("unknown option 'f\0'\n", 20), 4},
      {{"-fs1024", "-q"}, "", "", usage(1024) + "unknown option 'q'\n", 4},
      {{"-q", "-fs3"}, "", "", u + "unknown option 'q'\n", 4},  // the first failure ends the run
      // scale factors: a power of two from 4 to 8192
      {{"-fs3"}, "", "", numerr("-fs", "3"), 1},
      {{"-fs2", "-"}, "", "", numerr("-fs", "2"), 1},
      {{"-fs0"}, "", "", numerr("-fs", "0"), 1},
      {{"-fs-8"}, "", "", numerr("-fs", "-8"), 1},
      {{"-fs"}, "", "", numerr("-fs", "0"), 1},
      {{"-fsx8"}, "", "", numerr("-fs", "0"), 1},
      {{"-fs16384"}, "", "", numerr("-fs", "16384"), 1},
      {{"-fs99999999999"}, "", "", numerr("-fs", "2147483647"), 1},
      {{"-fs-99999999999"}, "", "", numerr("-fs", "-2147483648"), 1},
      {{"-fc6"}, "", "", numerr("-fc", "6"), 1},
      {{"-FA12"}, "", "", numerr("-fa", "12"), 1},
      {{"-fs3", "-q"}, "", "", numerr("-fs", "3"), 1},
      {{"-fs4", "-"}, "", header("<stdin>", 4), "", 0},
      {{"-fS1024", "-"}, "", header("<stdin>", 1024), "", 0},
      {{"-fs8192", "-fc4", "-fa8192", "-"}, "", header("<stdin>", 8192, 4, 8192), "", 0},
      {{"-fs 8", "-fc+16", "-fa32abc", "-"}, "", header("<stdin>", 8, 16, 32), "", 0},
      {{"-", "-fc16"}, "", header("<stdin>", 256, 16), "", 0},  // options apply wherever they stand
      // 0x1A ends an input unless -b; a second "-" reads on after it
      {{"-"}, "41 1a 42", header() + "TYPE \"A\n", "", 0},
      {{"-bin", "-"}, "41 1a 42", header() + "TYPE \"A\nSDC\nTYPE \"B\n", "", 0},
      {{"-B", "-"}, "41 1a 42", header() + "TYPE \"A\nSDC\nTYPE \"B\n", "", 0},
      {{"-", "-"}, "41 1a 42", header() + "TYPE \"A\n" + header() + "TYPE \"B\n", "", 0},
      {{"-verbose", "-"}, "0e", header() + "SO\n", "", 0},
      {{"-V", "-"}, "0e", header() + "SO\n", "", 0},
      {{"-"}, "0e", header(), "", 0},
      {{"-"}, "", header(), "", 0},  // an empty input: the header alone
      // -o as the last argument: standard output
      {{"-", "-o"}, "07", header() + "BEL\n", "", 0},
      // missing inputs do not stop the run
      {{"nope", "-"}, "07", header() + "BEL\n", "Not found \"nope\"\n", 2},
      {{"-", "nope"}, "07", header() + "BEL\n", "Not found \"nope\"\n", 2},
  };
  for (const auto& c : cases) expect(c);
}

TEST(CommandLine, OutputFile) {
  const std::string dir = proc::tempdir();
  const std::string listing = header() + "BEL\n";
  struct {
    std::vector<std::string> args;
    std::string file;  // where the listing must be; empty: on standard output
  } const cases[] = {
      {{"-oout1", "-"}, "out1"},
      {{"-O", "out2", "-"}, "out2"},
      {{"-o", "-v", "-"}, "-v"},  // the next argument is the name, whatever it looks like
      {{"-onever", "-", "-o"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const proc::Result r = unplasm(c.args, unhex("07"), dir);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0, r.status);
    if (c.file.empty()) {
      EXPECT_EQ(listing, r.out);
    } else {
      EXPECT_EQ("", r.out);
      EXPECT_EQ(listing, proc::read_file(dir + "/" + c.file));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/never"));

  // Only options: nothing is created.
  EXPECT_EQ(1, unplasm({"-o", "made"}, "", dir).status);
  EXPECT_FALSE(std::filesystem::exists(dir + "/made"));
  expect({{"-o", dir, "-"}, "07", "", "Can't open outfile \"" + dir + "\"\n", 3});
}

TEST(CommandLine, NamedInputs) {
  const std::string dir = proc::tempdir();
  proc::write_file(dir + "/a.npb", unhex("0e"));  // a shift does not carry to the next input
  proc::write_file(dir + "/b.npb", unhex("41"));
  expect({{"a.npb", "b.npb"}, "", header("a.npb") + header("b.npb") + "TYPE \"A\n", "", 0}, dir);
  expect({{"-v", "a.npb", "-", "b.npb"}, "07", header("a.npb") + "SO\n" + header() + "BEL\n" + header("b.npb") +
          "TYPE \"A\n", "", 0}, dir);
}

TEST(CommandLine, OutputThatIsAnInputIsRefused) {
  const std::string dir = proc::tempdir();
  const std::string in = dir + "/in.npb", bytes = unhex("41 42");
  proc::write_file(in, bytes);
  ASSERT_EQ(0, link(in.c_str(), (dir + "/alias").c_str()));
  const std::string msg = "Can't open outfile \"%\": it is also an input\n";
  auto refused = [&](const std::string& name) {
    std::string m = msg;
    return m.replace(m.find('%'), 1, name);
  };
  expect({{"-o", "in.npb", "in.npb"}, "", "", refused("in.npb"), 3}, dir);
  expect({{"-oalias", "-", "in.npb"}, "", "", refused("alias"), 3}, dir);
  // Only a regular file is emptied by opening it: a device may be input and output.
  expect({{"-o", "/dev/null", "/dev/null"}, "", "", "", 0}, dir);
  // Standard input redirected from the output file.
  const proc::Result r = proc::run("/bin/sh", {"-c", "exec \"$0\" -v - -o in.npb < in.npb", UNPLASM_EXE}, "", dir);
  EXPECT_EQ(refused("in.npb"), r.err);
  EXPECT_EQ(3, r.status);
  EXPECT_EQ(bytes, proc::read_file(in));  // not truncated
}

TEST(CommandLine, WriteErrors) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Reported after the last input, over any pending status.
  expect({{"-o/dev/full", "nope", "-"}, "07", "", "Not found \"nope\"\nCan't write outfile \"/dev/full\"\n", 3});
  const proc::Result r = proc::run("/bin/sh", {"-c", "exec \"$0\" - > /dev/full", UNPLASM_EXE}, unhex("07"));
  EXPECT_EQ("Can't write outfile \"<stdout>\"\n", r.err);
  EXPECT_EQ(3, r.status);
}

TEST(CommandLine, ReadErrors) {
  const std::string dir = proc::tempdir();
  std::filesystem::create_directory(dir + "/sub");
  // A directory opens but does not read: its header, the message, and the run goes on.
  expect({{"sub", "-"}, "07", header("sub") + header() + "BEL\n", "Can't read \"sub\"\n", 2}, dir);
  const proc::Result r = unplasm({"-"}, std::nullopt);  // standard input closed
  EXPECT_EQ(header(), r.out);
  EXPECT_EQ("Can't read \"<stdin>\"\n", r.err);
  EXPECT_EQ(2, r.status);
}

std::string rep(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

TEST(Formatter, Wrapping) {
  const std::string a72(72, 'a'), a73(73, 'a');
  struct {
    std::string in;
    std::string listing;
  } const cases[] = {
      // 0.5 takes four columns with its comma: 11 + 17 * 4 = 79, the 18th goes on
      {"0e 3e" + rep(" 42", 18), "SELECTCOLOR" + rep(",0.5", 17) + "\n0.5\n"},
      {"0e 34" + rep(" 40 40 40", 30), "POLYL" + rep(",(0,0)", 12) + "\n(0,0)" + rep(",(0,0)", 12) + "\n(0,0)" +
                                         rep(",(0,0)", 4) + "\n"},
      {rep(" 61", 73), "TYPE \"" + a73 + "\n"},
      {rep(" 61", 74), "TYPE \"" + a73 + "\nTYPE \"a\n"},
      {rep(" 61", 100), "TYPE \"" + a73 + "\nTYPE \"" + std::string(27, 'a') + "\n"},
      // G1 holds kanji in GR: a pair whose first byte falls in column 79 stays whole
      {"1b 24 29 42" + rep(" 61", 72) + " b0 a1 62", "TYPE \"" + a72 + "\x88\x9f\nTYPE \"b\n"},
      {"1b 24 29 42" + rep(" 61", 73) + " b0 a1", "TYPE \"" + a73 + "\nTYPE \"\x88\x9f\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.substr(0, 12));
    expect_listing({}, c.in, c.listing);
  }
}

TEST(DecodeLoop, Items) {
  struct {
    std::vector<std::string> opts;
    std::string in;
    std::string listing;
  } const cases[] = {
      {{}, "48 69 0d 0a 0c", "TYPE \"Hi\nAPR\nAPD\nCS\n"},
      {{}, "22 2c 2a 20", "TYPE \"\",* \n"},  // quotes, commas and blanks are text
      // kanji: G1 designated and shifted into GL, or in GR
      {{}, "1b 24 29 42 0e 30 21", "TYPE \"\x88\x9f\n"},
      {{}, "1b 24 29 42 0e 30 21 20 30 22", "TYPE \"\x88\x9f \x88\xa0\n"},
      {{}, "1b 24 29 42 41 42 b0", "TYPE \"AB\n"},  // a first byte at the end is dropped
      {{}, "1b 24 29 42 b0 07", "BEL\n"},
      {{}, "1b 24 29 42 b0 41", "TYPE \"A\n"},  // a second byte outside the two-byte sets
      // A 0x7F second byte converts; a 0x20 one has no Shift-JIS that plasm reads back as it
      // (0x3021 would come back), so the pair is listed raw.
      {{}, "1b 24 28 42 30 20 30 7f", "GSET,(0x2442),0x30,0x20\nTYPE \"\x88\xfd\n"},
      // Row 0x7F, whose Shift-JIS lead byte would be 0xF0, has no JIS X 0208 code: raw too.
      {{}, "1b 24 28 42 7f 21 30 21", "GSET,(0x2442),0x7f,0x21\nTYPE \"\x88\x9f\n"},
      {{}, "1b 24 28 40 1b 24 29 42 30 a1", "TYPE \"\x88\x9f\n"},  // the two sets pair up
      // katakana
      {{}, "1b 29 49 0e 31 20 5f", "TYPE \"\xb1 \xdf\n"},
      {{}, "1b 29 47 0e 31 20 5f", "TYPE \"\xb1 \xdf\n"},
      {{}, "1b 29 49 41 b1 42", "TYPE \"A\xb1" "B\n"},  // one run across sets
      {{}, "41 1b 29 49 b1", "TYPE \"A\nTYPE \"\xb1\n"},  // an escape sequence ends the run
      // raw bytes of the other sets
      {{}, "c1", "* PDI Set\nGSET,(0x57),0x41\n"},
      {{}, "0e 41 7f 28", "* PDI Set\nGSET,(0x57),0x41,0x7f\nLINEA\n"},
      {{}, "1b 6f 21 20 7f", "MOSAIC,0x21,0x20,0x7f\n"},
      {{}, "1b 6f 1b 7c 21 a1 41", "MOSAIC,0x21,0x21,0x41\n"},  // the same set in GL and GR
      {{}, "1b 6e 21 a0 22", "SUPPLEMENT,0x21\nRESET\nSUPPLEMENT,0x22\n"},
      {{}, "1b 2a 7a 1b 6e 21 22", "MACRO,0x21,0x22\n"},
      {{}, "1b 2a 7b 1b 6e 21", "DRCS,0x21\n"},
      {{}, "1b 29 43 0e 21 7f", "GSET,(0x43),0x21,0x7f\n"},
      {{}, "1b 24 29 41 0e 21 22", "GSET,(0x2441),0x21,0x22\n"},
      {{}, "1b 6f 21 0f 41", "MOSAIC,0x21\nTYPE \"A\n"},
      // text ends at the PDI set; a 0x20 of any other set ends it too and is decoded in its set
      {{}, "41 a8", "TYPE \"A\nLINEA\n"},
      {{}, "41 a0 cd ea", "TYPE \"A\nRESET,1,2,1,1,0,1,0,1,0\n"},
      {{}, "1b 7c 41 a0 42", "TYPE \"A\nMOSAIC,0x20\nTYPE \"B\n"},
      {{}, "41 85 42", "TYPE \"A\nEND\nTYPE \"B\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    expect_listing(c.opts, c.in, c.listing);
  }
}

}  // namespace
}  // namespace unplasm::cli
