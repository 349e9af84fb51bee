#include <gtest/gtest.h>

#include "plasm/plasm.h"
#include "plasm/test_util.h"

namespace plasm {
namespace {

using test::Capture;

TEST(Chgext, DefaultOutputName) {
  struct {
    std::string_view name;
    std::string_view out;
  } const cases[] = {
      {"pic.txt", "pic.NPB"},
      {"pic", "pic.NPB"},
      {"a.b.c", "a.NPB"},
      {"dir.old/pic", "dir.old/pic.NPB"},
      {"dir/.x", "dir/.NPB"},
      {"-", "-.NPB"},
      {"", ".NPB"},
      {"a/b/c.d/e.f", "a/b/c.d/e.NPB"},
      {"dir/", "dir/.NPB"},
      // The second byte of a Shift-JIS character is never a separator; here 0x2F follows
      // the lead byte 0x81, so the whole name is one component.
      {"x.y\x81/z", "x.NPB"},
      {"x.y\x81", "x.NPB"},  // a lead byte at the very end
      {"d.e/\xe0\x2f.s", "d.e/\xe0\x2f.NPB"},
      {"d.e/\xa0/f", "d.e/\xa0/f.NPB"},  // 0xA0 is no lead byte
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, chgext(c.name, ".NPB")) << c.name;
  std::string longname(300, 'n');
  EXPECT_EQ(longname + ".NPB", chgext(longname + ".src", ".NPB"));
}

TEST(Usage, ShowsTheCurrentFactors) {
  Plasm p;
  p.scale = 512;
  Capture e;
  p.efp = e.f;
  usage(p);
  EXPECT_EQ(
      "NAPLPS converter V1.20 by Morvek\n"
      "Usage : plasm [option] infile\n"
      "[option]\n"
      "  -o<file>  Output to <file>\n"
      "  -a        Output to infile.NPB (def.)\n"
      "  -s        Output to stdout\n"
      "  -         Input stdin\n"
      "  -w        Skip WAIT\n"
      "  -7        generate 7-bits code (def. 8-bits)\n"
      "  -k        not convert non-standerd kanji code\n"
      "  -fs#      Scale factor def.[512]\n"
      "  -fc#      Color value factor def.[8]\n"
      "  -fa#      Color Addr. factor def.[16]\n"
      "  -h        Help (This messages)\n",
      e.str());
}

TEST(Assemble, RestoresStreamsAndKeepsState) {
  Plasm p;
  std::FILE* ifp = p.ifp;
  std::FILE* ofp = p.ofp;
  EXPECT_EQ("\x0e\x26\x0f", assemble(p, "POINTA"));
  EXPECT_EQ(ifp, p.ifp);
  EXPECT_EQ(ofp, p.ofp);
  EXPECT_EQ(3u, p.nout);
  EXPECT_EQ("\x0f", assemble(p, ""));
}

}  // namespace
}  // namespace plasm
