// Fuzz target: any source text assembles to some bytes, from a fresh state.
// Flags of byte 0: 1 = -7, 2 = -w, 4 = -k.
#include <cstdlib>

#include "fuzz/options.h"
#include "plasm/plasm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Picked o = fuzz::pick(data, size);
  plasm::Plasm p;
  p.env8bit = (o.flags & 1u) == 0;
  p.wflag = (o.flags & 2u) != 0;
  p.nonstd = (o.flags & 4u) != 0;
  p.scale = o.scale;
  p.cscale = o.cscale;
  p.ascale = o.ascale;
  // A DOMAIN with a huge length makes every pair that many bytes; bound the output so that
  // this is no hang. Only the operand loops stop there.
  p.outmax = std::uint64_t{1} << 20;
  std::FILE* messages = fuzz::sink();
  if (!messages) return 0;
  p.efp = messages;
  const std::string out = plasm::assemble(p, o.rest);
  std::fclose(messages);
  // Every input ends with SI.
  if (out.empty() || out.back() != '\x0f') std::abort();
  return 0;
}
