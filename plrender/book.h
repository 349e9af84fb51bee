// A PDF of a page per screen: a slide show in one document (-m -t pdf).
#pragma once

#include <cstdint>
#include <memory>

#include "plrender/render.h"

namespace plrender {

/// The document as its pages come; opaque.
struct Book;
struct BookClose {
  void operator()(Book* b) const;
};
using BookPtr = std::unique_ptr<Book, BookClose>;

/// A new document whose pages are r.opt.width by r.opt.height points, as write_vector's PDF,
/// of at most about max_size bytes.
BookPtr open_book(const Render& r, std::uint64_t max_size = max_document);
/// Adds r's display list as the next page, in the colour map as it is now. Pages share the
/// bound of one document: a page gets the bytes that are left, and once they are spent the
/// pages that come are left out.
void add_page(Book& b, const Render& r);
/// Ends the document and writes it through put: failed, whole, or cut when a page was cut
/// short or left out at the bound.
Written close_book(Book& b, Put put, void* ctx);

}  // namespace plrender
