// The picture as a PNG file, written with libpng.
#include <png.h>

#include <csetjmp>

#include "plrender/render.h"

namespace plrender {
namespace {

// Speed over size: the fastest deflate level and one fixed filter. Pages are mostly flat
// areas, whose runs deflate finds unfiltered: over the corpus NONE is faster than SUB and its
// files are 14 % smaller; choosing a filter per row costs more than it saves.
constexpr int compression_level = 1;
constexpr int row_filter = PNG_FILTER_NONE;

void on_error(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
void on_warning(png_structp, png_const_charp) {}

// Where the bytes go: the caller's function and its context.
struct Destination {
  Put put;
  void* ctx;
};
void on_write(png_structp png, png_bytep data, std::size_t n) {
  const auto* s = static_cast<const Destination*>(png_get_io_ptr(png));
  s->put(s->ctx, data, n);
}
void on_flush(png_structp) {}

}  // namespace

bool write_png(const Render& r, Put put, void* ctx) {
  const auto w = static_cast<std::size_t>(r.opt.width);
  if (r.opt.width <= 0 || r.opt.height <= 0 || r.pixels.size() != w * static_cast<std::size_t>(r.opt.height)) return false;
  std::vector<png_byte> row(3 * w);
  Destination sink{put, ctx};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by a jump back here; nothing between owns resources.
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, on_write, on_flush);
  png_set_compression_level(png, compression_level);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, row_filter);
  png_set_IHDR(png, info, static_cast<png_uint_32>(r.opt.width), static_cast<png_uint_32>(r.opt.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  const std::uint32_t* px = r.pixels.data();
  for (int y = 0; y < r.opt.height; ++y, px += w) {
    png_byte* o = row.data();
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint32_t v = px[x];
      *o++ = static_cast<png_byte>(v >> 16);
      *o++ = static_cast<png_byte>(v >> 8);
      *o++ = static_cast<png_byte>(v);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace plrender
