#include "cli/cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testkit.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

/// A stream in a temporary file, closed with it.
using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
File temp() { return {std::tmpfile(), std::fclose}; }

/// All that has been written to f so far.
std::string text(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  for (int c; (c = std::getc(f)) != EOF;) s.push_back(static_cast<char>(c));
  return s;  // reading to the end leaves f where the next write goes
}

/// A fresh directory for the files of one test, removed after it.
using testkit::TempDir;

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

/// Standard input read from a file for as long as it lives.
struct StdinFrom {
  int saved = dup(0);  // -1 when the test runs with standard input closed
  explicit StdinFrom(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd > 0) {
      dup2(fd, 0);
      close(fd);
    }
    std::clearerr(stdin);
  }
  StdinFrom(const StdinFrom&) = delete;
  StdinFrom& operator=(const StdinFrom&) = delete;
  ~StdinFrom() {
    if (saved >= 0) {
      dup2(saved, 0);
      close(saved);
    } else {
      close(0);
    }
    std::clearerr(stdin);
  }
};

TEST(Scan, Upper) {
  EXPECT_EQ('A', upper('a'));
  EXPECT_EQ('Z', upper('z'));
  EXPECT_EQ('S', upper('S'));
  EXPECT_EQ('{', upper('{'));
  EXPECT_EQ('`', upper('`'));
  EXPECT_EQ(-31, upper(-31));  // a byte above 0x7F as a signed char
}

// A program with the flags -s (cleared by -a) and -b, help on -h and -?; its usage text
// shows the coordinate factor in force.
TEST(Scan, CommandLines) {
  struct {
    std::vector<const char*> args;
    int status;
    std::string err;
    std::string after;  // the inputs, the output, the flags set and the factors
  } const cases[] = {
      // inputs in order; no input is the usage text
      {{}, bad, "usage 256\n", "in: out: - 256,8,16"},
      {{"a", "-", "b"}, go, "", "in: a - b out: - 256,8,16"},
      {{"-s", "-b"}, bad, "usage 256\n", "in: out: s b 256,8,16"},
      // only the letter after "-" counts, in either case; the last one wins
      {{"-S", "-Bin", "x"}, go, "", "in: x out: s b 256,8,16"},
      {{"-s", "x", "-a"}, go, "", "in: x out: - 256,8,16"},
      // help, with the factors set before it
      {{"-h"}, ok, "usage 256\n", "in: out: - 256,8,16"},
      {{"x", "-HELP", "-q"}, ok, "usage 256\n", "in: x out: - 256,8,16"},
      {{"-?x"}, ok, "usage 256\n", "in: out: - 256,8,16"},
      {{"-fs512", "-?"}, ok, "usage 512\n", "in: out: - 512,8,16"},
      // unknown options: the usage text first; the first failure ends the run
      {{"-x"}, badopt, "usage 256\nunknown option 'x'\n", "in: out: - 256,8,16"},
      {{"--"}, badopt, "usage 256\nunknown option '-'\n", "in: out: - 256,8,16"},
      {{"-\xe1"}, badopt, "usage 256\nunknown option '\xe1'\n", "in: out: - 256,8,16"},
      {{"-q", "-fs3"}, badopt, "usage 256\nunknown option 'q'\n", "in: out: - 256,8,16"},
      {{"-fx4"}, badopt, "usage 256\nunknown option 'fx'\n", "in: out: - 256,8,16"},
      {{"-FX"}, badopt, "usage 256\nunknown option 'fX'\n", "in: out: - 256,8,16"},
      {{"-f"}, badopt, std::string("usage 256\nunknown option 'f\0'\n", 30), "in: out: - 256,8,16"},
      // scale factors: attached, as atoi reads them, a power of two from 4 to 8192
      {{"-fs 8", "-fc+16", "-fa32abc", "x"}, go, "", "in: x out: - 8,16,32"},
      {{"-FS4", "-fC4", "-Fa8192", "x"}, go, "", "in: x out: - 4,4,8192"},
      {{"-fs3", "-q"}, bad, "-fs option number error [3]\n", "in: out: - 3,8,16"},
      {{"-fs", "512"}, bad, "-fs option number error [0]\n", "in: out: - 0,8,16"},
      {{"-fc6"}, bad, "-fc option number error [6]\n", "in: out: - 256,6,16"},
      {{"-fa16384"}, bad, "-fa option number error [16384]\n", "in: out: - 256,8,16384"},
      {{"-fs99999999999"}, bad, "-fs option number error [2147483647]\n", "in: out: - 2147483647,8,16"},
      {{"-fs-99999999999"}, bad, "-fs option number error [-2147483648]\n", "in: out: - -2147483648,8,16"},
      // -o: attached, or the next argument as it stands; at the end, none
      {{"-ofile", "x"}, go, "", "in: x out:file - 256,8,16"},
      {{"-O-", "x"}, go, "", "in: x out:- - 256,8,16"},
      {{"-o", "-b", "x"}, go, "", "in: x out:-b - 256,8,16"},
      {{"-oa", "x", "-o"}, go, "", "in: x out: - 256,8,16"},
      {{"-o", "x"}, bad, "usage 256\n", "in: out:x - 256,8,16"},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const char* a : c.args) trace += std::string(a) + " ";
    SCOPED_TRACE(trace);
    bool s = false, b = false;
    int scale = 256, cscale = 8, ascale = 16;
    const Flag flags[] = {{'S', &s, true}, {'A', &s, false}, {'B', &b, true}};
    File e = temp();
    const Options o{flags, "H?", &scale, &cscale, &ascale, e.get(),
                    [&] { std::fprintf(e.get(), "usage %d\n", scale); }};
    std::vector<char*> argv{const_cast<char*>("prog")};
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    Command cmd;
    EXPECT_EQ(c.status, scan(static_cast<int>(argv.size()), argv.data(), o, cmd));
    EXPECT_EQ(c.err, text(e.get()));
    std::ostringstream after;
    after << "in:";
    for (const char* in : cmd.inputs) after << ' ' << in;
    after << " out:" << (cmd.outname ? cmd.outname : "") << ' ' << (s ? "s" : "-") << (b ? " b" : "") << ' ' << scale
          << ',' << cscale << ',' << ascale;
    EXPECT_EQ(c.after, after.str());
  }
}

