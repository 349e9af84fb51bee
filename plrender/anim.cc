// Animated GIF with giflib, lossless animated WebP with libwebp's animation encoder.
#include "plrender/anim.h"

#include <gif_lib.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace plrender {

void GifCloser::operator()(GifFileType* g) const {
  // Closing writes the trailer: an animation abandoned before finish writes it nowhere.
  g->UserData = nullptr;
  int err = 0;
  EGifCloseFile(g, &err);
}

void WebPCloser::operator()(WebPAnimEncoder* e) const { WebPAnimEncoderDelete(e); }

namespace {

// GIF's and WebP's largest sides, and a frame's pixels at most, which giflib counts in an int.
constexpr int max_gif_side = 65535;
constexpr int max_webp_side = 16383;
constexpr std::uint64_t max_pixels = std::uint64_t{1} << 28;
// The last frame is shown for a frame's time at least, so that a player shows it at all.
constexpr std::uint64_t least_last_ms = 100;
// The longest delay a GIF frame holds, hundredths of a second.
constexpr std::uint64_t max_delay_cs = 65535;

constexpr std::uint32_t rgb_mask = 0xFFFFFF;
// Entries of a quantised palette given to the colours that the most frequent serve worst.
// On the 21 corpus pages with more than 256 colours, the most frequent 256 alone left a
// pixel off by up to 159 levels (a rare colour where anti-aliased edges cross), 46 on the
// median page; with half the palette spread it is 32 at most, 10 on the median page, and the
// worst page's mean difference of a channel goes from 0.09 levels to 0.06.
constexpr std::size_t spread = 128;
constexpr std::uint32_t no_colour = 0xFFFFFFFF;

// Colours counted: open addressing, linear probing, never more than half full.
struct Slot {
  std::uint32_t colour = no_colour;
  std::uint32_t count = 0;
  std::uint32_t index = 0;  // into the palette
};

std::size_t hash(std::uint32_t c, std::size_t mask) {
  return static_cast<std::size_t>((c * 0x9E3779B1u) >> 8) & mask;
}

std::size_t probe(const std::vector<Slot>& t, std::uint32_t c) {
  const std::size_t mask = t.size() - 1;
  std::size_t i = hash(c, mask);
  while (t[i].colour != c && t[i].colour != no_colour) i = (i + 1) & mask;
  return i;
}

void grow(std::vector<Slot>& t) {
  std::vector<Slot> bigger(t.size() * 2);
  for (const Slot& s : t)
    if (s.colour != no_colour) bigger[probe(bigger, s.colour)] = s;
  t.swap(bigger);
}

int distance(std::uint32_t a, std::uint32_t b) {
  const int dr = static_cast<int>((a >> 16) & 255) - static_cast<int>((b >> 16) & 255);
  const int dg = static_cast<int>((a >> 8) & 255) - static_cast<int>((b >> 8) & 255);
  const int db = static_cast<int>(a & 255) - static_cast<int>(b & 255);
  return dr * dr + dg * dg + db * db;
}

}  // namespace

