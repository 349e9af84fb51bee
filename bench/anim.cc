// The animation encoders on real pages as they arrive: each frame is the page cut after the
// bytes that 1200 bits a second bring in a tenth of a second, drawn at 640x480, so that each
// frame adds a little to the one before. Counters: frames encoded a second, seconds of play
// encoded a second of work, the file's size, frames quantised (GIF) and how far the GIF's
// frames are from the pictures (mean difference of a channel, levels of 255).
//   anim_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plrender/anim.h"
#include "plrender/gif_frames.h"
#include "plrender/glyph.h"
#include "plrender/render.h"

namespace {

namespace fs = std::filesystem;
using plrender::Motion;
using Frame = std::vector<std::uint32_t>;

// 1200 bits a second, ten bits a byte: bytes that arrive in a frame's tenth of a second.
constexpr std::size_t bytes_a_frame = 12;
// Long pages are cut at this many points at most, each frame then bringing more.
constexpr std::size_t max_frames = 300;

plrender::Fonts fonts;

// Bytes of the heap in use, those of blocks mapped by themselves included.
std::size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

struct Page {
  std::string name;
  std::vector<Frame> frames;  // the page drawn as it stood after each tenth of a second
};

std::vector<Page> pages;

std::vector<Frame> frames_of(const std::vector<std::uint8_t>& bytes) {
  plrender::Render r;
  r.fonts = &fonts;
  const std::size_t step = std::max(bytes_a_frame, (bytes.size() + max_frames - 1) / max_frames);
  std::vector<Frame> out;
  for (std::size_t cut = step;; cut += step) {
    const std::size_t n = std::min(cut, bytes.size());
    plrender::render(r, std::span<const std::uint8_t>(bytes.data(), n));
    out.push_back(r.pixels);
    if (n == bytes.size()) break;
  }
  return out;
}

void append(void* ctx, const unsigned char* data, std::size_t n) {
  static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(data), n);
}

// The frames at ten a second, then the last for a second more.
std::string encode(const Page& p, Motion m, int method, float effort, plrender::Animation& a) {
  std::string out;
  if (!plrender::begin(a, m, 640, 480, true)) return out;
  a.webp_method = method;
  a.webp_effort = effort;
  std::uint64_t t = 0;
  for (const Frame& f : p.frames) {
    plrender::add(a, f.data(), t);
    t += 100;
  }
  plrender::finish(a, t + 900, append, &out);
  return out;
}

// The mean difference of a channel between the GIF's frames, composed, and the distinct
// pictures they stand for; the worst frame's in worst.
double gif_difference(const std::string& gif, const Page& p, double& worst) {
  worst = 0;
  const plrender::GifFrames g = plrender::read_gif_frames(gif);
  if (!g.ok || g.w != 640 || g.h != 480) return -1;
  std::vector<const Frame*> distinct;
  for (const Frame& f : p.frames)
    if (distinct.empty() || *distinct.back() != f) distinct.push_back(&f);
  double sum = 0;
  std::size_t compared = 0;
  for (const plrender::GifFrame& f : g.frames) {
    if (compared == distinct.size()) break;
    const Frame& want = *distinct[compared++];
    double d = 0;
    for (std::size_t k = 0; k < want.size(); ++k)
      for (int sh = 0; sh < 24; sh += 8)
        d += std::abs(static_cast<int>((want[k] >> sh) & 255) - static_cast<int>((f.pixels[k] >> sh) & 255));
    d /= 3.0 * static_cast<double>(want.size());
    worst = std::max(worst, d);
    sum += d;
  }
  return compared > 0 ? sum / static_cast<double>(compared) : -1;
}

