// Pages played in memory: the frames the player takes, their times and their pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "naplps/decoder.h"
#include "plrender/play.h"
#include "plrender/render.h"
#include "plrender/test_fonts.h"
#include "plrender/test_util.h"

namespace plrender {
namespace {

struct Taken {
  std::uint64_t at;
  std::vector<std::uint32_t> px;
};

bool keep(void* ctx, const std::uint32_t* px, std::uint64_t at) {
  auto* v = static_cast<std::vector<Taken>*>(ctx);
  v->push_back({at, {px, px + 640 * 480}});
  return true;
}

struct Played {
  std::vector<Taken> frames;
  Player p;
  std::uint64_t end = 0;
};

// Plays a page at 640x480 and bps; r keeps the page's state and its still picture.
Played play(Render& r, std::span<const std::uint8_t> page, std::uint32_t bps, std::uint64_t tail = 0) {
  Played out;
  out.p.frame = keep;
  out.p.frame_ctx = &out.frames;
  r.fonts = test_fonts;
  r.opt.bps = bps;
  start(r);
  r.opt.scene = scene;
  r.opt.scene_ctx = &out.p;
  interpret(r, page);
  r.opt.scene = nullptr;
  out.end = finish(out.p, r, tail);
  draw(r);
  return out;
}

// The frame shown at t.
const Taken& at(const std::vector<Taken>& v, std::uint64_t t) {
  std::size_t k = 0;
  while (k + 1 < v.size() && v[k + 1].at <= t) ++k;
  return v[k];
}

std::uint32_t pixel(const Taken& f, int x, int y) {
  return f.px[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)] & 0xFFFFFFu;
}

// A filled square in entry 3 at the lower left (pixels about 25..50 across, 430..455 down),
// another at the upper right, and what lies between them.
constexpr std::string_view first = "NSR\nSELECTCOLOR 3\nPSETA (10,10)\nRECTF (10,10)\n";
constexpr std::string_view second = "PSETA (200,150)\nRECTF (10,10)\n";
constexpr int fx = 37, fy = 443, sx = 512, sy = 108;
constexpr std::uint32_t grey = 0x6d6d6d, black = 0;

TEST(Play, WaitHoldsTheScreenForItsTime) {
  Render r;
  const auto page = assemble(std::string(first) + "WAIT 20 5\n" + std::string(second));
  const Played pl = play(r, page, 0);
  ASSERT_GE(pl.frames.size(), 2u);
  EXPECT_EQ(0u, pl.frames[0].at);
  EXPECT_EQ(grey, pixel(pl.frames[0], fx, fy));
  // Two and a half seconds of the first square alone, then both.
  EXPECT_EQ(black, pixel(at(pl.frames, 2400), sx, sy));
  EXPECT_EQ(grey, pixel(at(pl.frames, 2500), sx, sy));
  EXPECT_EQ(2500u, pl.frames[1].at);
  EXPECT_EQ(r.pixels, pl.frames.back().px);
}

TEST(Play, DrawingsAppearWhenTheirBytesHaveArrived) {
  Render r;
  std::string src(first);
  for (int i = 0; i < 30; ++i) src += "PSETA (0,0)\n";
  const auto page = assemble(src + std::string(second));
  const Played pl = play(r, page, 1200);
  // The second square's last byte is near the page's end: ten bits a byte at 1200 a second.
  const std::uint64_t due = arrival_ms(page.size() - 1, 1200);
  const Taken& before = at(pl.frames, due - 100);
  const Taken& after = at(pl.frames, due + 100);
  EXPECT_EQ(black, pixel(before, sx, sy));
  EXPECT_EQ(grey, pixel(before, fx, fy));
  EXPECT_EQ(grey, pixel(after, sx, sy));
  // At once, everything is there in the first frame.
  Render now;
  const Played quick = play(now, page, 0);
  for (const Taken& f : quick.frames) EXPECT_EQ(now.pixels, f.px);
}

TEST(Play, ASetColorRecoloursWhatWasDrawnFromItsTimeOn) {
  Render r;
  const Played pl = play(r, assemble(std::string(first) + "WAIT 10\nSETCOLOR (7.875,0,0)\n"), 0);
  EXPECT_EQ(grey, pixel(at(pl.frames, 900), fx, fy));
  EXPECT_EQ(0x00ff00u, pixel(at(pl.frames, 1000), fx, fy));
}

TEST(Play, ABlinkAlternatesWithItsOnAndOffTimes) {
  Render r;
  // Entry 3 blinks to black: 0.5 s its own colour, 0.3 s black, after a delay of 0.2 s.
  const auto page = assemble(std::string(first) + "BLINK 0 5 3 2\n");
  const Played pl = play(r, page, 0, 1600);
  const std::vector<BlinkProcess> ps = blink_processes(r.d);
  ASSERT_EQ(1u, ps.size());
  EXPECT_EQ(3, ps[0].entry);
  EXPECT_EQ(0, ps[0].to);
  EXPECT_EQ(1600u, blink_tail(ps));
  for (const auto& [t, c] : std::vector<std::pair<std::uint64_t, std::uint32_t>>{
           {0, grey}, {600, grey}, {700, black}, {900, black}, {1000, grey}, {1400, grey}, {1500, black}})
    EXPECT_EQ(c, pixel(at(pl.frames, t), fx, fy)) << t;
  // The animation ends on the still, blinking at rest.
  EXPECT_EQ(r.pixels, pl.frames.back().px);
  EXPECT_GE(pl.frames.back().at, 1600u);
}

TEST(Play, BlinkingEnds) {
  for (const std::string_view end : {"BLINK 0 0 0\n", "BLINK\n", "RESET 0 0 0 0 0 0 0 1\n", "BLINKSTOP\n"}) {
    Render r;
    const std::string src = std::string(first) + "BLINK 0 5 5\nWAIT 20\n" + std::string(end) + "WAIT 20\n";
    const Played pl = play(r, assemble(src), 0);
    SCOPED_TRACE(end);
    EXPECT_EQ(black, pixel(at(pl.frames, 700), fx, fy));
    EXPECT_EQ(grey, pixel(at(pl.frames, 3700), fx, fy));
    EXPECT_EQ(0u, blink_tail(blink_processes(r.d)));
  }
}

TEST(Play, BlinkStartBlinksTheDrawingColourToBlack) {
  Render r;
  const Played pl = play(r, assemble(std::string(first) + "BLINKSTART\nWAIT 20\n"), 0);
  EXPECT_EQ(grey, pixel(at(pl.frames, 200), fx, fy));
  EXPECT_EQ(black, pixel(at(pl.frames, 300), fx, fy));
  EXPECT_EQ(grey, pixel(at(pl.frames, 500), fx, fy));
}

TEST(Play, PlayIsBoundedToAnHour) {
  // 58 pauses of 63 seconds and tenths each: past the hour.
  std::string src(first);
  for (int i = 0; i < 58; ++i) src += "WAIT 63 63 63 63 63 63 63 63 63 63\nPSETA (20,20)\nRECTF (1,1)\n";
  Render r;
  const Played pl = play(r, assemble(src), 0);
  EXPECT_EQ(Cut::too_long, pl.p.cut);
  EXPECT_LE(pl.frames.back().at, max_play_ms + frame_ms);
  EXPECT_EQ(r.pixels, pl.frames.back().px);
}

std::vector<std::uint8_t> read(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

std::vector<std::filesystem::path> corpus() {
  std::vector<std::filesystem::path> v;
  if (std::filesystem::is_directory(NAPLPS_CORPUS))
    for (const auto& e : std::filesystem::directory_iterator(NAPLPS_CORPUS)) v.push_back(e.path());
  std::sort(v.begin(), v.end());
  return v;
}

TEST(Play, TheLastFrameIsTheStillOfEveryPage) {
  const auto pages = corpus();
  if (pages.empty()) GTEST_SKIP() << "no corpus at " << NAPLPS_CORPUS;
  for (const auto& p : pages) {
    SCOPED_TRACE(p.filename().string());
    Render r;
    const Played pl = play(r, read(p), 0, 1000);
    ASSERT_FALSE(pl.frames.empty());
    EXPECT_EQ(r.pixels, pl.frames.back().px);
    for (std::size_t k = 1; k < pl.frames.size(); ++k) EXPECT_EQ(pl.frames[k].at % frame_ms, 0u);
  }
}

// Where each thing the page's reader hands over ends in the stream, characters one by one.
struct Ends {
  std::vector<std::uint64_t> at;
  void mark(naplps::Reader& rd) {
    if (rd.depth == 0) at.push_back(naplps::arrived(rd));
  }
  void c0(naplps::Reader& rd, const naplps::Control&) { mark(rd); }
  void c1(naplps::Reader& rd, const naplps::Control&) { mark(rd); }
  void shift(naplps::Reader& rd, const naplps::ShiftRule&) { mark(rd); }
  void designate(naplps::Reader& rd, std::span<const std::uint8_t>) { mark(rd); }
  void escape(naplps::Reader& rd, std::span<const std::uint8_t>) { mark(rd); }
  void pdi(naplps::Reader& rd, const naplps::PdiItem&) { mark(rd); }
  void stray(naplps::Reader& rd, std::span<const std::uint8_t>) { mark(rd); }
  void chars(naplps::Reader& rd, int, std::span<const std::uint8_t> b) {
    if (rd.depth != 0) return;
    const std::uint64_t end = naplps::arrived(rd);
    for (std::size_t i = 1; i <= b.size(); ++i) at.push_back(end - b.size() + i);
  }
  void dropped(naplps::Reader& rd) { mark(rd); }
  void define(naplps::Reader& rd, const naplps::Definition&) { mark(rd); }
  void macro(naplps::Reader& rd, int) { mark(rd); }
};

// Outside pauses and blinking, a frame is the still of the page cut where its bytes had
// arrived, at the end of the last thing that had come whole.
TEST(Play, AFrameIsTheStillOfThePageCutThere) {
  const auto pages = corpus();
  if (pages.empty()) GTEST_SKIP() << "no corpus at " << NAPLPS_CORPUS;
  constexpr std::uint32_t bps = 9600;
  int checked = 0;
  for (const auto& p : pages) {
    const auto page = read(p);
    Render r;
    const Played pl = play(r, page, bps);
    const bool timed = std::any_of(r.d.events.begin(), r.d.events.end(),
                                   [](const Event& e) { return e.kind == Event::wait || e.kind == Event::blink; });
    if (timed) continue;
    SCOPED_TRACE(p.filename().string());
    naplps::Reader rd;
    rd.reading = naplps::Reading::drawing;
    naplps::setinput(rd, page);
    Ends ends;
    naplps::decode(rd, ends);
    // A few frames through the page.
    for (std::size_t k = 1; k + 1 < pl.frames.size(); k += std::max<std::size_t>(1, pl.frames.size() / 4)) {
      const std::uint64_t t = pl.frames[k].at;
      std::uint64_t cut = 0;
      for (const std::uint64_t e : ends.at)
        if (arrival_ms(e, bps) <= t) cut = std::max(cut, e);
      Render still;
      still.fonts = test_fonts;
      render(still, std::span(page).first(cut));
      EXPECT_EQ(still.pixels, pl.frames[k].px) << "at " << t << " ms, " << cut << " bytes";
      ++checked;
    }
  }
  EXPECT_GT(checked, 20);
}

}  // namespace
}  // namespace plrender
