// Writes the seed corpora of the fuzz targets from the example pages: each source with the
// default options in front for the assembler, and its bytes, assembled in the 7-bit and the
// 8-bit environment, for the disassembler and the round trip.
//   seedgen OUTDIR PAGE.src...
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "plasm/plasm.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view defaults{"\0\0\0", 3};  // flags 0, the default factors

void put(const fs::path& file, std::string_view data) {
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f << defaults << data;
  if (!f) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: seedgen OUTDIR PAGE.src...\n";
    return 1;
  }
  const fs::path out = argv[1];
  try {
    for (const char* dir : {"plasm", "unplasm", "roundtrip"}) fs::create_directories(out / dir);
    for (int i = 2; i < argc; ++i) {
      const fs::path page = argv[i];
      std::ifstream in(page, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      const std::string source = s.str(), name = page.stem().string();
      put(out / "plasm" / name, source);
      for (bool eight : {false, true}) {
        plasm::Plasm p;
        p.env8bit = eight;
        const std::string bytes = plasm::assemble(p, source);
        const std::string file = name + (eight ? "-8" : "-7");
        put(out / "unplasm" / file, bytes);
        put(out / "roundtrip" / file, bytes);
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "seedgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