bool palette_of(const std::uint32_t* pixels, std::size_t n, std::vector<std::uint32_t>& colours,
                std::vector<std::uint8_t>& index) {
  std::vector<Slot> table(1024);
  std::size_t used = 0;
  // Pages are runs of one colour: a pixel like the one before needs no look-up.
  std::uint32_t run = no_colour;
  std::size_t at = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t c = pixels[i] & rgb_mask;
    if (c != run) {
      at = probe(table, c);
      if (table[at].colour == no_colour) {
        if (2 * (used + 1) > table.size()) {
          grow(table);
          at = probe(table, c);
        }
        table[at].colour = c;
        ++used;
      }
      run = c;
    }
    ++table[at].count;
  }

  // The most frequent first, ties by colour: the same pixels give the same palette.
  std::vector<Slot> by_count;
  by_count.reserve(used);
  for (const Slot& s : table)
    if (s.colour != no_colour) by_count.push_back(s);
  std::sort(by_count.begin(), by_count.end(), [](const Slot& a, const Slot& b) {
    return a.count != b.count ? a.count > b.count : a.colour < b.colour;
  });
  // Past 256, the most frequent take all but spread entries, and each of those goes to the
  // colour that the palette so far serves worst, its pixels times its squared distance.
  const bool over = by_count.size() > 256;
  const std::size_t frequent = over ? 256 - spread : by_count.size();
  colours.clear();
  for (std::size_t k = 0; k < frequent; ++k) {
    colours.push_back(by_count[k].colour);
    table[probe(table, by_count[k].colour)].index = static_cast<std::uint32_t>(k);
  }
  if (over) {
    struct Rest {
      std::uint32_t colour, count;
      int d;               // squared distance to the nearest entry so far
      std::uint32_t near;  // that entry
    };
    std::vector<Rest> rest;
    rest.reserve(by_count.size() - frequent);
    for (std::size_t k = frequent; k < by_count.size(); ++k) {
      Rest r{by_count[k].colour, by_count[k].count, INT_MAX, 0};
      for (std::size_t p = 0; p < frequent && r.d > 0; ++p) {
        const int d = distance(r.colour, colours[p]);
        if (d < r.d) r.d = d, r.near = static_cast<std::uint32_t>(p);
      }
      rest.push_back(r);
    }
    while (colours.size() < 256) {
      std::size_t pick = 0;
      std::uint64_t most = 0;
      for (std::size_t k = 0; k < rest.size(); ++k) {
        const std::uint64_t v = std::uint64_t{rest[k].count} * static_cast<std::uint64_t>(rest[k].d);
        if (v > most) most = v, pick = k;
      }
      if (most == 0) break;
      const auto p = static_cast<std::uint32_t>(colours.size());
      const std::uint32_t c = rest[pick].colour;
      colours.push_back(c);
      for (Rest& r : rest) {
        const int d = distance(r.colour, c);
        if (d < r.d) r.d = d, r.near = p;
      }
    }
    for (const Rest& r : rest) table[probe(table, r.colour)].index = r.near;
  }

  index.resize(n);
  run = no_colour;
  std::uint8_t ix = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t c = pixels[i] & rgb_mask;
    if (c != run) {
      ix = static_cast<std::uint8_t>(table[probe(table, c)].index);
      run = c;
    }
    index[i] = ix;
  }
  return over;
}

namespace {

constexpr std::size_t out_block = std::size_t{1} << 20;

int on_gif_write(GifFileType* g, const GifByteType* data, int n) {
  if (g->UserData == nullptr || n <= 0) return n;
  auto& out = *static_cast<std::vector<std::vector<unsigned char>>*>(g->UserData);
  for (std::size_t left = static_cast<std::size_t>(n); left > 0;) {
    if (out.empty() || out.back().size() == out_block) {
      out.emplace_back();
      out.back().reserve(out_block);
    }
    std::vector<unsigned char>& b = out.back();
    const std::size_t k = std::min(left, out_block - b.size());
    b.insert(b.end(), data, data + k);
    data += k;
    left -= k;
  }
  return n;
}

// What changed between two pictures: the bounding box of the pixels that differ.
struct Box {
  int x0, y0, x1, y1;  // x1, y1 past the last
};

Box changed(const std::uint32_t* a, const std::uint32_t* b, int w, int h) {
  const auto uw = static_cast<std::size_t>(w);
  Box box{w, h, 0, 0};
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* ra = a + static_cast<std::size_t>(y) * uw;
    const std::uint32_t* rb = b + static_cast<std::size_t>(y) * uw;
    if (std::memcmp(ra, rb, uw * sizeof *ra) == 0) continue;
    int l = 0;
    while (ra[l] == rb[l]) ++l;
    int r = w;
    while (ra[r - 1] == rb[r - 1]) --r;
    box.x0 = std::min(box.x0, l);
    box.x1 = std::max(box.x1, r);
    if (box.y0 > y) box.y0 = y;
    box.y1 = y + 1;
  }
  return box;
}