void encode_page(benchmark::State& state, const Page* p, Motion m, int method, float effort) {
  std::string out;
  plrender::Animation a;
  std::size_t heap = 0;
  for (auto _ : state) {
    out = encode(*p, m, method, effort, a);
    benchmark::DoNotOptimize(out.data());
  }
  // What the encoder holds at its peak, just before it assembles: encoded once more, measured.
  {
    plrender::Animation b;
    plrender::begin(b, m, 640, 480, true);
    b.webp_method = method;
    b.webp_effort = effort;
    const std::size_t before = heap_in_use();
    std::uint64_t t = 0;
    for (const Frame& f : p->frames) {
      plrender::add(b, f.data(), t);
      t += 100;
    }
    heap = heap_in_use() - before;
  }
  const auto n = static_cast<double>(p->frames.size());
  state.counters["frames"] = n;
  state.counters["encoded"] = static_cast<double>(a.frames_out);
  state.counters["frames/s"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["play_x"] = benchmark::Counter(n / 10, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["KiB"] = static_cast<double>(out.size()) / 1024;
  state.counters["heap_MiB"] = static_cast<double>(heap) / (1 << 20);
  if (m == Motion::gif) {
    double worst = 0;
    state.counters["quantised"] = static_cast<double>(a.quantised);
    state.counters["diff"] = gif_difference(out, *p, worst);
    state.counters["diff_max"] = worst;
  }
}

// A long play: the first page's frames over and over, each round drawing it anew, for
// state.range(0) frames. What the encoder holds grows with it: the GIF's bytes so far, and
// libwebp's encoded frames, which it keeps until it assembles the file.
void long_play(benchmark::State& state, Motion m) {
  const Page& p = pages.front();
  const auto frames = static_cast<std::size_t>(state.range(0));
  std::size_t heap = 0, size = 0;
  for (auto _ : state) {
    plrender::Animation a;
    plrender::begin(a, m, 640, 480, true);
    const std::size_t before = heap_in_use();
    for (std::size_t k = 0; k < frames; ++k) plrender::add(a, p.frames[k % p.frames.size()].data(), k * 100);
    heap = heap_in_use() - before;
    std::string out;
    plrender::finish(a, frames * 100, append, &out);
    size = out.size();
  }
  state.counters["play_s"] = static_cast<double>(frames) / 10;
  state.counters["heap_MiB"] = static_cast<double>(heap) / (1 << 20);
  state.counters["MiB"] = static_cast<double>(size) / (1 << 20);
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  plrender::fonts_open(fonts);
  // Typical pages of an online service, and drawings of the corpus, two of them in many colours.
  const std::vector<fs::path> files = {
      fs::path(NAPLPS_ARCHIVES) / "8a928d67_coke6",     fs::path(NAPLPS_ARCHIVES) / "181f3122_audi4",
      fs::path(NAPLPS_ARCHIVES) / "122b0149_united6",   fs::path(NAPLPS_ARCHIVES) / "b12ddb2e_ibm21",
      fs::path(NAPLPS_CORPUS) / "25dbd4da_lion.nap",    fs::path(NAPLPS_CORPUS) / "294b4d9d_art.nap",
      fs::path(NAPLPS_CORPUS) / "0e9c514e_song.nap",    fs::path(NAPLPS_CORPUS) / "12e3a799_star.nap"};
  pages.reserve(files.size());
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    if (!in) continue;
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    pages.push_back({f.filename().string(), frames_of(bytes)});
  }
  if (pages.empty()) {
    std::fprintf(stderr, "anim_bench: no pages at %s or %s\n", NAPLPS_ARCHIVES, NAPLPS_CORPUS);
    return 1;
  }
  // The WebP settings compared: the method, and the lossless effort (quality).
  const struct {
    int method;
    float effort;
  } webp[] = {{0, 0}, {1, 0}, {1, 25}, {4, 75}};
  for (const Page& p : pages) {
    benchmark::RegisterBenchmark(("gif/" + p.name).c_str(), encode_page, &p, Motion::gif, 0, 0.0f)
        ->Unit(benchmark::kMillisecond);
    for (const auto& s : webp) {
      const std::string name =
          "webp/m" + std::to_string(s.method) + "q" + std::to_string(static_cast<int>(s.effort)) + "/" + p.name;
      benchmark::RegisterBenchmark(name.c_str(), encode_page, &p, Motion::webp, s.method, s.effort)
          ->Unit(benchmark::kMillisecond);
    }
  }
  for (const Motion m : {Motion::gif, Motion::webp})
    benchmark::RegisterBenchmark((std::string("long/") + plrender::extension(m)).c_str(), long_play, m)
        ->Arg(1000)
        ->Arg(4000)
        ->Arg(16000)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  pages.clear();
  plrender::fonts_close(fonts);
  plrender::fonts_release_statics();
  return 0;
}
