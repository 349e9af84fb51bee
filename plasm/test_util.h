// Helpers of the in-memory tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "plasm/plasm.h"
#include "tests/testkit.h"

namespace plasm::test {

using testkit::hex;

/// Collects what is written to a stream, as open_memstream does, for tests to read back.
struct Capture {
  char* buf = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&buf, &size);
  Capture() = default;
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  ~Capture() {
    std::fclose(f);
    std::free(buf);
  }
  std::string str() {
    std::fflush(f);
    return std::string(buf, size);
  }
};

/// A fresh state whose input is the given text.
struct Reader {
  std::string text;
  char none = 0;  // data of an empty text
  std::FILE* f = fmemopen(text.empty() ? &none : text.data(), text.size(), "r");
  Plasm p;
  explicit Reader(std::string_view s) : text(s) { p.ifp = f; }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() { std::fclose(f); }
};

/// Options of a run, as the command line would set them.
struct Opts {
  bool bit7 = false;  // -7
  bool w = false;     // -w
  bool k = false;     // -k
  int scale = 256;    // -fs
};

/// The bytes, in hex, that a source assembles to from a fresh state.
inline std::string hexof(std::string_view src, Opts o = {}) {
  Plasm p;
  p.env8bit = !o.bit7;
  p.wflag = o.w;
  p.nonstd = o.k;
  p.scale = o.scale;
  return hex(assemble(p, src));
}

/// Runs f(p) with p's output going to a sink; returns what was written.
template <class F>
std::string written(Plasm& p, F f) {
  Capture s;
  std::FILE* old = p.ofp;
  p.ofp = s.f;
  f(p);
  _nflush(p);
  p.ofp = old;
  return s.str();
}

}  // namespace plasm::test