// One GIF image of the rectangle of p at (x, y), shown for delay_cs, left in place after.
bool put_gif_image(Animation& a, const std::uint32_t* p, int x, int y, int bw, int bh, std::uint64_t delay_cs) {
  GifFileType* g = a.gif.get();
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.UserInputFlag = false;
  gcb.DelayTime = static_cast<int>(delay_cs);
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType ext[4];
  EGifGCBToExtension(&gcb, ext);
  if (EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_OK) return false;

  const auto uw = static_cast<std::size_t>(a.w);
  std::vector<std::uint32_t>& box = a.scratch;
  box.resize(static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh));
  for (int r = 0; r < bh; ++r)
    std::copy_n(p + static_cast<std::size_t>(y + r) * uw + static_cast<std::size_t>(x), bw,
                box.begin() + static_cast<std::ptrdiff_t>(r) * bw);
  std::vector<std::uint32_t> colours;
  std::vector<std::uint8_t> index;
  if (palette_of(box.data(), box.size(), colours, index)) ++a.quantised;

  int size = 2;
  while (size < static_cast<int>(colours.size())) size *= 2;
  ColorMapObject* map = GifMakeMapObject(size, nullptr);
  if (map == nullptr) return false;
  for (int k = 0; k < size; ++k) {
    const std::uint32_t c = k < static_cast<int>(colours.size()) ? colours[static_cast<std::size_t>(k)] : 0;
    map->Colors[k] = {static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8), static_cast<GifByteType>(c)};
  }
  const bool ok = EGifPutImageDesc(g, x, y, bw, bh, false, map) == GIF_OK &&
                  EGifPutLine(g, index.data(), static_cast<int>(index.size())) == GIF_OK;
  GifFreeMapObject(map);
  if (!ok) return false;

  for (int r = 0; r < bh; ++r) {
    const std::size_t o = static_cast<std::size_t>(y + r) * uw + static_cast<std::size_t>(x);
    std::copy_n(p + o, bw, a.shown.begin() + static_cast<std::ptrdiff_t>(o));
  }
  ++a.frames_out;
  return true;
}

// The pending frame into the GIF, shown until end_ms: the rectangle that changed, or a pixel
// that did not when nothing did; a delay past GIF's longest goes on in frames of a pixel.
bool put_gif_frame(Animation& a, std::uint64_t end_ms) {
  a.gif->UserData = &a.out;
  const std::uint64_t end_cs = end_ms / 10;
  std::uint64_t delay = end_cs > a.shown_cs ? end_cs - a.shown_cs : 0;
  a.shown_cs += delay;
  Box b = a.frames_out == 0 ? Box{0, 0, a.w, a.h} : changed(a.shown.data(), a.last.data(), a.w, a.h);
  if (b.x0 >= b.x1) b = {0, 0, 1, 1};
  std::uint64_t d = std::min(delay, max_delay_cs);
  if (!put_gif_image(a, a.last.data(), b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0, d)) return false;
  for (delay -= d; delay > 0; delay -= d) {
    d = std::min(delay, max_delay_cs);
    if (!put_gif_image(a, a.last.data(), 0, 0, 1, 1, d)) return false;
  }
  return true;
}

bool put_webp_frame(Animation& a) {
  WebPConfig config;
  if (WebPConfigInit(&config) == 0) return false;
  config.lossless = 1;
  config.exact = 1;
  config.method = a.webp_method;
  config.quality = a.webp_effort;
  WebPPicture pic;
  if (WebPPictureInit(&pic) == 0) return false;
  pic.use_argb = 1;
  pic.width = a.w;
  pic.height = a.h;
  std::vector<std::uint32_t>& argb = a.scratch;
  argb.resize(a.last.size());
  for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = a.last[i] | 0xFF000000u;
  // The encoder copies the frame: the picture only borrows our pixels.
  pic.argb = argb.data();
  pic.argb_stride = a.w;
  if (WebPAnimEncoderAdd(a.webp.get(), &pic, static_cast<int>(a.last_at), &config) == 0) return false;
  ++a.frames_out;
  return true;
}

// The pending frame, now that the next one starts at end_ms.
bool put_pending(Animation& a, std::uint64_t end_ms) {
  return a.motion == Motion::gif ? put_gif_frame(a, end_ms) : put_webp_frame(a);
}

}  // namespace

const char* extension(Motion m) { return m == Motion::gif ? "gif" : "webp"; }

