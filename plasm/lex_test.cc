#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plasm/plasm.h"
#include "plasm/test_util.h"

namespace plasm {
namespace {

using test::Reader;

// Every token up to the end as kind:text, blank-separated: k keyword, n number, s string.
std::string tokens(std::string_view src) {
  Reader r(src);
  std::string out;
  for (int k; (k = getsym(r.p)) != sym_end;) {
    if (!out.empty()) out += ' ';
    out += k == sym_key ? "k:" : k == sym_num ? "n:" : k == sym_str ? "s:" : "?:";
    out += r.p.buff;
  }
  EXPECT_EQ(0, r.p.bc) << "push-back left after the end";
  return out;
}

TEST(Getsym, Tokens) {
  struct {
    std::string_view src;
    std::string_view toks;
  } const cases[] = {
      {"", ""},
      {"* only a comment", ""},
      {"LINEA (0,0) (128,128)\n", "k:LINEA n:0 n:0 n:128 n:128"},
      {"LINEA 0 0 128 128", "k:LINEA n:0 n:0 n:128 n:128"},
      {"-5 -.5 -0.25", "n:-5 n:-.5 n:-0.25"},
      {"- 5", "n:5"},                        // a lone minus separates
      {"-x", "k:x"},
      {"-", ""},
      {"--5", "n:-5"},
      {"1-2", "n:1 n:-2"},
      {"A-B", "k:A k:B"},
      {".5 . .x ..5", "n:.5 k:. k:.x k:..5"},
      {"5A 0x1B 12AB 1.5.3", "n:5A n:0x1B n:12AB n:1.5.3"},
      {"TYPE \"abc\"", "k:TYPE s:abc\""},  // no closing quote
      {"\"a*b \"c\nX", "s:a*b \"c k:X"},
      {"\"abc", "s:abc"},                   // string at the end without a line end
      {"\"\n", "s:"},
      {"LINEA*note\nX", "k:LINEA k:X"},     // a comment right after a word
      {"A\r\n\"x\r\n", "k:A s:x\r"},        // CR separates outside strings, stays inside
      {"A\x82" "B\xff" "C", "k:A k:B k:C"},  // high bytes separate outside strings
      {std::string_view("AB\0CD", 5), "k:AB k:CD"},
      {"linea,Linea;lineA", "k:linea k:Linea k:lineA"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.toks, tokens(c.src)) << '"' << c.src << '"';
}

TEST(Getsym, LineOfEachToken) {
  struct {
    std::string_view src;
    std::vector<int> lines;
  } const cases[] = {
      {"* comment\n\"string\nFOO", {2, 3}},
      {"A\nB\n\nC", {1, 2, 4}},
      {"A\n", {1}},
      {"\"s\nB", {1, 2}},  // the line end after a string is counted by the next call
      {"*\n*\n*\nX*c\nY", {4, 5}},
  };
  for (const auto& c : cases) {
    Reader r(c.src);
    std::vector<int> lines;
    while (getsym(r.p) != sym_end) lines.push_back(r.p.line);
    EXPECT_EQ(c.lines, lines) << c.src;
  }
}

TEST(Getsym, CommentAtEofWithoutNewlineEndsAtOnce) {
  Reader r("A\n* last");
  EXPECT_EQ(sym_key, getsym(r.p));
  EXPECT_EQ(sym_end, getsym(r.p));
  EXPECT_EQ(2, r.p.line);
}

TEST(Getsym, EndLeavesBuffAndNothingPushedBack) {
  Reader r("WORD");
  EXPECT_EQ(sym_key, getsym(r.p));
  EXPECT_EQ(-1, r.p.bc);  // the end that stopped the word
  EXPECT_EQ(sym_end, getsym(r.p));
  EXPECT_EQ("WORD", r.p.buff);
  EXPECT_EQ(0, r.p.bc);
  EXPECT_EQ(sym_end, getsym(r.p));
}

TEST(Getsym, NulInStringIsKeptInBuff) {
  Reader r(std::string_view("\"ab\0cd\n", 7));
  EXPECT_EQ(sym_str, getsym(r.p));
  EXPECT_EQ(std::string("ab\0cd", 5), r.p.buff);
}

TEST(Getsym, LongTokensAreKeptWhole) {
  for (std::size_t n : {255u, 256u, 100000u}) {
    std::string word(n, 'A');
    std::string str(n + 2, 'x');  // "xx...x and a line end
    str.front() = '"';
    str.back() = '\n';
    EXPECT_EQ(std::string("k:").append(word), tokens(word));
    EXPECT_EQ(std::string("s:").append(n, 'x'), tokens(str));
  }
}

TEST(Ngetc, PushBack) {
  Reader r("ab");
  unngetc(r.p, 'z');
  EXPECT_EQ('z', _ngetc(r.p));
  EXPECT_EQ('a', _ngetc(r.p));
  unngetc(r.p, 0);  // pushing back NUL leaves it empty
  EXPECT_EQ('b', _ngetc(r.p));
  EXPECT_EQ(-1, _ngetc(r.p));
  unngetc(r.p, -1);
  EXPECT_EQ(-1, _ngetc(r.p));
  EXPECT_EQ(0, r.p.bc);
  EXPECT_FALSE(r.p.rderr);
}

TEST(Ngetc, HighBytesAreUnsigned) {
  Reader r("\xff\x80");
  EXPECT_EQ(0xFF, _ngetc(r.p));
  EXPECT_EQ(0x80, _ngetc(r.p));
}

}  // namespace
}  // namespace plasm