TEST(Scan, ValuesAndLongOptions) {
  // A program of its own letters that take values, long options, and no scale factors.
  struct {
    std::vector<const char*> args;
    int status;
    std::string err;
    std::string after;  // the inputs, the output and what the values took
  } const cases[] = {
      {{"-x640", "-tsvg", "a"}, go, "", "in: a out: x640 tsvg"},
      {{"-X", "-T", "svg", "a"}, go, "", "in: a out: x0 tsvg"},  // a number is attached, a name need not be
      {{"-x 12", "-x+7z", "a"}, go, "", "in: a out: x12 x7"},     // as atoi reads it, each in turn
      {{"-t-", "-t", "-x9", "a"}, go, "", "in: a out: t- t-x9"},  // the next argument as it stands
      {{"a", "-t"}, go, "", "in: a out: t(none)"},
      {{"-x99999", "-ta", "a"}, bad, "too big\n", "in: out:"},   // take's status ends the run there
      {{"-fs512", "a"}, badopt, "usage\nunknown option 'f'\n", "in: out:"},  // -f is no option here
      {{"-oname", "--count", "a", "--count"}, go, "", "in: a out:name count count"},
      {{"--stop", "-z"}, ok, "", "in: out: stop"},
      {{"--count=1"}, badopt, "usage\nunknown option '--count=1'\n", "in: out:"},
      {{"--"}, badopt, "usage\nunknown option '--'\n", "in: out:"},
      {{"-h"}, ok, "usage\n", "in: out:"},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const char* a : c.args) trace += std::string(a) + " ";
    SCOPED_TRACE(trace);
    File e = temp();
    std::string took;
    const Valued values[] = {
        {'X', Form::number,
         [&](const char*, int n) {
           if (n > 9999) {
             std::fputs("too big\n", e.get());
             return int{bad};
           }
           took += " x" + std::to_string(n);
           return go;
         }},
        {'T', Form::name,
         [&](const char* v, int) {
           took += std::string(" t") + (v != nullptr ? v : "(none)");
           return go;
         }},
    };
    const Long longs[] = {
        {"--count", [&] { return took += " count", go; }},
        {"--stop", [&] { return took += " stop", int{ok}; }},
    };
    const Options o{{}, "H", nullptr, nullptr, nullptr, e.get(), [&] { std::fputs("usage\n", e.get()); }, values, longs};
    std::vector<char*> argv{const_cast<char*>("prog")};
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    Command cmd;
    EXPECT_EQ(c.status, scan(static_cast<int>(argv.size()), argv.data(), o, cmd));
    EXPECT_EQ(c.err, text(e.get()));
    std::string after = "in:";
    for (const char* in : cmd.inputs) after += std::string(" ") + in;
    after += " out:" + std::string(cmd.outname ? cmd.outname : "") + took;
    EXPECT_EQ(c.after, after);
  }
}

