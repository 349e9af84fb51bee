// The animation encoders, read back with giflib and libwebp's demuxer.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <webp/demux.h>

#include <algorithm>
#include <array>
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
#include "plrender/render.h"
#include "plrender/test_fonts.h"

namespace plrender {
namespace {

constexpr int W = 24, H = 16;
using Frame = std::vector<std::uint32_t>;

// A frame of one colour with a box of another: x, y, w, h in pixels.
Frame boxed(std::uint32_t ground, std::uint32_t ink = 0, int x = 0, int y = 0, int bw = 0, int bh = 0) {
  Frame f(W * H, ground);
  for (int r = y; r < y + bh; ++r)
    for (int c = x; c < x + bw; ++c) f[static_cast<std::size_t>(r * W + c)] = ink;
  return f;
}

void append(void* ctx, const unsigned char* data, std::size_t n) {
  static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(data), n);
}

struct Added {
  const Frame* frame;
  std::uint64_t at;
};

std::string encode(Motion m, const std::vector<Added>& frames, std::uint64_t end, bool loop = true, int w = W,
                   int h = H) {
  Animation a;
  EXPECT_TRUE(begin(a, m, w, h, loop));
  for (const Added& f : frames) EXPECT_TRUE(add(a, f.frame->data(), f.at));
  std::string out;
  EXPECT_TRUE(finish(a, end, append, &out));
  return out;
}

// What a player shows: each frame's picture and how long, ms.
struct Shown {
  Frame pixels;
  std::uint64_t ms;
};
struct Decoded {
  std::vector<Shown> frames;
  bool loops = false;
  std::vector<std::array<int, 4>> boxes;  // GIF: each image's left, top, width, height
};

Decoded decode_gif(const std::string& bytes, int w = W, int h = H) {
  Decoded d;
  const GifFrames g = read_gif_frames(bytes);
  EXPECT_TRUE(g.ok);
  EXPECT_EQ(w, g.w);
  EXPECT_EQ(h, g.h);
  d.loops = g.loops;
  for (const GifFrame& f : g.frames) {
    EXPECT_EQ(DISPOSE_DO_NOT, f.disposal);
    d.boxes.push_back(f.box);
    d.frames.push_back({f.pixels, f.ms});
  }
  return d;
}

Decoded decode_webp(const std::string& bytes, int w = W, int h = H) {
  Decoded d;
  WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions opt;
  EXPECT_TRUE(WebPAnimDecoderOptionsInit(&opt));
  opt.color_mode = MODE_RGBA;
  opt.use_threads = 0;
  WebPAnimDecoder* dec = WebPAnimDecoderNew(&data, &opt);
  EXPECT_NE(nullptr, dec);
  if (dec == nullptr) return d;
  WebPAnimInfo info;
  EXPECT_TRUE(WebPAnimDecoderGetInfo(dec, &info));
  EXPECT_EQ(static_cast<std::uint32_t>(w), info.canvas_width);
  EXPECT_EQ(static_cast<std::uint32_t>(h), info.canvas_height);
  d.loops = info.loop_count == 0;
  EXPECT_EQ(d.loops ? 0u : 1u, info.loop_count);
  int before = 0;
  while (WebPAnimDecoderHasMoreFrames(dec)) {
    std::uint8_t* buf = nullptr;
    int ts = 0;
    EXPECT_TRUE(WebPAnimDecoderGetNext(dec, &buf, &ts));
    Frame f(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (std::size_t i = 0; i < f.size(); ++i)
      f[i] = std::uint32_t{buf[4 * i]} << 16 | std::uint32_t{buf[4 * i + 1]} << 8 | buf[4 * i + 2];
    d.frames.push_back({f, static_cast<std::uint64_t>(ts - before)});
    before = ts;
  }
  WebPAnimDecoderDelete(dec);
  return d;
}

Decoded decode(Motion m, const std::string& bytes, int w = W, int h = H) {
  return m == Motion::gif ? decode_gif(bytes, w, h) : decode_webp(bytes, w, h);
}

const Frame red = boxed(0xFF0000);
const Frame red_box = boxed(0xFF0000, 0x0000FF, 5, 3, 5, 4);
const Frame red_two = boxed(0xFF0000, 0x00FF00, 20, 10, 4, 6);
const Frame grey = boxed(0x808080, 0xFFFFFF, 0, 0, W, 1);

struct Want {
  const Frame* frame;
  std::uint64_t ms;
};

TEST(Anim, FramesAndTimes) {
  struct {
    const char* name;
    std::vector<Added> in;
    std::uint64_t end;
    std::vector<Want> out;
  } const cases[] = {
      {"one frame", {{&red, 0}}, 500, {{&red, 500}}},
      {"unchanged frames lengthen the one before", {{&red, 0}, {&red, 100}, {&red_box, 200}, {&red_box, 300}}, 400,
       {{&red, 200}, {&red_box, 200}}},
      {"a frame shown no time is dropped", {{&red, 0}, {&red_box, 100}, {&red_two, 100}}, 300,
       {{&red, 100}, {&red_two, 200}}},
      {"the last frame is shown", {{&red, 0}, {&red_box, 300}}, 300, {{&red, 300}, {&red_box, 100}}},
      {"back to an earlier picture", {{&red, 0}, {&red_box, 300}, {&red, 500}, {&grey, 600}}, 1000,
       {{&red, 300}, {&red_box, 200}, {&red, 100}, {&grey, 400}}},
      {"a late start", {{&grey, 700}, {&red, 800}}, 900, {{&grey, 100}, {&red, 100}}},
  };
  for (const Motion m : {Motion::gif, Motion::webp})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(extension(m)) + ": " + c.name);
      const Decoded d = decode(m, encode(m, c.in, c.end));
      ASSERT_EQ(c.out.size(), d.frames.size());
      for (std::size_t i = 0; i < c.out.size(); ++i) {
        EXPECT_TRUE(*c.out[i].frame == d.frames[i].pixels) << "frame " << i;
        // libwebp makes an animation of one frame a still picture, which has no time.
        const bool still = m == Motion::webp && c.out.size() == 1;
        EXPECT_EQ(still ? 0 : c.out[i].ms, d.frames[i].ms) << "frame " << i;
      }
    }
}

