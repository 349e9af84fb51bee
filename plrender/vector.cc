// The picture as an SVG or PDF document: cairo's vector surfaces, painted by the same paint()
// as the PNG's pixels, so that the three show one drawing.
#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <algorithm>
#include <vector>

#include "plrender/paint.h"

namespace plrender {
namespace {

// The document as cairo writes it, held until it is known to fit: past the bound the bytes
// are only counted.
struct HeldBytes {
  std::uint64_t max;
  std::vector<unsigned char> bytes;
  std::uint64_t n = 0;
};

cairo_status_t on_write(void* closure, const unsigned char* data, unsigned int n) {
  auto* s = static_cast<HeldBytes*>(closure);
  s->n += n;
  if (s->n <= s->max) s->bytes.insert(s->bytes.end(), data, data + n);
  return CAIRO_STATUS_SUCCESS;
}

// One document of at most b.shapes shapes into sink; false when cairo failed.
bool document(const Render& r, Format f, HeldBytes& sink, Budget& b) {
  // One device pixel is one unit of the document: a px of SVG, whose viewBox is then the
  // picture in pixels, and a point of PDF, which shows at 72 dpi as large as the PNG.
  cairo_surface_t* s = f == Format::svg ? cairo_svg_surface_create_for_stream(on_write, &sink, r.width, r.height)
                                        : cairo_pdf_surface_create_for_stream(on_write, &sink, r.width, r.height);
  if (f == Format::svg) {
    cairo_svg_surface_set_document_unit(s, CAIRO_SVG_UNIT_PX);
  } else {
    cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_CREATOR, "plrender");
  }
  cairo_t* cr = cairo_create(s);
  // A display list that does not start with a clear is drawn on black, as the PNG's is.
  if (r.d.shapes.empty() || !r.d.shapes.front().clear) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
  }
  paint(r, cr, &b);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  // Finishing emits the page and writes what the surface still holds: all of it, for SVG.
  cairo_surface_finish(s);
  const bool done = ok && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return done;
}

}  // namespace

Written write_vector(const Render& r, Format f, Put put, void* ctx, std::uint64_t max_size) {
  if (r.width <= 0 || r.height <= 0 || f == Format::png) return Written::failed;
  // The surfaces write nothing before the end, so paint goes by its estimate of the bytes;
  // a document that still comes out too large is made again with fewer shapes.
  Budget b;
  b.bytes = max_size;
  bool cut = false;
  for (;;) {
    HeldBytes sink{max_size, {}, 0};
    if (!document(r, f, sink, b)) return Written::failed;
    cut = cut || b.cut;
    if (sink.n <= max_size) {
      put(ctx, sink.bytes.data(), sink.bytes.size());
      return cut ? Written::cut : Written::whole;
    }
    if (b.painted == 0) return Written::failed;
    cut = true;
    b.shapes = std::min(b.painted - 1, static_cast<std::size_t>(static_cast<double>(b.painted) *
                                                                static_cast<double>(max_size) /
                                                                static_cast<double>(sink.n) * 0.9));
    b.cut = false;
  }
}

}  // namespace plrender
