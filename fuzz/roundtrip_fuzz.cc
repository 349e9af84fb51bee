// Fuzz target: the round trip bytes -> unplasm -> plasm -7 -> unplasm -> plasm -7 changes
// nothing in the second pass but the known differences. Flags of byte 0: 1 = -b, 2 = -v.
#include <cstdio>
#include <cstdlib>

#include "fuzz/options.h"
#include "fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Picked p = fuzz::pick(data, size);
  roundtrip::Options o;
  o.binmode = (p.flags & 1u) != 0;
  o.vflag = (p.flags & 2u) != 0;
  o.scale = p.scale;
  o.cscale = p.cscale;
  o.ascale = p.ascale;
  const roundtrip::Result r = roundtrip::check(p.rest, o);
  if (r.verdict == roundtrip::Verdict::fault) {
    std::fprintf(stderr, "round trip: %s\n", roundtrip::describe(r).c_str());
    std::abort();
  }
  return 0;
}
