// Hostile inputs to both built programs: each gets its message and exit status, no crash,
// and nothing is lost or overwritten that should not be.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "naplps/codeext.h"
#include "tests/proc.h"

namespace {

using proc::hex;
using proc::unhex;

const std::string stdout_note = "Output to \"<stdout>\" ...\n";

proc::Result plasm(const std::vector<std::string>& args, const std::optional<std::string>& in = std::string(),
                   const std::string& cwd = "") {
  return proc::run(PLASM_EXE, args, in, cwd);
}

proc::Result unplasm(const std::vector<std::string>& args, const std::optional<std::string>& in = std::string(),
                     const std::string& cwd = "") {
  return proc::run(UNPLASM_EXE, args, in, cwd);
}

std::string header(const std::string& name = "<stdin>") {
  return "* Reverse NAPLPS Assember Ver 1.20\n* NAPLPS code file \"" + name +
         "\"\n* Scale 256, Color value 8, Color Addr 16\n* .scale 256,256,8\n";
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The listing line of one byte alone, from the default state (G0 in GL, G1 the PDI set in GR).
std::string alone(int b) {
  if (b == naplps::so_code || b == naplps::si_code || b == 0x19 || b == 0x1D) return "";  // silent
  if (b == 0x1A) return "";  // SDC ends the input
  // Without their parameters these come back only as raw bytes in the set in GL.
  if (b == naplps::aps_code) return "GSET,(0x42),0x1c\n";
  if (b == 0x86) return "GSET,(0x42),0x86\n";
  if (b < 0x20) return std::string(naplps::c0names[static_cast<std::size_t>(b)]) + "\n";
  if (b < 0x80) return std::string("TYPE \"") + static_cast<char>(b) + "\n";
  if (b < 0xA0) return std::string(naplps::c1names[static_cast<std::size_t>(b - 0x80)]) + "\n";
  if (b < 0xC0) return std::string(naplps::pdinames[static_cast<std::size_t>(b - 0xA0)]) + "\n";
  char buf[48];
  std::snprintf(buf, sizeof buf, "* PDI Set\nGSET,(0x57),0x%x\n", b - 0x80);
  return buf;
}

TEST(Hostile, EmptyFile) {
  const std::string dir = proc::tempdir();
  proc::write_file(dir + "/e.src", "");
  proc::Result r = plasm({"e.src"}, std::string(), dir);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("Output to \"e.NPB\" ...\n", r.err);
  EXPECT_EQ("0f", hex(proc::read_file(dir + "/e.NPB")));

  r = unplasm({"e.src"}, std::string(), dir);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(header("e.src"), r.out);
}

TEST(Hostile, EveryByteAloneToPlasm) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const proc::Result r = plasm({"-s", "-"}, std::string(1, static_cast<char>(b)));
    // A letter or a lone point is a keyword, which the table does not know; anything else is
    // a number, a string, a comment or a separator, which the dispatcher skips.
    const bool keyword = letter(b) || b == '.';
    EXPECT_EQ(keyword ? 1 : 0, r.status);
    EXPECT_EQ(stdout_note + (keyword ? "<stdin>(1): Unknown \"" + std::string(1, static_cast<char>(b)) + "\"\n" : ""),
              r.err);
    EXPECT_EQ("0f", hex(r.out));
  }
}

TEST(Hostile, EveryByteAloneToUnplasm) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const proc::Result r = unplasm({"-"}, std::string(1, static_cast<char>(b)));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(header() + alone(b), r.out);
  }
  const proc::Result r = unplasm({"-b", "-"}, "\x1a");
  EXPECT_EQ(header() + "SDC\n", r.out);
}

TEST(Hostile, OneByteFiles) {
  // The same through a named file, for a few bytes of each class.
  const std::string dir = proc::tempdir();
  for (int b : {0x00, 0x1B, 0x41, 0x80, 0xA8, 0xFF}) {
    SCOPED_TRACE(b);
    proc::write_file(dir + "/one", std::string(1, static_cast<char>(b)));
    const proc::Result r = unplasm({"one"}, std::string(), dir);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(header("one") + alone(b), r.out);
    const proc::Result q = plasm({"-o", "one.npb", "one"}, std::string(), dir);
    EXPECT_EQ(letter(b) ? 1 : 0, q.status);
    EXPECT_EQ("0f", hex(proc::read_file(dir + "/one.npb")));
  }
}

