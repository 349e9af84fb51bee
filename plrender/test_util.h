// Helpers of the renderer's tests: pages assembled from source with the assembler.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plasm/plasm.h"

namespace plrender {

/// The bytes plasm writes for src, 8-bit by default; a source error fails the test.
inline std::vector<std::uint8_t> assemble(std::string_view src, bool eight = true) {
  plasm::Plasm p;
  p.env8bit = eight;
  const std::string bytes = plasm::assemble(p, src);
  EXPECT_EQ(0, p.err) << src;
  return {bytes.begin(), bytes.end()};
}

}  // namespace plrender
