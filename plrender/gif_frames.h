// A GIF read back as a player shows it, for the tests and benchmarks of the encoder: each
// image composed over the ones before (plrender writes no disposal but leave-in-place).
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace plrender {

struct GifFrame {
  std::vector<std::uint32_t> pixels;  // the whole picture after the image, 0x00RRGGBB
  std::uint64_t ms = 0;               // how long it is shown
  std::array<int, 4> box{};           // the image's left, top, width, height
  int disposal = 0;                   // its graphic control block's disposal mode
};
struct GifFrames {
  bool ok = false;  // read whole, every image with a palette
  int w = 0, h = 0;
  bool loops = false;  // a NETSCAPE2.0 extension
  std::vector<GifFrame> frames;
};

inline GifFrames read_gif_frames(const std::string& bytes) {
  struct In {
    const std::string* data;
    std::size_t pos;
  } in{&bytes, 0};
  auto read = [](GifFileType* g, GifByteType* buf, int n) {
    auto* r = static_cast<In*>(g->UserData);
    const std::size_t k = std::min(static_cast<std::size_t>(n), r->data->size() - r->pos);
    std::memcpy(buf, r->data->data() + r->pos, k);
    r->pos += k;
    return static_cast<int>(k);
  };
  GifFrames out;
  int err = 0;
  GifFileType* g = DGifOpen(&in, read, &err);
  if (g == nullptr) return out;
  out.ok = DGifSlurp(g) == GIF_OK;
  out.w = g->SWidth;
  out.h = g->SHeight;
  std::vector<std::uint32_t> canvas(static_cast<std::size_t>(out.w) * static_cast<std::size_t>(out.h), 0);
  for (int i = 0; out.ok && i < g->ImageCount; ++i) {
    const SavedImage& s = g->SavedImages[i];
    for (int e = 0; i == 0 && e < s.ExtensionBlockCount; ++e) {
      const ExtensionBlock& b = s.ExtensionBlocks[e];
      if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 && std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0)
        out.loops = true;
    }
    GraphicsControlBlock gcb{};
    out.ok = DGifSavedExtensionToGCB(g, i, &gcb) == GIF_OK;
    const GifImageDesc& id = s.ImageDesc;
    const ColorMapObject* map = id.ColorMap != nullptr ? id.ColorMap : g->SColorMap;
    if (!out.ok || map == nullptr || id.Left < 0 || id.Top < 0 || id.Left + id.Width > out.w ||
        id.Top + id.Height > out.h) {
      out.ok = false;
      break;
    }
    for (int y = 0; y < id.Height; ++y)
      for (int x = 0; x < id.Width; ++x) {
        const GifColorType c = map->Colors[s.RasterBits[y * id.Width + x]];
        canvas[static_cast<std::size_t>((id.Top + y) * out.w + id.Left + x)] =
            std::uint32_t{c.Red} << 16 | std::uint32_t{c.Green} << 8 | c.Blue;
      }
    out.frames.push_back({canvas, static_cast<std::uint64_t>(gcb.DelayTime) * 10,
                          {id.Left, id.Top, id.Width, id.Height}, gcb.DisposalMode});
  }
  DGifCloseFile(g, &err);
  return out;
}

}  // namespace plrender