TEST(Names, LastComponent) {
  const struct {
    std::string_view path;
    std::size_t at;
  } cases[] = {
      {"page.nap", 0},
      {"dir/page.nap", 4},
      {"a/b.c/d", 6},
      {"dir/", 4},
      {"/", 1},
      {"", 0},
      {"\x95\\/x", 3},     // a kanji whose second byte is 0x5C, then the "/"
      {"\x83/x", 0},        // the "/" is the kanji's second byte
      {"d/\x83", 2},        // a lead byte at the end stands alone
      {"\xa0/\xdf/x", 4},  // half-width katakana are one byte each
  };
  for (const auto& c : cases) EXPECT_EQ(c.at, last_component(c.path)) << c.path;
}

TEST(Names, MessagesAboutFiles) {
  File e = temp();
  said(e.get(), nullptr, "Not found", "a.src", ENOENT);
  said(e.get(), "prog", "Can't open", "a.src", ENOENT);
  said(e.get(), nullptr, "Can't open outfile", "x", -1, "it is also an input");
  said(e.get(), "prog", "Can't open outfile", "x", -1, "it is also an input");
  EXPECT_EQ(
      "Not found \"a.src\"\n"
      "prog: Can't open \"a.src\": " + std::string(std::strerror(ENOENT)) + "\n"
      "Can't open outfile \"x\": it is also an input\n"
      "prog: Can't open outfile \"x\": it is also an input\n",
      text(e.get()));
}

