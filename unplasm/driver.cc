// Command line, output, and one header and decode loop per input.
#include <algorithm>
#include <cstdlib>

#include "naplps/kanji.h"
#include "unplasm/lister.h"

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
  if (u.to_utf8.on && std::ranges::any_of(u.infile, [](char c) { return (c & 0x80) != 0; })) {
    // The name is the system's, not Shift-JIS: it goes out as UTF-8 that plasm -u reads back.
    _nflush(u);
    cli::write_as_is(u, cli::utf8_name(u.infile));
  } else {
    _nputs(u, u.infile);
  }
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
  cli::end_utf8(u);
  std::fclose(mem);
  u.ofp = ofp;
  u.ofd = ofd;
  u.in.ifp = ifp;
  return out;
}

bool open_utf8(Unplasm& u) {
  cli::Cp932Check c;
  if (!cli::open_check(c)) return false;
  if (!cli::open_to_utf8(u)) {
    cli::close_check(c);
    return false;
  }
  // A byte of a one-byte set is no lead byte; plasm reads it back into its set.
  for (unsigned b = 0; b < 256; ++b) {
    const char s[] = {static_cast<char>(b)};
    u.byte_mapped[b] = !naplps::iskanji(static_cast<int>(b)) && cli::round_trips(c, {s, 1});
  }
  // A pair must also be one that plasm turns back into the same codes.
  for (unsigned hi = 0x20; hi < 0x80; ++hi) {
    for (unsigned lo = 0x20; lo < 0x80; ++lo) {
      const std::size_t i = (hi - 0x20) * 96 + (lo - 0x20);
      const unsigned sj = sjis[i];
      const char s[] = {static_cast<char>(sj >> 8), static_cast<char>(sj & 0xFF)};
      u.pair_mapped[i] = naplps::iskanji(static_cast<int>(sj >> 8)) && naplps::mstojis(sj) == (hi << 8 | lo) &&
                         cli::round_trips(c, {s, 2});
    }
  }
  cli::close_check(c);
  return true;
}

int run(Unplasm& u, int argc, char* argv[]) {
  // Letter, flag, value.
  const cli::Flag flags[] = {{'B', &u.binmode, true}, {'V', &u.vflag, true}, {'U', &u.utf8, true}};
  const cli::Options o{.flags = flags, .help = "?", .scale = &u.scale, .cscale = &u.cscale, .ascale = &u.ascale,
                       .efp = u.efp, .usage = [&u] { usage(u); }};
  cli::Command c;
  if (int st = cli::scan(argc, argv, o, c); st != cli::go) return st;
  u.outfile = c.outname;  // -o as the last argument leaves the standard output
  if (u.utf8 && !open_utf8(u)) {
    std::fputs("-u option: iconv has no CP932\n", u.efp);
    return bad;
  }

  if (!cli::open_output(u, u.outfile, c.inputs, u.efp)) {
    cli::close_to_utf8(u);
    return noout;
  }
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
