// The command line: options, the one output, the inputs in order, the exit status.
#include <cstdlib>
#include <new>

#include "plasm/plasm.h"

namespace plasm {
namespace {

// The current input through conv. A character that the conversion from UTF-8 left out
// counts as an error of the input.
void assemble_input(Plasm& p) {
  p.from_utf8.label = p.file;
  conv(p);
  if (p.from_utf8.on) cli::end_from_utf8(p.from_utf8);
  if (p.from_utf8.left_out) p.err = bad;
}

// One input through conv; true when it failed while being read.
bool input(Plasm& p, std::FILE* f, const char* label) {
  p.file = label;
  cli::set_input(p, f);
  assemble_input(p);
  return p.rderr;
}

}  // namespace

void usage(Plasm& p) {
  std::FILE* e = p.efp;
  std::fprintf(e, "NAPLPS converter V%s by Morvek\n", cli::version);
  std::fputs("Usage : plasm [option] infile\n", e);
  std::fputs("[option]\n", e);
  std::fputs("  -o<file>  Output to <file>\n", e);
  std::fputs("  -a        Output to infile.NPB (def.)\n", e);
  std::fputs("  -s        Output to stdout\n", e);
  std::fputs("  -         Input stdin\n", e);
  std::fputs("  -w        Skip WAIT\n", e);
  std::fputs("  -7        generate 7-bits code (def. 8-bits)\n", e);
  std::fputs("  -k        not convert non-standerd kanji code\n", e);
  std::fprintf(e, "  -fs#      Scale factor def.[%d]\n", p.scale);
  std::fprintf(e, "  -fc#      Color value factor def.[%d]\n", p.cscale);
  std::fprintf(e, "  -fa#      Color Addr. factor def.[%d]\n", p.ascale);
  std::fputs("  -h        Help (This messages)\n", e);
}

std::string chgext(std::string_view name, std::string_view ext) {
  std::size_t dot = name.find('.', cli::last_component(name));
  std::string out(name.substr(0, dot));
  out += ext;
  return out;
}

int run(Plasm& p, int argc, char** argv) {
  bool to_stdout = false;  // -s; -a clears it
  // Letter, flag, value it sets.
  const cli::Flag flags[] = {
      {'7', &p.env8bit, false}, {'8', &p.env8bit, true}, {'A', &to_stdout, false},
      {'S', &to_stdout, true},  {'W', &p.wflag, true},   {'K', &p.nonstd, true},
      {'U', &p.utf8, true},
  };
  const cli::Options o{.flags = flags, .help = "H?", .scale = &p.scale, .cscale = &p.cscale, .ascale = &p.ascale,
                       .efp = p.efp, .usage = [&p] { usage(p); }};
  cli::Command c;
  if (int st = cli::scan(argc, argv, o, c); st != cli::go) return st;
  if (p.utf8 && !cli::open_from_utf8(p, p.efp)) {
    std::fputs("-u option: iconv has no CP932\n", p.efp);
    return bad;
  }

  // Without -o or -s the output is named after the first input.
  std::string name;
  if (c.outname)
    name = c.outname;
  else if (!to_stdout)
    name = chgext(c.inputs.front(), ".NPB");
  const char* out = c.outname != nullptr || !to_stdout ? name.c_str() : nullptr;
  if (!cli::open_output(p, out, c.inputs, p.efp)) {
    cli::close_from_utf8(p);
    return noout;
  }
  std::fprintf(p.efp, "Output to \"%s\" ...\n", cli::shown(out));
  cli::each_input(c.inputs, p.efp, p.err, [&p](std::FILE* f, const char* label) { return input(p, f, label); });
  _nflush(p);
  cli::close_from_utf8(p);
  // A failed write outweighs any other status.
  return cli::close_output(p, out, p.efp) ? p.err : noout;
}

std::string assemble(Plasm& p, std::string_view source) {
  std::string bytes;
  std::FILE* out = cli::open_string(bytes);
  if (!out) throw std::bad_alloc();
  std::FILE* ifp = p.ifp;
  std::FILE* ofp = p.ofp;
  const int ofd = p.ofd;
  _nflush(p);  // what is pending belongs to the stream before
  // The source is the bytes in hand, with no stream behind them.
  cli::set_input(p, source);
  p.ofp = out;
  p.ofd = -1;
  assemble_input(p);
  std::fclose(out);
  p.ifp = ifp;
  p.ip = p.iend = nullptr;
  p.ofp = ofp;
  p.ofd = ofd;
  return bytes;
}

}  // namespace plasm