TEST(Numbers, DecimalValue) {
  struct {
    std::string_view text;
    int value;
  } const cases[] = {
      {"512", 512},          {" \t\n+16", 16},      {"-8", -8},
      {"32abc", 32},         {"x8", 0},             {"", 0},
      {"-", 0},              {"+-5", 0},            {"- 5", 0},
      {"0x10", 0},           {"1 2", 1},            {"2147483647", INT_MAX},
      {"2147483648", INT_MAX}, {"-2147483648", INT_MIN}, {"-2147483649", INT_MIN},
      {"99999999999999999999999", INT_MAX}, {"-99999999999999999999999", INT_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, decimal_value(c.text)) << c.text;
}

TEST(Numbers, SignAndDigits) {
  struct {
    std::string_view text;
    bool neg;
    std::string_view left;  // what take_sign leaves
  } const signs[] = {
      {"  -12", true, "12"}, {"+7", false, "7"}, {"\v\r9", false, "9"}, {"--1", true, "-1"}, {"", false, ""},
  };
  for (const auto& c : signs) {
    std::string_view s = c.text;
    EXPECT_EQ(c.neg, take_sign(s)) << c.text;
    EXPECT_EQ(c.left, s) << c.text;
  }
  struct {
    std::string_view digits;
    unsigned base;
    bool neg;
    int value;
  } const values[] = {
      {"777", 8, false, 511},       {"789", 8, false, 7},        {"ff", 16, false, 255},
      {"7FFFFFFF", 16, false, INT_MAX}, {"80000000", 16, true, INT_MIN}, {"80000000", 16, false, INT_MAX},
      {"fffffffffff", 16, true, INT_MIN}, {"g", 16, false, 0},   {"101", 2, true, -5},
  };
  for (const auto& c : values) EXPECT_EQ(c.value, digits_value(c.digits, c.base, c.neg)) << c.digits;
}

TEST(Factors, Numchk) {
  struct {
    int v;
    bool ok;
  } const cases[] = {
      {4, true},  {8, true},   {8192, true},   {2, false},       {1, false},     {0, false},
      {6, false}, {-4, false}, {16384, false}, {INT32_MIN, false}, {1 << 30, false},
  };
  for (const auto& c : cases) {
    File e = temp();
    EXPECT_EQ(c.ok, numchk(e.get(), c.v, "-fs option")) << c.v;
    EXPECT_EQ(c.ok ? "" : "-fs option number error [" + std::to_string(c.v) + "]\n", text(e.get()));
  }
}

// What each write(2) on the other end of a packet socket carried, one size per write.
std::vector<std::size_t> writes(int fd) {
  std::vector<std::size_t> sizes;
  std::array<char, 1 << 16> b;
  for (ssize_t n; (n = recv(fd, b.data(), b.size(), MSG_DONTWAIT)) >= 0;) sizes.push_back(static_cast<std::size_t>(n));
  return sizes;
}

TEST(Output, WholeBlocksOneWriteEach) {
  int sv[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv));
  Writer w;
  w.ofd = sv[0];
  std::array<char, 8 + 4> buf{};  // a block of 8, then room for 4
  std::size_t len = 0;
  put_long(w, buf.data(), len, 8, "abcdefghijklmnopqrst");  // 20 bytes: two blocks, four left
  EXPECT_EQ((std::vector<std::size_t>{8, 8}), writes(sv[1]));
  EXPECT_EQ("qrst", std::string_view(buf.data(), len));
  // Past the block into the room, then spilled: the rest moves to the front.
  for (char c : std::string_view("uvwxyz")) buf[len++] = c;
  spill(w, buf.data(), len, 8);
  EXPECT_EQ(std::vector<std::size_t>{8}, writes(sv[1]));
  EXPECT_EQ("yz", std::string_view(buf.data(), len));
  flush(w, buf.data(), len);
  flush(w, buf.data(), len);  // nothing pending: no write
  EXPECT_EQ(std::vector<std::size_t>{2}, writes(sv[1]));
  EXPECT_EQ(0u, len);
  EXPECT_FALSE(w.werr);
  close(sv[0]);
  close(sv[1]);
}

TEST(Output, ThroughTheStreamWithoutDescriptor) {
  File m = temp();
  Writer w;
  w.ofp = m.get();
  std::array<char, 4> buf{};
  std::size_t len = 0;
  put_long(w, buf.data(), len, buf.size(), "0123456789");
  EXPECT_EQ("01234567", text(m.get()));
  flush(w, buf.data(), len);
  EXPECT_EQ("0123456789", text(m.get()));
}

TEST(Output, IntoAString) {
  std::string s = "kept ";
  std::FILE* f = open_string(s);
  ASSERT_NE(nullptr, f);
  // Unbuffered: each write is in the string at once, bytes of any value and any length.
  Writer w;
  w.ofp = f;
  const std::string head("a\0b", 3);
  write_out(w, head.data(), head.size());
  EXPECT_EQ("kept " + head, s);
  const std::string block(70000, '\xff');
  write_out(w, block.data(), block.size());
  std::fputs("end", f);
  ASSERT_EQ(5 + head.size() + block.size() + 3, s.size());
  EXPECT_TRUE(s == "kept " + head + block + "end");
  EXPECT_EQ(0, std::fflush(f));
  EXPECT_EQ(0, std::ferror(f));
  EXPECT_EQ(0, std::fclose(f));
}

TEST(Output, WriteErrorIsReportedAtTheEnd) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  File e = temp();
  Writer w;
  ASSERT_TRUE(open_output(w, "/dev/full", {}, e.get()));
  EXPECT_GE(w.ofd, 0);
  std::array<char, 4> buf{};
  std::size_t len = 0;
  put_long(w, buf.data(), len, buf.size(), "0123456789");
  EXPECT_TRUE(w.werr);
  flush(w, buf.data(), len);
  EXPECT_EQ("", text(e.get()));
  EXPECT_FALSE(close_output(w, "/dev/full", e.get()));
  EXPECT_EQ("Can't write outfile \"/dev/full\"\n", text(e.get()));
  EXPECT_EQ(stdout, w.ofp);
  EXPECT_EQ(-1, w.ofd);
  // With a program's name, the reason is the failed write's; the next output starts clean.
  ASSERT_TRUE(open_output(w, "/dev/full", {}, e.get(), "prog"));
  put_long(w, buf.data(), len, buf.size(), "0123456789");
  EXPECT_FALSE(close_output(w, "/dev/full", e.get(), "prog"));
  EXPECT_FALSE(w.werr);
  EXPECT_EQ("Can't write outfile \"/dev/full\"\nprog: Can't write outfile \"/dev/full\": " +
                std::string(std::strerror(ENOSPC)) + "\n",
            text(e.get()));
}

