#include "cli/cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace cli {
namespace {

namespace fs = std::filesystem;

/// Collects what is written to a stream, for the messages.
struct Messages {
  char* buf = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&buf, &size);
  Messages() = default;
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;
  ~Messages() {
    std::fclose(f);
    std::free(buf);
  }
  std::string str() {
    std::fflush(f);
    return {buf, size};
  }
};

/// A fresh directory for the files of one test, removed after it.
struct TempDir {
  std::string path = (fs::temp_directory_path() / "cli_test.XXXXXX").string();
  TempDir() {
    if (mkdtemp(path.data()) == nullptr) ADD_FAILURE() << "mkdtemp";
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() { fs::remove_all(path); }
};

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

/// Standard input read from a file for as long as it lives.
struct StdinFrom {
  int saved = dup(0);
  explicit StdinFrom(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    dup2(fd, 0);
    close(fd);
    std::clearerr(stdin);
  }
  StdinFrom(const StdinFrom&) = delete;
  StdinFrom& operator=(const StdinFrom&) = delete;
  ~StdinFrom() {
    dup2(saved, 0);
    close(saved);
    std::clearerr(stdin);
  }
};

TEST(Options, LettersAndInputs) {
  EXPECT_EQ('A', upper('a'));
  EXPECT_EQ('Z', upper('z'));
  EXPECT_EQ('S', upper('S'));
  EXPECT_EQ('{', upper('{'));
  EXPECT_EQ('?', upper('?'));
  EXPECT_EQ(-31, upper(-31));  // a byte above 0x7F as a signed char
  for (const char* a : {"page.src", "-", "", "x-"}) EXPECT_TRUE(names_input(a)) << a;
  for (const char* a : {"-s", "--", "-fs512"}) EXPECT_FALSE(names_input(a)) << a;
}

TEST(Options, OptionValue) {
  struct {
    std::vector<const char*> args;  // from the option on
    const char* value;              // nullptr: none
    int next;                       // index of the last argument taken
  } const cases[] = {
      {{"-ofile", "x"}, "file", 0},
      {{"-O-"}, "-", 0},
      {{"-o", "x"}, "x", 1},
      {{"-o", "-v", "y"}, "-v", 1},  // the next argument as it stands
      {{"-o", "-"}, "-", 1},
      {{"-o"}, nullptr, 0},  // the last argument: no value
      {{"-output"}, "utput", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<char*> argv{const_cast<char*>("prog")};
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    int i = 1;
    const char* v = option_value(static_cast<int>(argv.size()), argv.data(), i);
    if (c.value == nullptr)
      EXPECT_EQ(nullptr, v);
    else
      EXPECT_STREQ(c.value, v);
    EXPECT_EQ(c.next + 1, i);
  }
}

TEST(Options, UnknownOption) {
  struct {
    const char* arg;
    std::string message;
  } const cases[] = {
      {"-x", "unknown option 'x'\n"},
      {"-Xyz", "unknown option 'X'\n"},
      {"--", "unknown option '-'\n"},
      {"-fz512", "unknown option 'fz'\n"},
      {"-FX", "unknown option 'fX'\n"},
      {"-f", std::string("unknown option 'f\0'\n", 20)},  // the NUL that ends "-f"
  };
  for (const auto& c : cases) {
    Messages e;
    unknown_option(e.f, c.arg);
    EXPECT_EQ(c.message, e.str()) << c.arg;
  }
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
    Messages e;
    EXPECT_EQ(c.ok, numchk(e.f, c.v, "-fs option")) << c.v;
    EXPECT_EQ(c.ok ? "" : "-fs option number error [" + std::to_string(c.v) + "]\n", e.str());
  }
}

TEST(Factors, FactorOption) {
  struct {
    const char* arg;
    int status;
    std::array<int, 3> factors;  // scale, cscale, ascale afterwards
    std::string message;
  } const cases[] = {
      {"-fs512", ok, {512, 8, 16}, ""},
      {"-FC16", ok, {256, 16, 16}, ""},
      {"-fA8192", ok, {256, 8, 8192}, ""},
      {"-fs 8", ok, {8, 8, 16}, ""},
      {"-fs3", bad, {3, 8, 16}, "-fs option number error [3]\n"},
      {"-fs", bad, {0, 8, 16}, "-fs option number error [0]\n"},  // the number must be attached
      {"-fa-16", bad, {256, 8, -16}, "-fa option number error [-16]\n"},
      {"-fc99999999999", bad, {256, 2147483647, 16}, "-fc option number error [2147483647]\n"},
      {"-fx4", badopt, {256, 8, 16}, ""},
      {"-f", badopt, {256, 8, 16}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    std::array<int, 3> f{256, 8, 16};
    Messages e;
    EXPECT_EQ(c.status, factor_option(c.arg, f[0], f[1], f[2], e.f));
    EXPECT_EQ(c.factors, f);
    EXPECT_EQ(c.message, e.str());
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
  Messages m;
  Writer w;
  w.ofp = m.f;
  std::array<char, 4> buf{};
  std::size_t len = 0;
  put_long(w, buf.data(), len, buf.size(), "0123456789");
  EXPECT_EQ("01234567", m.str());
  flush(w, buf.data(), len);
  EXPECT_EQ("0123456789", m.str());
}

TEST(Output, WriteErrorIsReportedAtTheEnd) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Messages e;
  Writer w;
  ASSERT_TRUE(open_output(w, "/dev/full", {}, e.f));
  EXPECT_GE(w.ofd, 0);
  std::array<char, 4> buf{};
  std::size_t len = 0;
  put_long(w, buf.data(), len, buf.size(), "0123456789");
  EXPECT_TRUE(w.werr);
  flush(w, buf.data(), len);
  EXPECT_EQ("", e.str());
  EXPECT_FALSE(close_output(w, "/dev/full", e.f));
  EXPECT_EQ("Can't write outfile \"/dev/full\"\n", e.str());
  EXPECT_EQ(stdout, w.ofp);
  EXPECT_EQ(-1, w.ofd);
}

TEST(Output, StandardOutputIsNamedInTheMessage) {
  Messages e, m;
  Writer w;
  w.ofp = m.f;  // standing in for standard output, which is never closed
  EXPECT_TRUE(close_output(w, nullptr, e.f));
  w.werr = true;
  EXPECT_FALSE(close_output(w, nullptr, e.f));
  EXPECT_EQ("Can't write outfile \"<stdout>\"\n", e.str());
  EXPECT_EQ(m.f, w.ofp);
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
  Messages e;
  Writer w;
  const std::vector<const char*> inputs{"x", a.c_str()};
  EXPECT_FALSE(open_output(w, link.c_str(), inputs, e.f));
  EXPECT_FALSE(open_output(w, (d + "/no/dir").c_str(), inputs, e.f));
  EXPECT_EQ("Can't open outfile \"" + link + "\": it is also an input\nCan't open outfile \"" + d + "/no/dir\"\n",
            e.str());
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
  Messages e;
  int status = ok;
  std::string seen;
  Input in;
  each_input(inputs, e.f, status, [&](std::FILE* f, const char* label) {
    seen += std::string(label) + ":";
    if (f == stdin) return false;  // not read here
    set_input(in, f);
    while (getbyte(in) >= 0) seen += "read";
    std::fprintf(e.f, "%s taken\n", label);
    seen += " ";
    return in.rderr;
  });
  EXPECT_EQ(a + ":read " + "<stdin>:" + dir + ": " + a + ":read ", seen);
  EXPECT_EQ(a + " taken\nNot found \"" + none + "\"\n" + dir + " taken\nCan't read \"" + dir + "\"\n" + a +
                " taken\n",
            e.str());
  EXPECT_EQ(notfound, status);
}

}  // namespace
}  // namespace cli
