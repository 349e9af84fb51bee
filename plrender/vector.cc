// The picture as an SVG or PDF document: cairo's vector surfaces, painted by the same paint()
// as the PNG's pixels, so that the three show one drawing.
#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "plrender/book.h"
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

// The PDF's creation date: SOURCE_DATE_EPOCH's, else the epoch itself, so that a page makes
// the same bytes on every run. A value that is no count of seconds up to the year 9999 counts
// as unset.
std::string creation_date() {
  constexpr std::uint64_t last = 253402300799;  // 9999-12-31T23:59:59Z
  std::uint64_t t = 0;
  if (const char* e = std::getenv("SOURCE_DATE_EPOCH"); e != nullptr && *e != '\0') {
    std::uint64_t v = 0;
    const char* p = e;
    for (; *p >= '0' && *p <= '9' && v <= last; ++p) v = v * 10 + static_cast<std::uint64_t>(*p - '0');
    if (*p == '\0' && v <= last) t = v;
  }
  using namespace std::chrono;
  const sys_seconds at{seconds{static_cast<std::int64_t>(t)}};
  const sys_days day = floor<days>(at);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> hms{at - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return text;
}

// What a PDF says of itself.
void metadata(cairo_surface_t* s) {
  cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_CREATOR, "plrender");
  cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_CREATE_DATE, creation_date().c_str());
}

// A display list that does not start with a clear is drawn on black, as the PNG's is.
void background(const Render& r, cairo_t* cr) {
  if (r.d.shapes.empty() || !r.d.shapes.front().clear) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
  }
}

// One document of at most b.shapes shapes into sink; false when cairo failed.
bool document(const Render& r, Format f, HeldBytes& sink, Budget& b) {
  // One device pixel is one unit of the document: a px of SVG, whose viewBox is then the
  // picture in pixels, and a point of PDF, which shows at 72 dpi as large as the PNG.
  cairo_surface_t* s = f == Format::svg ? cairo_svg_surface_create_for_stream(on_write, &sink, r.opt.width, r.opt.height)
                                        : cairo_pdf_surface_create_for_stream(on_write, &sink, r.opt.width, r.opt.height);
  if (f == Format::svg) {
    cairo_svg_surface_set_document_unit(s, CAIRO_SVG_UNIT_PX);
  } else {
    metadata(s);
  }
  cairo_t* cr = cairo_create(s);
  background(r, cr);
  paint(r.d, r.opt.width, r.opt.height, cr, &b);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  // Finishing emits the page and writes what the surface still holds: all of it, for SVG.
  cairo_surface_finish(s);
  const bool done = ok && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return done;
}

}  // namespace

struct Book {
  // Every byte is kept: the bound is checked as the pages come, and the page that passes it
  // is the last, whole.
  HeldBytes sink{UINT64_MAX, {}, 0};
  std::uint64_t max = max_document;
  std::size_t pages = 0;
  cairo_surface_t* s = nullptr;
  bool failed = false;  // cairo failed: nothing to write
  bool cut = false;     // a page cut short at the bound, or left out
};

void BookClose::operator()(Book* b) const {
  if (b->s != nullptr) cairo_surface_destroy(b->s);
  delete b;
}

BookPtr open_book(const Render& r, std::uint64_t max_size) {
  BookPtr b(new Book);
  b->max = max_size;
  b->s = cairo_pdf_surface_create_for_stream(on_write, &b->sink, r.opt.width, r.opt.height);
  metadata(b->s);
  b->failed = r.opt.width <= 0 || r.opt.height <= 0 || cairo_surface_status(b->s) != CAIRO_STATUS_SUCCESS;
  return b;
}

void add_page(Book& b, const Render& r) {
  if (b.failed) return;
  // What the end of the document takes, about: the trailer, and for each page its entries in
  // the page tree and the cross-reference table.
  const std::uint64_t end = 1024 + 128 * static_cast<std::uint64_t>(b.pages + 1);
  if (b.sink.n + end >= b.max) {
    b.cut = true;
    return;
  }
  Budget budget;
  budget.bytes = b.max - end - b.sink.n;
  cairo_t* cr = cairo_create(b.s);
  background(r, cr);
  paint(r.d, r.opt.width, r.opt.height, cr, &budget);
  // The page goes out now, to the sink: what it took is known before the next.
  cairo_show_page(cr);
  b.failed = cairo_status(cr) != CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  ++b.pages;
  b.cut = b.cut || budget.cut;
}

Written close_book(Book& b, Put put, void* ctx) {
  if (b.s == nullptr) return Written::failed;
  cairo_surface_finish(b.s);
  b.failed = b.failed || cairo_surface_status(b.s) != CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(b.s);
  b.s = nullptr;
  if (b.failed) return Written::failed;
  put(ctx, b.sink.bytes.data(), b.sink.bytes.size());
  return b.cut ? Written::cut : Written::whole;
}

Written write_vector(const Render& r, Format f, Put put, void* ctx, std::uint64_t max_size) {
  if (r.opt.width <= 0 || r.opt.height <= 0 || (f != Format::svg && f != Format::pdf)) return Written::failed;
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
