// Text for the interpreter: characters in their fields, the cursor and its controls, text
// attributes, repetition and word wrap.
#pragma once

#include <span>

#include "plrender/render.h"

namespace plrender {

/// Graphic characters of one set as the decoder hands them over. end: where the bytes end in
/// the page, for the clock of each character's last byte, no earlier than since; 0 when they
/// came from a macro or a definition, which all appear at the clock as it is.
void characters(Render& r, int set, std::span<const std::uint8_t> bytes, std::uint64_t since = 0,
                std::uint64_t end = 0);
/// A cursor control of C0: APB, APF, APD, APU, APR or APH.
void cursor_control(Render& r, int code);
/// A C1 text attribute; the others are not for text.
void attribute(Render& r, int index);
/// REPEAT: the last character n more times; to_eol (REPTEOL) up to the end of the line.
void repeat(Render& r, int n, bool to_eol);
/// Something other than a character comes: the word being gathered and a waiting accent are
/// drawn. other: it is no cursor control either, so REPEAT and an auto new line's skip end.
void text_break(Render& r, bool other = true);
/// The cursor to the upper-left character position of the field.
void home(Render& r);
/// The cursor follows the drawing point where they are coupled.
void point_moved(Render& r);

}  // namespace plrender
