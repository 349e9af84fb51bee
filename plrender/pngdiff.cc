// pngdiff: how far apart two pictures of one size are, for the tests that check a picture
// against another renderer's, or against a committed one.
//
//   pngdiff A.png B.png [LIMIT]
//
// Both are read as 8-bit RGB, any transparency composited onto black. Prints the mean
// absolute difference of each channel, in levels of 255, and exits 0 when none is above
// LIMIT (default 0), 1 when one is, 2 when a picture cannot be read or the sizes differ.
#include <png.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Picture {
  png_uint_32 w = 0, h = 0;
  std::vector<png_byte> rgb;
};

bool load(const char* path, Picture& p) {
  png_image im{};
  im.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&im, path) == 0) {
    std::fprintf(stderr, "pngdiff: %s: %s\n", path, im.message);
    return false;
  }
  im.format = PNG_FORMAT_RGB;
  p.w = im.width;
  p.h = im.height;
  p.rgb.resize(PNG_IMAGE_SIZE(im));
  const png_color black{0, 0, 0};
  if (png_image_finish_read(&im, &black, p.rgb.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "pngdiff: %s: %s\n", path, im.message);
    png_image_free(&im);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fputs("usage: pngdiff A.png B.png [LIMIT]\n", stderr);
    return 2;
  }
  const double limit = argc == 4 ? std::strtod(argv[3], nullptr) : 0;
  Picture a, b;
  if (!load(argv[1], a) || !load(argv[2], b)) return 2;
  if (a.w != b.w || a.h != b.h) {
    std::fprintf(stderr, "pngdiff: %s is %ux%u, %s is %ux%u\n", argv[1], a.w, a.h, argv[2], b.w, b.h);
    return 2;
  }
  std::array<double, 3> sum{};
  for (std::size_t i = 0; i < a.rgb.size(); ++i) sum[i % 3] += std::abs(a.rgb[i] - b.rgb[i]);
  const double n = static_cast<double>(a.w) * static_cast<double>(a.h);
  bool over = false;
  for (double& s : sum) {
    s /= n;
    over = over || s > limit;
  }
  std::printf("mean difference per channel (of 255): red %.3f, green %.3f, blue %.3f; limit %g\n", sum[0], sum[1],
              sum[2], limit);
  return over ? 1 : 0;
}
