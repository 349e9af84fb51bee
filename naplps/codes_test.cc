/*
 * Pins the name tables and set predicates to literal codes and spellings, so a table edit that
 * moves, repeats or drops a name fails here.
 */
#include "naplps/codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace naplps {
namespace {

TEST(Codes, NamesAtTheirCodes) {
  // The last rows matter most: a name dropped from a table shifts the later ones down and leaves
  // an empty view at 0x1F or 0x3F.
  struct {
    std::string_view name, expected;
  } const cases[] = {
      {c0names[0x00], "NUL"},   {c0names[0x0C], "CS"},        {c0names[0x0E], "SO"},
      {c0names[0x0F], "SI"},    {c0names[0x19], "* SS2"},     {c0names[0x1A], "SDC"},
      {c0names[0x1B], "ESC"},   {c0names[0x1D], "* SS3"},     {c0names[0x1F], "NSR"},
      {c1names[0x00], "DEFMACRO"}, {c1names[0x06], "REPEAT"},  {c1names[0x1F], "UNPROTECT"},
      {c1names[0x20], "RESET"}, {c1names[0x3F], "BLINK"},     {pdinames[0], "RESET"},
      {pdinames[0x1F], "BLINK"}, {pdinames[0x23 - 0x20], "TEXTURE"},
      {c1names[0x46 - 0x40], "REPEAT"},  // 7-bit form ESC 0x46 finds the row of 0x86
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, c.name);
}

TEST(Codes, KeywordNamesAreDistinct) {
  std::set<std::string_view> seen;
  int keywords = 0;
  auto add = [&](std::string_view n) {
    if (n.starts_with("* ")) return;  // comments, not keywords
    ++keywords;
    EXPECT_TRUE(seen.insert(n).second) << n;
  };
  for (auto n : c0names) add(n);
  for (auto n : c1names) add(n);
  for (int s : {set_macro, set_drcs, set_supplement, set_mosaic}) add(set_name(s));
  // C0 gives 32 rows less the two "* " ones; a duplicate still counts, since the increment
  // precedes the insert.
  EXPECT_EQ(30 + 64 + 4, keywords);
}

TEST(Codes, TextSets) {
  for (int s : {0x42, 0x47, 0x49, 0x2440, 0x2442}) EXPECT_TRUE(is_text_set(s)) << s;
  // 0x2441 lies between the two kanji identifiers, so a range test in is_text_set would fail here.
  for (int s : {0x57, 0x7A, 0x7B, 0x7C, 0x7D, 0x43, 0x2441}) EXPECT_FALSE(is_text_set(s)) << s;
  EXPECT_EQ(nullptr, set_name(0x57));
  EXPECT_STREQ("MOSAIC", set_name(0x7D));
}

}  // namespace
}  // namespace naplps
