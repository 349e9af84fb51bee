// Microbenchmarks of the in-memory cores: the lexer, conv, the decode loop and ptoa, on about
// a megabyte of real pages (the corpus, or the example pages when it is absent).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "naplps/kanji.h"
#include "naplps/operand.h"
#include "plasm/plasm.h"
#include "unplasm/unplasm.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t target = std::size_t{1} << 20;

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// The sample pages, repeated to about a megabyte.
std::string make_stream() {
  std::string pages;
  if (fs::is_directory(NAPLPS_CORPUS)) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(NAPLPS_CORPUS))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) pages += slurp(f);
  }
  if (pages.empty()) {
    for (const char* name : {"control.src", "drawing.src", "text.src"}) {
      plasm::Plasm p;
      pages += plasm::assemble(p, slurp(fs::path(NAPLPS_EXAMPLES) / name));
    }
  }
  std::string s;
  while (s.size() < target) s += pages;
  return s;
}

const std::string& stream() {
  static const std::string s = make_stream();
  return s;
}

std::string listing(const std::string& bytes, bool binmode) {
  unplasm::Unplasm u;
  u.binmode = binmode;
  return unplasm::disassemble(u, bytes);
}

// The stream's listing: the assembler's source. -b, as the pages hold SDC.
const std::string& source() {
  static const std::string s = listing(stream(), true);
  return s;
}

// TYPE lines of level-1 kanji and ASCII in Shift-JIS, as bench/run.py makes them. NSR first,
// so that the stream reads back as text.
const std::string& kanji_source() {
  static const std::string s = [] {
    std::string out = "NSR\n";
    std::uint32_t x = 1;
    auto rnd = [&x](std::uint32_t n) {
      x = x * 1664525u + 1013904223u;
      return (x >> 8) % n;
    };
    while (out.size() < target) {
      out += "TYPE \"";
      for (int i = 0; i < 30; ++i) {
        if (rnd(5) == 0) {
          out += "abc ";
          continue;
        }
        unsigned row = 0x30 + rnd(0x20), cell = 0x21 + rnd(0x5E);
        if (row == 0x4F && cell > 0x53) cell = 0x21;
        unsigned sj = naplps::jistoms(row << 8 | cell);
        out += static_cast<char>(sj >> 8);
        out += static_cast<char>(sj & 0xFF);
      }
      out += '\n';
    }
    return out;
  }();
  return s;
}

const std::string& kanji_stream() {
  static const std::string s = [] {
    plasm::Plasm p;
    return plasm::assemble(p, kanji_source());
  }();
  return s;
}

void bytes(benchmark::State& st, std::size_t n) {
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * n));
}

// getsym alone over the whole source.
void BM_getsym(benchmark::State& st) {
  std::string src = source();
  for (auto _ : st) {
    plasm::Plasm p;
    std::FILE* f = fmemopen(src.data(), src.size(), "rb");
    p.ifp = f;
    long n = 0;
    while (plasm::getsym(p) != plasm::sym_end) ++n;
    benchmark::DoNotOptimize(n);
    std::fclose(f);
  }
  bytes(st, src.size());
}
BENCHMARK(BM_getsym);

// conv: the source back to its bytes, in memory.
void assemble(benchmark::State& st, const std::string& src) {
  for (auto _ : st) {
    plasm::Plasm p;
    benchmark::DoNotOptimize(plasm::assemble(p, src));
  }
  bytes(st, src.size());
}
void BM_conv(benchmark::State& st) { assemble(st, source()); }
void BM_conv_kanji(benchmark::State& st) { assemble(st, kanji_source()); }
BENCHMARK(BM_conv);
BENCHMARK(BM_conv_kanji);

// The decode loop with the formatter, writing to /dev/null.
void decode(benchmark::State& st, const std::string& in, bool binmode) {
  std::FILE* null = std::fopen("/dev/null", "wb");
  for (auto _ : st) {
    unplasm::Unplasm u;
    u.binmode = binmode;
    u.ofp = null;
    unplasm::setinput(u, in);
    unplasm::file(u);
    benchmark::DoNotOptimize(u.col);
  }
  std::fclose(null);
  bytes(st, in.size());
}
void BM_decode(benchmark::State& st) { decode(st, stream(), true); }
void BM_decode_kanji(benchmark::State& st) { decode(st, kanji_stream(), false); }
BENCHMARK(BM_decode);
BENCHMARK(BM_decode_kanji);

// ptoa over coordinates of all magnitudes at the default scale, with fractions.
void BM_ptoa(benchmark::State& st) {
  std::vector<std::int32_t> v(1 << 16);  // more than a branch predictor learns
  std::uint32_t x = 7;
  for (auto& e : v) {
    x = x * 1664525u + 1013904223u;
    e = static_cast<std::int32_t>(x >> 18) - 8192;  // 14-bit two's complement range
  }
  char buf[naplps::ptoa_size];
  for (auto _ : st) {
    for (std::int32_t e : v) benchmark::DoNotOptimize(naplps::ptoa(buf, e, 256));
  }
  st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * v.size()));
}
BENCHMARK(BM_ptoa);

}  // namespace

BENCHMARK_MAIN();
