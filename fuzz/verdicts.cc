// Prints the round trip's verdict on each file, one line per file and option set, so that two
// builds of the judge can be compared on the same inputs:
//   roundtrip_verdicts FILE...  ->  FILE<TAB>OPTIONS<TAB>VERDICT [NOTES]
// The option sets are the one the fuzz target picks from the file's leading bytes, then the
// whole file under each of the flags -b and -v with a few factor sets.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/options.h"
#include "fuzz/roundtrip.h"

namespace {

std::string slurp(const char* path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void print(const char* path, const std::string& set, const roundtrip::Result& r) {
  std::printf("%s\t%s\t%s\n", path, set.c_str(), roundtrip::describe(r).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  struct Factors {
    int scale, cscale, ascale;
  };
  // The defaults, the smallest, the largest, and a mix that keeps fine steps.
  constexpr Factors factors[] = {{256, 8, 16}, {4, 4, 4}, {8192, 8192, 8192}, {4, 64, 8192}};
  for (int i = 1; i < argc; ++i) {
    const std::string bytes = slurp(argv[i]);
    const fuzz::Picked p = fuzz::pick(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    print(argv[i], "picked", roundtrip::check(p.rest, roundtrip::options(p)));
    for (const Factors& f : factors)
      for (unsigned flags = 0; flags < 4; ++flags) {
        const roundtrip::Options o{(flags & 1u) != 0, (flags & 2u) != 0, f.scale, f.cscale, f.ascale};
        const std::string set = std::string(o.binmode ? "-b" : "") + (o.vflag ? "-v" : "") + " fs" +
                                std::to_string(f.scale) + " fc" + std::to_string(f.cscale) + " fa" +
                                std::to_string(f.ascale);
        print(argv[i], set, roundtrip::check(bytes, o));
      }
  }
  return 0;
}