TEST(Anim, LoopsOrPlaysOnce) {
  for (const Motion m : {Motion::gif, Motion::webp})
    for (const bool loop : {true, false}) {
      const Decoded d = decode(m, encode(m, {{&red, 0}, {&red_box, 100}}, 200, loop));
      EXPECT_EQ(loop, d.loops) << extension(m);
      EXPECT_EQ(2u, d.frames.size());
    }
}

TEST(Anim, GifStoresWhatChanged) {
  const std::vector<Added> in = {{&red, 0}, {&red_box, 100}, {&red_two, 200}, {&red_two, 300}};
  const Decoded d = decode_gif(encode(Motion::gif, in, 400));
  // The whole picture first, then the box of the pixels that differ from what is shown: the
  // third frame takes the first box away and draws its own.
  const std::vector<std::array<int, 4>> want = {{0, 0, W, H}, {5, 3, 5, 4}, {5, 3, 19, 13}};
  EXPECT_EQ(want, d.boxes);

  // A frame dropped for the one at its time, which shows what was there: a pixel, unchanged,
  // carries the time.
  const Decoded same = decode_gif(encode(Motion::gif, {{&red, 0}, {&red_box, 100}, {&red, 100}}, 300));
  EXPECT_EQ((std::vector<std::array<int, 4>>{{0, 0, W, H}, {0, 0, 1, 1}}), same.boxes);
  ASSERT_EQ(2u, same.frames.size());
  EXPECT_TRUE(same.frames[1].pixels == red);
  EXPECT_EQ(200u, same.frames[1].ms);
}

TEST(Anim, GifLongDelays) {
  // GIF holds 655.35 s a frame at most: a longer one goes on in frames of a pixel.
  const Decoded d = decode_gif(encode(Motion::gif, {{&red, 0}, {&red_box, 100}}, 1'500'100));
  std::uint64_t ms = 0;
  for (const Shown& s : d.frames) {
    ms += s.ms;
    EXPECT_TRUE(s.pixels == (ms <= 100 ? red : red_box));
  }
  EXPECT_EQ(1'500'100u, ms);
  EXPECT_EQ(4u, d.frames.size());
}

// The difference of channel s (its shift) of two pixels, levels of 255.
int channel_difference(std::uint32_t a, std::uint32_t b, int s) {
  return std::abs(static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255));
}

// Each channel's mean absolute difference.
double mean_difference(const Frame& a, const Frame& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (int s = 0; s < 24; s += 8) sum += channel_difference(a[i], b[i], s);
  return sum / (3.0 * static_cast<double>(a.size()));
}

TEST(Anim, ManyColours) {
  // A gradient of 1000 colours on the flat ground of a page: GIF's 256 bring every pixel
  // back within two levels, WebP exactly.
  constexpr int w = 64, h = 40;
  Frame f(w * h, 0x2040C0);
  for (int i = 0; i < 1000; ++i) {
    const auto v = static_cast<std::uint32_t>(i);
    const std::uint32_t ramp = v * 255 / 999;
    f[static_cast<std::size_t>((4 + i / 50) * w + 4 + i % 50)] = ramp << 16 | (255 - ramp) << 8 | 0x40;
  }
  std::vector<std::uint32_t> colours;
  std::vector<std::uint8_t> index;
  EXPECT_TRUE(palette_of(f.data(), f.size(), colours, index));
  EXPECT_EQ(256u, colours.size());
  const Decoded g = decode_gif(encode(Motion::gif, {{&f, 0}}, 100, true, w, h), w, h);
  ASSERT_EQ(1u, g.frames.size());
  const double diff = mean_difference(f, g.frames[0].pixels);
  EXPECT_GT(diff, 0);
  EXPECT_LT(diff, 0.01);
  int worst = 0;
  for (std::size_t i = 0; i < f.size(); ++i)
    for (int s = 0; s < 24; s += 8)
      worst = std::max(worst, channel_difference(f[i], g.frames[0].pixels[i], s));
  EXPECT_LE(worst, 2);
  const Decoded p = decode_webp(encode(Motion::webp, {{&f, 0}}, 100, true, w, h), w, h);
  ASSERT_EQ(1u, p.frames.size());
  EXPECT_TRUE(f == p.frames[0].pixels);
}

