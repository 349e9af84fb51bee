// Every real page renders in memory, read to its end, within the bounds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "plrender/render.h"
#include "plrender/test_fonts.h"

namespace plrender {
namespace {

// The corpus, and the archive of an online service.
TEST(Corpus, EveryPageRenders) {
  int pages = 0;
  Render r;
  r.fonts = test_fonts;
  for (const std::filesystem::path dir : {NAPLPS_CORPUS, NAPLPS_ARCHIVES}) {
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      SCOPED_TRACE(e.path().filename().string());
      std::ifstream f(e.path(), std::ios::binary);
      const std::vector<std::uint8_t> page{std::istreambuf_iterator<char>(f), {}};
      render(r, page);
      EXPECT_EQ(running, r.stop);
      // None comes near the budget: the costliest takes a fifteenth of it here, a ninth at 1280.
      EXPECT_LT(r.d.cost, r.opt.max_cost / 8);
      EXPECT_FALSE(r.too_deep);
      EXPECT_GE(r.rd.taken, page.size());
      ++pages;
    }
  }
  if (pages == 0) GTEST_SKIP() << "no pages at " << NAPLPS_CORPUS << " or " << NAPLPS_ARCHIVES;
}

}  // namespace
}  // namespace plrender
