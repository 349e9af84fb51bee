// Characters of the text sets: widths for proportional spacing.
#pragma once

namespace plrender {

/// Proportional advance d (advance = d/256 of the unit) for n = floor(256*|w|) and width
/// class k (0 narrowest .. 9 full width).
int propadvance(int n, int k);

/// Width class of a character for proportional spacing. Primary and supplementary sets by
/// their tables (space and the unlisted 0x7F: 9); every other set is full width, 9.
int widthclass(int set, int code);

}  // namespace plrender
