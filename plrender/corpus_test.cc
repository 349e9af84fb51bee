// Every page of the shared corpus renders in memory, read to its end, within the bounds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "plrender/render.h"
#include "plrender/test_fonts.h"

namespace plrender {
namespace {

TEST(Corpus, EveryPageRenders) {
  const std::filesystem::path dir = NAPLPS_CORPUS;
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  int pages = 0;
  Render r;
  r.fonts = test_fonts;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(e.path().filename().string());
    std::ifstream f(e.path(), std::ios::binary);
    const std::vector<std::uint8_t> page{std::istreambuf_iterator<char>(f), {}};
    render(r, page);
    EXPECT_EQ(running, r.stop);
    EXPECT_GE(r.rd.taken, page.size());
    ++pages;
  }
  EXPECT_GT(pages, 0);
}

}  // namespace
}  // namespace plrender
