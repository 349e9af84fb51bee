/*
 * Feeds the line formatter words, numbers and TYPE bytes, each case into a fresh MemOut, and
 * compares the collected text and, in places, the column left in u.col. A line stays open until a
 * wrap or brkln ends it, so texts read without brkln have no final newline.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include "unplasm/memout.h"

namespace unplasm {
namespace {

TEST(Putword, Wrapping) {
  // With 79 columns as the limit, 78 leaves no room for a comma and one letter (78 + 1 + 1 = 80).
  const std::string x78(78, 'x'), x79(79, 'x'), x80(80, 'x');
  struct {
    int col;  // column before the first word
    std::vector<std::string> words;
    std::string out;
    int endcol;
  } const cases[] = {
      {0, {"LINEA", "(0,0)", "(1,2)"}, "LINEA,(0,0),(1,2)", 17},
      {0, {"BEL"}, "BEL", 3},
      {75, {"abc"}, ",abc", 79},   // 75 + 3 + 1 = 79 still fits
      {76, {"abc"}, "\nabc", 3},   // continuation starts with the word, no comma
      {0, {x78, "a"}, x78 + "\na", 1},
      {0, {x79, "a"}, x79 + "\na", 1},  // too long for any line: alone, whole
      {0, {x80, "a"}, x80 + "\na", 1},
      {10, {x80}, "\n" + x80, 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    MemOut m;
    // Only the column is set, so the output starts with the separator that the first word gets.
    m.u.col = c.col;
    for (const auto& w : c.words) putword(m.u, w);
    EXPECT_EQ(c.out, m.text());
    EXPECT_EQ(c.endcol, m.u.col);
  }
}

TEST(Brkln, NeverWritesAnEmptyLine) {
  MemOut m;
  brkln(m.u);
  EXPECT_EQ("", m.text());
  putword(m.u, "CS");
  brkln(m.u);
  brkln(m.u);
  EXPECT_EQ("CS\n", m.text());
  EXPECT_EQ(0, m.u.col);
}

// Values below 256 come from puthex's table, 0x2442 from its digit loop; putdec negates as
// unsigned, so INT_MIN does not overflow.
TEST(Putnumber, Forms) {
  struct {
    void (*put)(Unplasm&, int);
    int n;
    std::string_view out;
  } const cases[] = {
      {puthex, 0, "0x0"},       {puthex, 27, "0x1b"},    {puthex, 0x2442, "0x2442"},
      {puthex, 0x7f, "0x7f"},   {putdec, 63, "63"},      {putdec, 0, "0"},
      {putdec, -16, "-16"},     {putdec, INT_MIN, "-2147483648"},
  };
  for (const auto& c : cases) {
    MemOut m;
    c.put(m.u, c.n);
    EXPECT_EQ(c.out, m.text());
  }
}

TEST(Puttype, LinesOf73Bytes) {
  struct {
    int n;                   // bytes of text
    // The opening word, space and quote take 6 columns, and 6 + 73 = 79.
    std::vector<int> lines;  // text bytes on each line
  } const cases[] = {
      {1, {1}}, {73, {73}}, {74, {73, 1}}, {100, {73, 27}}, {146, {73, 73}}, {147, {73, 73, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    MemOut m;
    for (int i = 0; i < c.n; ++i) puttype(m.u, 'a');
    brkln(m.u);
    std::string want;
    for (int k : c.lines) want += "TYPE \"" + std::string(static_cast<std::size_t>(k), 'a') + "\n";
    EXPECT_EQ(want, m.text());
  }
}

TEST(Puttype, WritesEveryByteUnchanged) {
  MemOut m;
  for (int b : {0x00, 0x22, 0x2C, 0x88, 0xFF}) puttype(m.u, b);
  // The explicit length, 6 + 5 = 11, keeps the NUL from ending the expected string.
  EXPECT_EQ(std::string("TYPE \"\0\",\x88\xff", 11), m.text());
  EXPECT_EQ(11, m.u.col);
}

}  // namespace
}  // namespace unplasm
