// The picture as an SVG or PDF document: cairo's vector surfaces, painted by the same paint()
// as the PNG's pixels, so that the three show one drawing.
#include <cairo-pdf.h>
#include <cairo-svg.h>

#include "plrender/paint.h"

namespace plrender {
namespace {

// Where cairo's bytes go: the caller's function and its context.
struct Sink {
  Put put;
  void* ctx;
};

cairo_status_t on_write(void* closure, const unsigned char* data, unsigned int n) {
  const auto* s = static_cast<const Sink*>(closure);
  s->put(s->ctx, data, n);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool write_vector(const Render& r, Format f, Put put, void* ctx) {
  if (r.width <= 0 || r.height <= 0 || f == Format::png) return false;
  Sink sink{put, ctx};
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
  paint(r, cr);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  // Finishing emits the page and writes what the surface still holds: all of it, for SVG.
  cairo_surface_finish(s);
  const bool done = ok && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return done;
}

}  // namespace plrender