bool begin(Animation& a, Motion m, int w, int h, bool loop) {
  a = Animation{};
  a.motion = m;
  a.w = w;
  a.h = h;
  a.loop = loop;
  a.failed = true;  // until it has begun
  const int side = m == Motion::gif ? max_gif_side : max_webp_side;
  if (w <= 0 || h <= 0 || w > side || h > side ||
      static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > max_pixels)
    return false;
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  a.last.assign(n, 0);
  if (m == Motion::webp) {
    WebPAnimEncoderOptions opt;
    if (WebPAnimEncoderOptionsInit(&opt) == 0) return false;
    opt.anim_params.loop_count = loop ? 0 : 1;
    opt.anim_params.bgcolor = 0xFF000000u;
    opt.minimize_size = 0;
    // No key frames past the first: each later frame is only what changed, and the encoder
    // does not try each candidate both ways. On pages as they arrive key frames every 20
    // frames made the files 2 to 3 times larger and the encoding 3 times slower.
    opt.kmin = 0;
    opt.kmax = 0;
    opt.allow_mixed = 0;
    a.webp.reset(WebPAnimEncoderNew(w, h, &opt));
    a.failed = a.webp == nullptr;
    return !a.failed;
  }
  a.shown.assign(n, 0);
  int err = 0;
  a.gif.reset(EGifOpen(&a.out, on_gif_write, &err));
  if (a.gif == nullptr) return false;
  EGifSetGifVersion(a.gif.get(), true);
  bool ok = EGifPutScreenDesc(a.gif.get(), w, h, 8, 0, nullptr) == GIF_OK;
  if (ok && loop) {
    // NETSCAPE2.0: repeat, 0 times more meaning forever.
    static const GifByteType repeat[3] = {1, 0, 0};
    ok = EGifPutExtensionLeader(a.gif.get(), APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(a.gif.get(), 11, "NETSCAPE2.0") == GIF_OK &&
         EGifPutExtensionBlock(a.gif.get(), 3, repeat) == GIF_OK && EGifPutExtensionTrailer(a.gif.get()) == GIF_OK;
  }
  a.gif->UserData = nullptr;
  a.failed = !ok;
  return ok;
}

namespace {
// Begun, not failed, not yet finished.
bool writable(const Animation& a) {
  return !a.failed && (a.motion == Motion::gif ? a.gif != nullptr : a.webp != nullptr);
}
}  // namespace

bool add(Animation& a, const std::uint32_t* pixels, std::uint64_t at_ms) {
  if (!writable(a)) return false;
  // WebP's clock is an int of milliseconds.
  if ((a.pending && at_ms < a.last_at) || at_ms > static_cast<std::uint64_t>(INT_MAX)) {
    a.failed = true;
    return false;
  }
  ++a.frames_in;
  const std::size_t n = a.last.size();
  if (a.pending) {
    if (std::memcmp(a.last.data(), pixels, n * sizeof *pixels) == 0) return true;
    // One followed by another at its own time is never shown.
    if (at_ms > a.last_at && !put_pending(a, at_ms)) {
      a.failed = true;
      return false;
    }
  } else if (a.motion == Motion::gif) {
    a.shown_cs = at_ms / 10;
  }
  std::copy_n(pixels, n, a.last.begin());
  a.last_at = at_ms;
  a.pending = true;
  return true;
}

bool finish(Animation& a, std::uint64_t end_ms, Put put, void* ctx) {
  if (!writable(a) || !a.pending) return false;
  const std::uint64_t end = std::max(end_ms, a.last_at + least_last_ms);
  a.pending = false;
  a.failed = true;  // whatever comes of it, the animation is over
  if (end > static_cast<std::uint64_t>(INT_MAX) || !put_pending(a, end)) return false;
  if (a.motion == Motion::gif) {
    a.gif->UserData = &a.out;
    int err = 0;
    const bool ok = EGifCloseFile(a.gif.release(), &err) == GIF_OK;
    if (!ok) return false;
    for (const std::vector<unsigned char>& b : a.out) put(ctx, b.data(), b.size());
    a.out.clear();
    return true;
  }
  WebPData data;
  WebPDataInit(&data);
  if (WebPAnimEncoderAdd(a.webp.get(), nullptr, static_cast<int>(end), nullptr) == 0 ||
      WebPAnimEncoderAssemble(a.webp.get(), &data) == 0) {
    WebPDataClear(&data);
    return false;
  }
  put(ctx, data.bytes, data.size);
  WebPDataClear(&data);
  a.webp.reset();
  return true;
}

}  // namespace plrender