TEST(Anim, CorpusPictures) {
  // Every page of the corpus drawn over a black screen: WebP gives the picture back exactly,
  // GIF within a tenth of a level, though half the pages have more than 256 colours.
  int pages = 0, quantised = 0;
  double worst = 0;
  Render r;
  r.fonts = test_fonts;
  const std::filesystem::path dir = NAPLPS_CORPUS;
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no pages at " << NAPLPS_CORPUS;
  const int w = r.opt.width, h = r.opt.height;
  const Frame black(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(e.path().filename().string());
    std::ifstream f(e.path(), std::ios::binary);
    const std::vector<std::uint8_t> page{std::istreambuf_iterator<char>(f), {}};
    render(r, page);
    // The picture's top byte may be cairo's opaque alpha, which the encoders leave out.
    Frame still = r.pixels;
    for (std::uint32_t& v : still) v &= 0xFFFFFF;
    const std::vector<Added> in = {{&black, 0}, {&r.pixels, 100}};
    const Decoded p = decode_webp(encode(Motion::webp, in, 200, true, w, h), w, h);
    ASSERT_FALSE(p.frames.empty());
    EXPECT_TRUE(p.frames.back().pixels == still);
    const Decoded g = decode_gif(encode(Motion::gif, in, 200, true, w, h), w, h);
    ASSERT_FALSE(g.frames.empty());
    const double diff = mean_difference(still, g.frames.back().pixels);
    EXPECT_LT(diff, 0.1);
    worst = std::max(worst, diff);
    quantised += diff > 0;
    ++pages;
  }
  std::printf("%d pages, %d quantised, mean difference %.4f at worst\n", pages, quantised, worst);
}

TEST(Anim, ExactPalette) {
  Frame f(W * H, 0x00FF00);
  for (int i = 0; i < 255; ++i) f[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i) * 0x010101u;
  std::vector<std::uint32_t> colours;
  std::vector<std::uint8_t> index;
  EXPECT_FALSE(palette_of(f.data(), f.size(), colours, index));
  ASSERT_EQ(256u, colours.size());
  for (std::size_t i = 0; i < f.size(); ++i) EXPECT_EQ(f[i], colours[index[i]]) << i;
}

TEST(Anim, SameFramesSameBytes) {
  const std::vector<Added> in = {{&red, 0}, {&red_box, 100}, {&grey, 300}};
  for (const Motion m : {Motion::gif, Motion::webp}) EXPECT_EQ(encode(m, in, 500), encode(m, in, 500)) << extension(m);
}

TEST(Anim, Refused) {
  Animation a;
  EXPECT_FALSE(begin(a, Motion::gif, 0, 10, true));
  EXPECT_FALSE(add(a, red.data(), 0));
  EXPECT_FALSE(begin(a, Motion::webp, 16384, 1, true));
  EXPECT_FALSE(begin(a, Motion::gif, 65536, 1, true));
  std::string out;
  for (const Motion m : {Motion::gif, Motion::webp}) {
    ASSERT_TRUE(begin(a, m, W, H, true));
    EXPECT_FALSE(finish(a, 100, append, &out)) << "no frame";
    ASSERT_TRUE(begin(a, m, W, H, true));
    EXPECT_TRUE(add(a, red.data(), 200));
    EXPECT_FALSE(add(a, red_box.data(), 100)) << "back in time";
    EXPECT_FALSE(finish(a, 300, append, &out));
  }
  EXPECT_TRUE(out.empty());
  for (const Motion m : {Motion::gif, Motion::webp}) {
    ASSERT_TRUE(begin(a, m, W, H, true));
    EXPECT_TRUE(add(a, red.data(), 0));
    EXPECT_TRUE(finish(a, 100, append, &out));
    EXPECT_FALSE(add(a, red_box.data(), 100)) << "after the end";
    EXPECT_FALSE(finish(a, 200, append, &out)) << "twice";
  }
  // Abandoned before the end, an animation lets its libraries go with it.
  ASSERT_TRUE(begin(a, Motion::gif, W, H, true));
  EXPECT_TRUE(add(a, red.data(), 0));
}

}  // namespace
}  // namespace plrender