TEST(Output, StandardOutputIsNamedInTheMessage) {
  File e = temp(), m = temp();
  Writer w;
  w.ofp = m.get();  // standing in for standard output, which is never closed
  EXPECT_TRUE(close_output(w, nullptr, e.get()));
  w.werr = true;
  EXPECT_FALSE(close_output(w, nullptr, e.get()));
  EXPECT_EQ("Can't write outfile \"<stdout>\"\n", text(e.get()));
  EXPECT_EQ(m.get(), w.ofp);
}

TEST(Output, OutputThatIsAnInput) {
  const TempDir t;
  const std::string& d = t.path;
  const std::string a = d + "/a", b = d + "/b", link = d + "/alias";
  write_file(a, "A");
  write_file(b, "B");
  ASSERT_EQ(0, ::link(a.c_str(), link.c_str()));
  struct {
    std::string path;
    std::vector<std::string> inputs;
    bool is;
  } const cases[] = {
      {a, {a}, true},
      {link, {b, a}, true},  // the same inode by another name
      {a, {b}, false},
      {d + "/none", {d + "/none"}, false},  // nothing to empty
      {d, {d}, false},                      // a directory is no regular file
      {"/dev/null", {"/dev/null"}, false},  // nor is a device
      {a, {"-"}, true},                     // "-": the file behind standard input
      {b, {"-"}, false},
  };
  StdinFrom in(a);
  for (const auto& c : cases) {
    std::vector<const char*> inputs;
    for (const auto& s : c.inputs) inputs.push_back(s.c_str());
    EXPECT_EQ(c.is, is_input(c.path.c_str(), inputs)) << c.path;
  }

  // Refused before it is opened: the input keeps its bytes.
  File e = temp();
  Writer w;
  const std::vector<const char*> inputs{"x", a.c_str()};
  EXPECT_FALSE(open_output(w, link.c_str(), inputs, e.get()));
  EXPECT_FALSE(open_output(w, (d + "/no/dir").c_str(), inputs, e.get()));
  EXPECT_EQ("Can't open outfile \"" + link + "\": it is also an input\nCan't open outfile \"" + d + "/no/dir\"\n",
            text(e.get()));
  EXPECT_EQ(stdout, w.ofp);
  EXPECT_EQ(1u, fs::file_size(a));
}

TEST(Input, BlocksThenTheEnd) {
  const TempDir t;
  const std::string& d = t.path;
  std::string bytes(in_block + 100, 'x');
  bytes.back() = 'y';
  write_file(d + "/f", bytes);
  std::FILE* f = std::fopen((d + "/f").c_str(), "rb");
  Input in;
  set_input(in, f);
  std::string got;
  for (int c; (c = getbyte(in)) >= 0;) {
    got.push_back(static_cast<char>(c));
    if (got.size() == in_block) {
      EXPECT_FALSE(in.ended);  // a whole block: there may be more
    }
  }
  EXPECT_EQ(bytes, got);
  EXPECT_TRUE(in.ended);
  EXPECT_FALSE(in.rderr);
  EXPECT_EQ(-1, getbyte(in));
  std::fclose(f);

  // A directory opens but does not read.
  f = std::fopen(d.c_str(), "rb");
  ASSERT_NE(nullptr, f);
  set_input(in, f);
  EXPECT_EQ(-1, getbyte(in));
  EXPECT_TRUE(in.rderr);
  std::fclose(f);

  set_input(in, std::string_view("ab"));
  EXPECT_FALSE(in.rderr);
  EXPECT_EQ('a', getbyte(in));
  EXPECT_EQ('b', getbyte(in));
  EXPECT_EQ(-1, getbyte(in));
  EXPECT_TRUE(in.ended);
}

