// An Unplasm whose output goes to memory, for the in-memory tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "unplasm/unplasm.h"

namespace unplasm {

struct MemOut {
  char* data = nullptr;
  std::size_t size = 0;
  Unplasm u;  // fresh state writing to memory
  MemOut() { u.ofp = open_memstream(&data, &size); }
  ~MemOut() {
    std::fclose(u.ofp);
    std::free(data);
  }
  MemOut(const MemOut&) = delete;
  MemOut& operator=(const MemOut&) = delete;
  /// Everything written so far.
  std::string text() {
    _nflush(u);
    std::fflush(u.ofp);
    return {data, size};
  }
};

}  // namespace unplasm
