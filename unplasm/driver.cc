// Command line, output, and one header and decode loop per input.
#include <algorithm>
#include <cstdlib>

#include "unplasm/unplasm.h"

namespace unplasm {

void usage(Unplasm& u) {
  std::FILE* e = u.efp;
  std::fprintf(e, "Reverse NAPLPS Assembler V%s by Morvek\n", cli::version);
  std::fprintf(e, "Usage : %s [option] files\n", prgname);
  std::fprintf(e, "[option]\n");
  std::fprintf(e, "  -o<file>  Output file\n");
  std::fprintf(e, "  -b        0x1a is not EOF\n");
  std::fprintf(e, "  -v        Varbos locking shift\n");
  std::fprintf(e, "  -         Input stdin\n");
  std::fprintf(e, "  -fs#      Scale factor def.[%d]\n", u.scale);
  std::fprintf(e, "  -fc#      Color value factor def.[%d]\n", u.cscale);
  std::fprintf(e, "  -fa#      Color Addr. factor def.[%d]\n", u.ascale);
}

void header(Unplasm& u) {
  // Through obuf like every other line, so the output keeps its order and its blocks.
  char line[160];
  auto put = [&u, &line](int n) { _nputs(u, {line, static_cast<std::size_t>(std::clamp(n, 0, 159))}); };
  put(std::snprintf(line, sizeof line, "* Reverse NAPLPS Assember Ver %s\n", cli::version));
  _nputs(u, "* NAPLPS code file \"");
  _nputs(u, u.infile);
  _nputs(u, "\"\n");
  put(std::snprintf(line, sizeof line, "* Scale %d, Color value %d, Color Addr %d\n", u.scale, u.cscale,
                    u.ascale));
  // The coordinate factor twice, then the colour-value factor.
  put(std::snprintf(line, sizeof line, "* .scale %d,%d,%d\n", u.scale, u.scale, u.cscale));
}

std::string disassemble(Unplasm& u, std::string_view bytes, std::string_view name) {
  std::string out;
  std::FILE* mem = cli::open_string(out);
  if (mem == nullptr) return {};
  _nflush(u);  // what is pending belongs to the stream before
  std::FILE* const ofp = u.ofp;
  std::FILE* const ifp = u.in.ifp;
  const int ofd = u.ofd;
  u.ofp = mem;
  u.ofd = -1;
  u.infile.assign(name);
  setinput(u, bytes);
  file(u);
  _nflush(u);
  std::fclose(mem);
  u.ofp = ofp;
  u.ofd = ofd;
  u.in.ifp = ifp;
  return out;
}

int run(Unplasm& u, int argc, char* argv[]) {
  const cli::Flag flags[] = {{'B', &u.binmode, true}, {'V', &u.vflag, true}};  // letter, flag, value
  const cli::Options o{.flags = flags, .help = "?", .scale = &u.scale, .cscale = &u.cscale, .ascale = &u.ascale,
                       .efp = u.efp, .usage = [&u] { usage(u); }};
  cli::Command c;
  if (int st = cli::scan(argc, argv, o, c); st != cli::go) return st;
  u.outfile = c.outname;  // -o as the last argument leaves the standard output

  if (!cli::open_output(u, u.outfile, c.inputs, u.efp)) return noout;
  cli::each_input(c.inputs, u.efp, u.errcd, [&u](std::FILE* f, const char* label) {
    u.infile = label;
    setinput(u, f);
    file(u);  // standard input stays open; a later "-" reads on from here
    return u.in.rderr;
  });
  _nflush(u);
  // A failed write, anywhere in the run, outweighs any other status.
  if (!cli::close_output(u, u.outfile, u.efp)) u.errcd = noout;
  return u.errcd;
}

}  // namespace unplasm