TEST(Input, StandardInputGoesOnWhereAnInputOfItEnded) {
  const TempDir t;
  const std::string& d = t.path;
  write_file(d + "/in", "AB.CD.E");
  auto to_dot = [](Input& in) {
    std::string s;
    for (int c; (c = getbyte(in)) >= 0;) {
      if (c == '.') {
        end_input(in);
        EXPECT_EQ(-1, getbyte(in));
        break;
      }
      s.push_back(static_cast<char>(c));
    }
    return s;
  };
  StdinFrom redirect(d + "/in");
  Input in;
  set_input(in, stdin);
  EXPECT_EQ("AB", to_dot(in));
  EXPECT_EQ("CD.E", in.rest);
  // Another stream between: its rest is not kept.
  set_input(in, std::string_view("x.y"));
  EXPECT_EQ("x", to_dot(in));
  EXPECT_EQ("CD.E", in.rest);
  set_input(in, stdin);
  EXPECT_EQ("CD", to_dot(in));
  set_input(in, stdin);
  EXPECT_EQ("E", to_dot(in));
  EXPECT_TRUE(in.rest.empty());
  set_input(in, stdin);
  EXPECT_EQ("", to_dot(in));
}

TEST(Input, EachInputInOrder) {
  const TempDir t;
  const std::string& d = t.path;
  write_file(d + "/a", "A");
  fs::create_directory(d + "/dir");
  const std::string a = d + "/a", dir = d + "/dir", none = d + "/none";
  const std::vector<const char*> inputs{a.c_str(), none.c_str(), "-", dir.c_str(), a.c_str()};
  File e = temp();
  int status = ok;
  std::string seen;
  Input in;
  each_input(inputs, e.get(), status, [&](std::FILE* f, const char* label) {
    seen += std::string(label) + ":";
    if (f == stdin) return false;  // not read here
    set_input(in, f);
    while (getbyte(in) >= 0) seen += "read";
    std::fprintf(e.get(), "%s taken\n", label);
    seen += " ";
    return in.rderr;
  });
  EXPECT_EQ(a + ":read " + "<stdin>:" + dir + ": " + a + ":read ", seen);
  EXPECT_EQ(a + " taken\nNot found \"" + none + "\"\n" + dir + " taken\nCan't read \"" + dir + "\"\n" + a +
                " taken\n",
            text(e.get()));
  EXPECT_EQ(notfound, status);

  // With a program's name, the system's reasons.
  File named = temp();
  each_input(
      {none.c_str(), dir.c_str()}, named.get(), status,
      [&](std::FILE* f, const char*) {
        set_input(in, f);
        while (getbyte(in) >= 0) {
        }
        return in.rderr;
      },
      "prog");
  EXPECT_EQ("prog: Can't open \"" + none + "\": " + std::strerror(ENOENT) + "\nprog: Can't read \"" + dir +
                "\": " + std::strerror(EISDIR) + "\n",
            text(named.get()));
}