TEST(Hostile, SourceLineOf10MB) {
  constexpr std::size_t n = 10u << 20;
  struct Case {
    const char* what;
    std::string source;
    int status;
    std::size_t errsize;  // bytes of the messages
    std::string out;      // hex of the output, or its size when empty
    std::size_t outsize;
  };
  // One line of pairs: (1,1) is 0x40 0x40 0x49 with the defaults.
  std::string pairs = "LINEA";
  while (pairs.size() < n) pairs += " 1 1";
  const std::size_t npairs = (pairs.size() - 5) / 4;
  // Built by append: g++ 12 mistakes "*" + std::string(n, 'x') for an overlapping copy.
  std::string comment = "*";
  comment.append(n, 'x').append("\nSI");
  const Case cases[] = {
      {"a keyword of 10 MB, reported whole", std::string(n, 'A'), 1,
       stdout_note.size() + std::string("<stdin>(1): Unknown \"\"\n").size() + n, "0f", 0},
      {"a number of 10 MB digits", "LINEA " + std::string(n, '1') + " 1", 0, stdout_note.size(), "", 6},
      {"a line of 10 MB of pairs", pairs, 0, stdout_note.size(), "", 3 + 3 * npairs},
      {"a comment of 10 MB", comment, 0, stdout_note.size(), "0f", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const proc::Result r = plasm({"-s", "-"}, c.source);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.errsize, r.err.size());
    EXPECT_TRUE(r.err.starts_with(stdout_note));
    if (c.out.empty())
      EXPECT_EQ(c.outsize, r.out.size());
    else
      EXPECT_EQ(c.out, hex(r.out));
  }
  // The pairs themselves.
  const proc::Result r = plasm({"-s", "-"}, pairs);
  ASSERT_EQ(3 + 3 * npairs, r.out.size());
  EXPECT_EQ("0e 28 40 40 49", hex(r.out.substr(0, 5)));
  EXPECT_EQ("40 40 49 0f", hex(r.out.substr(r.out.size() - 4)));
  EXPECT_EQ(npairs, static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\x49')));
}

TEST(Hostile, TypeStringOf1MB) {
  constexpr std::size_t n = 1u << 20;
  // ASCII: the bytes as they are.
  proc::Result r = plasm({"-s", "-"}, "TYPE \"" + std::string(n, 'x') + "\n");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(std::string(n, 'x') + "\x0f", r.out);

  // Kanji: one designation and shift, then every pair converted (0x88 0x9F is 0x30 0x21).
  std::string sjis = "TYPE \"";
  for (std::size_t i = 0; i < n / 2; ++i) sjis += "\x88\x9f";
  r = plasm({"-s", "-"}, sjis);
  EXPECT_EQ(0, r.status);
  ASSERT_EQ(6 + n + 1, r.out.size());
  EXPECT_EQ("1b 24 2a 42 1b 6e 30 21", hex(r.out.substr(0, 8)));
  EXPECT_EQ(n / 2, static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\x30')));

  // And back: a text run of 1 MB is cut into TYPE lines of 73 characters.
  const proc::Result u = unplasm({"-"}, std::string(n, 'x'));
  EXPECT_EQ(0, u.status);
  const std::string line = "TYPE \"" + std::string(73, 'x') + "\n";
  const std::size_t full = n / 73, rest = n % 73;
  ASSERT_EQ(header().size() + full * line.size() + 7 + rest, u.out.size());
  EXPECT_EQ(line, u.out.substr(header().size(), line.size()));
  EXPECT_EQ("TYPE \"" + std::string(rest, 'x') + "\n", u.out.substr(u.out.size() - 7 - rest));
}

TEST(Hostile, StreamCutShort) {
  // Bytes that stop inside a sequence: the item is written as far as it goes.
  const struct {
    const char* what;
    std::string_view bytes;
    std::string listing;
  } cases[] = {
      {"ESC alone", "1b", "ESC\n"},
      {"ESC 0x24", "1b 24", "ESC,0x24\n"},
      {"ESC 0x28", "1b 28", "ESC,0x28\n"},
      {"ESC 0x24 0x28", "1b 24 28", "ESC,0x24,0x28\n"},
      {"APS with one parameter", "1c 21", "GSET,(0x42),0x1c,0x21\n"},
      {"APS with none", "1c", "GSET,(0x42),0x1c\n"},
      {"NSR with one parameter", "1f 41", "NSR,1\n"},
      {"REPEAT, 8-bit", "86", "GSET,(0x42),0x86\n"},
      {"REPEAT, 7-bit", "1b 46", "ESC,0x46\n"},
      {"DEFMACRO, 8-bit", "80", "DEFMACRO\n"},
      {"DEFMACRO, 7-bit", "1b 40", "DEFMACRO\n"},
      {"a kanji first byte", "1b 24 28 42 30", ""},
      {"a kanji first byte after text", "41 1b 24 29 42 0e 30", "TYPE \"A\n"},
      {"a PDI pair: opcode only", "0e 28", "LINEA\n"},
      {"a PDI pair after its first byte", "0e 28 52", "LINEA,(128,128)\n"},
      {"a PDI pair after its second byte", "0e 28 52 40", "LINEA,(128,128)\n"},
      {"a PDI pair whole", "0e 28 52 40 49", "LINEA,(129,129)\n"},
      {"a second pair after its first byte", "0e 28 52 40 49 7f", "LINEA,(129,129),(-64,-64)\n"},
      {"DOMAIN without its byte", "0e 21", "DOMAIN\n"},
      {"TEXT after its first byte", "0e 22 5b", "TEXT,1,2,3\n"},
      {"RESET after its first byte", "0e 20 4d", "RESET,1,2,1\n"},
      {"WAIT after its marker", "0e 3d 5c", "WAIT\n"},
      {"BLINK after its address", "0e 3f 4c", "BLINK,3\n"},
      {"SETCOLOR after one byte", "0e 3c 64", "SETCOLOR,(6,0,0)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const proc::Result r = unplasm({"-"}, unhex(c.bytes));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(header() + c.listing, r.out);
  }
}

TEST(Hostile, SourceCutShort) {
  // The same commands in the source language, stopped by the end of the input.
  const struct {
    const char* source;
    std::string_view bytes;
  } cases[] = {
      {"ESC", "1b 0f"},
      {"ESC 0x24", "1b 24 0f"},
      {"ESC 0x28", "1b 28 0f"},
      {"APS 1", "1c 0f 0f"},  // SI instead of the incomplete pair, then the closing SI
      {"NSR 1", "1f 0f 0f"},
      {"REPEAT", "0f"},  // nothing without its count
      {"DEFMACRO", "80 0f"},
      {"TYPE \"\x88", "0f"},  // a lead byte without its trail byte writes nothing
      {"TYPE \"a\x88", "61 0f"},
      {"LINEA 1", "0e 28 0f"},  // a pair cut after its first number is dropped
      {"LINEA 1 1 2", "0e 28 40 40 49 0f"},
      {"DOMAIN 0 3", "0e 21 0f"},
      {"TEXT 1", "0e 22 50 0f"},
      {"GSET", "0f"},
      {"TYPE \"", "0f"},
      {"\"", "0f"},
      {"*", "0f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const proc::Result r = plasm({"-s", "-"}, std::string(c.source));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(stdout_note, r.err);
    EXPECT_EQ(c.bytes, hex(r.out));
  }
}

TEST(Hostile, InputIsADirectory) {
  const std::string dir = proc::tempdir();
  ASSERT_EQ(0, mkdir((dir + "/d").c_str(), 0755));
  proc::Result r = plasm({"d"}, std::string(), dir);
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("Output to \"d.NPB\" ...\nCan't read \"d\"\n", r.err);
  EXPECT_EQ("0f", hex(proc::read_file(dir + "/d.NPB")));

  r = unplasm({"d"}, std::string(), dir);
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("Can't read \"d\"\n", r.err);
  EXPECT_EQ(header("d"), r.out);

  // The other inputs are still converted, and the last error decides.
  proc::write_file(dir + "/a.src", "SI");
  r = plasm({"-s", "d", "a.src"}, std::string(), dir);
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("0f 0f", hex(r.out));
}

TEST(Hostile, OutputToDevFull) {
  const std::string dir = proc::tempdir();
  // Small and large: the error shows at the last flush or at a full buffer.
  for (std::size_t n : {1u, 1u << 20}) {
    SCOPED_TRACE(n);
    proc::write_file(dir + "/a.src", "TYPE \"" + std::string(n, 'x') + "\n");
    proc::Result r = plasm({"-o", "/dev/full", "a.src"}, std::string(), dir);
    EXPECT_EQ(3, r.status);
    EXPECT_EQ("Output to \"/dev/full\" ...\nCan't write outfile \"/dev/full\"\n", r.err);
    r = unplasm({"-o", "/dev/full", "a.src"}, std::string(), dir);
    EXPECT_EQ(3, r.status);
    EXPECT_EQ("Can't write outfile \"/dev/full\"\n", r.err);
  }
}

TEST(Hostile, OutputNamedLikeAnInput) {
  const std::string dir = proc::tempdir();
  const std::string page = "LINEA 1 1\n";
  const struct {
    bool assembler;
    std::vector<std::string> args;
    std::string name;  // the output named, which is an input
  } cases[] = {
      {true, {"a.NPB"}, "a.NPB"},  // the default name of the input is the input itself
      {true, {"-o", "a.src", "a.src"}, "a.src"},
      {true, {"-o", "a.src", "b.src", "a.src"}, "a.src"},
      {true, {"-oa.src", "a.src"}, "a.src"},
      {true, {"-o", "./a.src", "a.src"}, "./a.src"},
      {false, {"-o", "a.src", "a.src"}, "a.src"},
      {false, {"-o", "a.src", "b.src", "a.src"}, "a.src"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* f : {"a.src", "b.src", "a.NPB"}) proc::write_file(dir + "/" + f, page);
    const proc::Result r = c.assembler ? plasm(c.args, std::string(), dir) : unplasm(c.args, std::string(), dir);
    EXPECT_EQ(3, r.status);
    EXPECT_EQ("Can't open outfile \"" + c.name + "\": it is also an input\n", r.err);
    EXPECT_EQ("", r.out);
    for (const char* f : {"a.src", "b.src", "a.NPB"}) EXPECT_EQ(page, proc::read_file(dir + "/" + f)) << f;
  }
  // The file behind standard input counts as an input too.
  for (const char* exe : {PLASM_EXE, UNPLASM_EXE}) {
    SCOPED_TRACE(exe);
    proc::write_file(dir + "/a.src", page);
    const proc::Result r = proc::run("/bin/sh", {"-c", std::string("exec ") + exe + " -o a.src - < a.src"},
                                     std::string(), dir);
    EXPECT_EQ(3, r.status);
    EXPECT_EQ("Can't open outfile \"a.src\": it is also an input\n", r.err);
    EXPECT_EQ(page, proc::read_file(dir + "/a.src"));
  }
}

TEST(Hostile, OutputInAMissingDirectory) {
  const std::string dir = proc::tempdir();
  proc::write_file(dir + "/a.src", "SI");
  proc::Result r = plasm({"-o", "nodir/x.npb", "a.src"}, std::string(), dir);
  EXPECT_EQ(3, r.status);
  EXPECT_EQ("Can't open outfile \"nodir/x.npb\"\n", r.err);
  r = unplasm({"-o", "nodir/x.txt", "a.src"}, std::string(), dir);
  EXPECT_EQ(3, r.status);
  EXPECT_EQ("Can't open outfile \"nodir/x.txt\"\n", r.err);
  EXPECT_FALSE(exists(dir + "/nodir"));
}

TEST(Hostile, StandardInputClosed) {
  // A read from a closed descriptor fails: the input ends there and is reported.
  proc::Result r = plasm({"-s", "-"}, std::nullopt);
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(stdout_note + "Can't read \"<stdin>\"\n", r.err);
  EXPECT_EQ("0f", hex(r.out));

  r = unplasm({"-"}, std::nullopt);
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("Can't read \"<stdin>\"\n", r.err);
  EXPECT_EQ(header(), r.out);

  // With an output file, which then takes descriptor 0: still no read from it.
  const std::string dir = proc::tempdir();
  r = plasm({"-o", "out.npb", "-"}, std::nullopt, dir);
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("Output to \"out.npb\" ...\nCan't read \"<stdin>\"\n", r.err);
  EXPECT_EQ("0f", hex(proc::read_file(dir + "/out.npb")));
  r = unplasm({"-o", "out.txt", "-"}, std::nullopt, dir);
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(header(), proc::read_file(dir + "/out.txt"));
}

}  // namespace
