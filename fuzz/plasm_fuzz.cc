// Fuzz target: any source text assembles to some bytes, from a fresh state.
// Flags of byte 0: 1 = -7, 2 = -w, 4 = -k, 8 = -u (the source in UTF-8).
#include <cstdlib>

#include "cli/cli.h"
#include "fuzz/options.h"
#include "plasm/plasm.h"

namespace {

// A DOMAIN with a huge length makes every pair that many bytes; the operand loops stop at
// outmax. Past the 5th byte of a pair, the 6th of a triple and the 2nd of an address every
// byte is 0x40, and by the 15th, 22nd and 7th the operand's shifts have passed 32 bits: a
// fault of the loops shows within a few dozen bytes. The bound passes one output block, so
// that writing a full block, and writing on after it, stay reachable; more only costs time.
constexpr std::uint64_t outmax = plasm::io_block + 4096;
static_assert(outmax > plasm::io_block);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The messages go nowhere; one stream serves every input.
  static std::FILE* const messages = fuzz::sink();
  if (!messages) return 0;
  const fuzz::Picked o = fuzz::pick(data, size);
  plasm::Plasm p;
  p.env8bit = (o.flags & 1u) == 0;
  p.wflag = (o.flags & 2u) != 0;
  p.nonstd = (o.flags & 4u) != 0;
  p.scale = o.scale;
  p.cscale = o.cscale;
  p.ascale = o.ascale;
  p.outmax = outmax;
  p.efp = messages;
  // Without CP932 in iconv the option cannot run; the input is then read as it is.
  p.utf8 = (o.flags & 8u) != 0 && cli::open_from_utf8(p, messages);
  const std::string out = plasm::assemble(p, o.rest);
  cli::close_from_utf8(p);
  // Every input ends with SI.
  if (out.empty() || out.back() != '\x0f') std::abort();
  return 0;
}