TEST(Utf8, InputConvertedAsItIsRead) {
  File e = temp();
  Input in;
  ASSERT_TRUE(open_from_utf8(in, e.get()));
  struct {
    std::string_view utf8;
    std::string_view sjis;
    std::string_view messages;  // the input is labelled "t"
  } const cases[] = {
      {"a\xe3\x81\x82\xef\xbd\xb1", "a\x82\xa0\xb1", ""},        // ASCII, kanji, half-width katakana
      {"\xef\xbc\x8d\xe3\x80\x9c\xef\xbd\x9e", "\x81\x7c\x81\x60\x81\x60", ""},  // U+FF0D, U+301C, U+FF5E
      {"\xc2\xa5\xe2\x80\xbe\\~", "\\~\\~", ""},                   // yen and overline as CP932 has them
      {"x\n\xf0\x9f\x98\x80y", "x\ny", "t(2): No Shift-JIS code for U+1F600\n"},
      {"\xc2\xa0", "", "t(1): No Shift-JIS code for U+00A0\n"},
      {"\xc0\x80" "a", "a", "t(1): Malformed UTF-8\n"},               // overlong
      {"\xed\xa0\x80" "a", "a", "t(1): Malformed UTF-8\n"},           // surrogate
      // Continuation bytes without a lead go together: Shift-JIS "あい" and "あaい"
      {"\x82\xa0\x82\xa2", "", "t(1): Malformed UTF-8\n"},
      {"\x82\xa0" "a\x82\xa2", "a", "t(1): Malformed UTF-8\nt(1): Malformed UTF-8\n"},
      {"\xe3\x81" "a", "a", "t(1): Malformed UTF-8\n"},               // cut by another character
      {"a\n\n\xe3\x81", "a\n\n", "t(3): Malformed UTF-8\n"},      // cut by the end
      // A byte-order mark is passed over at the start only; a part of one is malformed.
      {"\xef\xbb\xbf" "a", "a", ""},
      {"\xef\xbb\xbf", "", ""},
      {"\xef\xbb\xbf\xef\xbb\xbf", "", "t(1): No Shift-JIS code for U+FEFF\n"},
      {"a\xef\xbb\xbf", "a", "t(1): No Shift-JIS code for U+FEFF\n"},
      {"\xef\xbb", "", "t(1): Malformed UTF-8\n"},
  };
  for (const auto& c : cases) {
    in.from_utf8.label = "t";
    set_input(in, c.utf8);
    std::string got;
    for (int b; (b = getbyte(in)) >= 0;) got.push_back(static_cast<char>(b));
    EXPECT_EQ(c.sjis, got) << c.utf8;
    EXPECT_EQ(c.messages, text(e.get())) << c.utf8;
    EXPECT_EQ(!c.messages.empty(), in.from_utf8.left_out) << c.utf8;
    EXPECT_TRUE(in.ended);
    e = temp();
    in.from_utf8.efp = e.get();
  }
  close_from_utf8(in);
}

TEST(Utf8, ManyLeftOutOfOneInput) {
  // Refused characters between kanji, whose bytes the short windows after each refusal cut:
  // the kanji all come through, and after 100 messages one says how many there were.
  std::string utf8, want;
  for (int i = 0; i < 150; ++i) {
    utf8 += "\xf0\x9f\x98\x80" + std::string(static_cast<std::size_t>(i % 40), 'x') + "\xe6\x97\xa5\xe6\x9c\xac";
    want += std::string(static_cast<std::size_t>(i % 40), 'x') + "\x93\xfa\x96\x7b";
  }
  utf8 += "\xff";
  File e = temp();
  Input in;
  ASSERT_TRUE(open_from_utf8(in, e.get()));
  in.from_utf8.label = "t";
  set_input(in, utf8);
  std::string got;
  for (int b; (b = getbyte(in)) >= 0;) got.push_back(static_cast<char>(b));
  end_from_utf8(in.from_utf8);
  EXPECT_EQ(want, got);
  std::string said;
  for (int i = 0; i < 100; ++i) said += "t(1): No Shift-JIS code for U+1F600\n";
  EXPECT_EQ(said + "t: 151 characters left out in all\n", text(e.get()));
  // The count is the input's own.
  e = temp();
  in.from_utf8.efp = e.get();
  set_input(in, std::string_view("\xf0\x9f\x98\x80"));
  while (getbyte(in) >= 0) {
  }
  end_from_utf8(in.from_utf8);
  EXPECT_EQ("t(1): No Shift-JIS code for U+1F600\n", text(e.get()));
  close_from_utf8(in);
}

TEST(Utf8, InputCharacterCutByTheBlock) {
  const TempDir t;
  // A byte-order mark, a kanji across the end of the first block, a character without code
  // on line 3 of the second, malformed bytes at the very end.
  std::string utf8 = "\xef\xbb\xbf" + std::string(in_block - 4, 'x');
  utf8[10] = '\n';
  utf8 += "\xe6\xbc\xa2\n\xf0\x9f\x98\x80\n\xe3\x81";
  write_file(t.path + "/f", utf8);
  std::string want(in_block - 4, 'x');
  want[7] = '\n';
  want += "\x8a\xbf\n\n";
  File e = temp();
  Input in;
  ASSERT_TRUE(open_from_utf8(in, e.get()));
  std::FILE* f = std::fopen((t.path + "/f").c_str(), "rb");
  set_input(in, f);
  in.from_utf8.label = "f";
  std::string got;
  for (int b; (b = getbyte(in)) >= 0;) got.push_back(static_cast<char>(b));
  std::fclose(f);
  EXPECT_EQ(want, got);
  EXPECT_EQ("f(3): No Shift-JIS code for U+1F600\nf(4): Malformed UTF-8\n", text(e.get()));
  EXPECT_FALSE(in.rderr);
  // The next input starts afresh, its own mark passed over too.
  set_input(in, std::string_view("\xef\xbb\xbf\xe3\x81\x82"));
  EXPECT_EQ(0x82, getbyte(in));
  EXPECT_EQ(0xa0, getbyte(in));
  EXPECT_FALSE(in.from_utf8.left_out);
  close_from_utf8(in);
  // Without the conversion the bytes are as they are.
  set_input(in, std::string_view("\xe3"));
  EXPECT_EQ(0xe3, getbyte(in));
}

