// Fuzz target: the round trip bytes -> unplasm -> plasm -7 -> unplasm -> plasm -7 changes
// nothing in the second pass but the known differences. Flags of byte 0: 1 = -b, 2 = -v.
#include <cstdio>
#include <cstdlib>

#include "fuzz/options.h"
#include "fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Picked p = fuzz::pick(data, size);
  const roundtrip::Result r = roundtrip::check(p.rest, roundtrip::options(p));
  if (r.verdict == roundtrip::Verdict::fault) {
    std::fprintf(stderr, "round trip: %s\n", roundtrip::describe(r).c_str());
    std::abort();
  }
  return 0;
}