TEST(Utf8, CodePointOfAConvertedCharacter) {
  Input in;
  EXPECT_EQ(-1, code_point(in.from_utf8, "A"));  // no conversion
  ASSERT_TRUE(open_from_utf8(in, stderr));
  struct {
    std::string_view sjis;
    std::int32_t code;
  } const cases[] = {
      {"\xfb\xfc", 0x9AD9}, {"\xfa\xb1", 0xFA11}, {"\xf0\x40", 0xE000}, {"\x82\xa0", 0x3042}, {"A", 0x41},
      {"\xfc\x4c", -1},  // no character of CP932
      {"\x82\xa0\x82\xa0", -1}, {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.code, code_point(in.from_utf8, c.sjis)) << c.sjis;
  close_from_utf8(in);
}

TEST(Utf8, NameThatPlasmReadsBack) {
  struct {
    std::string_view name, shown;
  } const cases[] = {
      {"page.npb", "page.npb"},
      {"\xe3\x83\x9a\xe9\xab\x99.npb", "\xe3\x83\x9a\xe9\xab\x99.npb"},  // in CP932, the vendor area too
      {"a\xff\x83y", "a\\xff\\x83y"},                                      // no UTF-8
      {"\xe3\x83" ".", "\\xe3\\x83."},                                     // cut short
      {"\xef\xbf\xbd\xf0\x9f\x98\x80", "\\xef\\xbf\\xbd\\xf0\\x9f\\x98\\x80"},  // no CP932 code
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, utf8_name(c.name)) << c.name;
}

TEST(Utf8, OutputConvertedAfterItIsFormatted) {
  File m = temp();
  Writer w;
  w.ofp = m.get();
  ASSERT_TRUE(open_to_utf8(w));
  // A character cut between two writes, a byte that is no CP932 character, a name as it is.
  write_out(w, "TYPE \"\x82", 7);
  EXPECT_EQ("TYPE \"", text(m.get()));
  write_out(w, "\xa0\xb1\xa0\\~\n", 6);
  write_as_is(w, "\xe3\x81\x82");
  write_out(w, "\x81", 1);
  close_to_utf8(w);
  EXPECT_EQ("TYPE \"\xe3\x81\x82\xef\xbd\xb1\xa0\\~\n\xe3\x81\x82\x81", text(m.get()));
  write_out(w, "\x82\xa0", 2);
  EXPECT_EQ("TYPE \"\xe3\x81\x82\xef\xbd\xb1\xa0\\~\n\xe3\x81\x82\x81\x82\xa0", text(m.get()));
}

TEST(Utf8, WhatComesBackThroughUnicode) {
  Cp932Check c;
  ASSERT_TRUE(open_check(c));
  struct {
    std::string_view sjis;
    bool back;
  } const cases[] = {
      {"A", true},          {"\\", true},         {"\x82\xa0", true},  {"\xb1", true},
      {"\x81\x7c", true},   {"\xf0\x40", true},    // a user-defined character, through the private area
      {"\x87\x9a", false},  // the same character as 0x81e6, which is what comes back
      {"\x85\x40", false},  // a row that CP932 leaves empty
      {"\xa0", false},       {"\xfd", false},       {"\xe0", false},  // a lead byte alone
      {"AB", false},        {"", false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].back, round_trips(c, cases[i].sjis)) << i;
  close_check(c);
}

}  // namespace
}  // namespace cli
