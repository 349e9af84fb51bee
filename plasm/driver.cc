// The command line: options, the one output, the inputs in order, the exit status.
#include <sys/stat.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "naplps/kanji.h"
#include "naplps/operand.h"
#include "plasm/plasm.h"

namespace plasm {
namespace {

constexpr const char* version = "1.20";
constexpr const char* stdout_name = "<stdout>";

constexpr int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// True when path names an existing file that is also one of the inputs: opening it for
// writing would empty that input before it is read.
bool is_input(const char* path, const std::vector<const char*>& inputs) {
  struct stat out;
  // Only a regular file loses its contents when opened for writing: /dev/null or a pipe may
  // be both.
  if (stat(path, &out) != 0 || !S_ISREG(out.st_mode)) return false;
  for (const char* in : inputs) {
    struct stat st;
    int r = in[0] == '-' ? fstat(fileno(stdin), &st) : stat(in, &st);
    if (r == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino) return true;
  }
  return false;
}

// One input through conv; the read error, if any, is told after the input's own messages.
void input(Plasm& p, std::FILE* f, const char* label) {
  p.ifp = f;
  p.ip = p.iend = nullptr;
  p.file = label;
  p.rderr = false;
  conv(p);
  if (p.rderr) {
    std::fprintf(p.efp, "Can't read \"%s\"\n", label);
    p.err = notfound;
  }
}

}  // namespace

void usage(Plasm& p) {
  std::FILE* e = p.efp;
  std::fprintf(e, "NAPLPS converter V%s by Morvek\n", version);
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

bool numchk(Plasm& p, int v, const char* label) {
  // Above 8192 one source unit would be less than one fixed-point step.
  if (naplps::power_of_two_factor(v) && v <= naplps::max_factor) return true;
  std::fprintf(p.efp, "%s number error [%d]\n", label, v);
  return false;
}

std::string chgext(std::string_view name, std::string_view ext) {
  // The last component starts after the last "/"; the second byte of a Shift-JIS
  // character is never taken for one.
  std::size_t base = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto b = static_cast<unsigned char>(name[i]);
    if (naplps::iskanji(b))
      ++i;
    else if (b == '/')
      base = i + 1;
  }
  std::size_t dot = name.find('.', base);
  std::string out(name.substr(0, dot));
  out += ext;
  return out;
}

int run(Plasm& p, int argc, char** argv) {
  std::vector<const char*> inputs;
  const char* outname = nullptr;  // from -o; none when null
  bool to_stdout = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] != '-' || a[1] == '\0') {
      inputs.push_back(a);
      continue;
    }
    switch (upper(a[1])) {
      case '7': p.env8bit = false; break;
      case '8': p.env8bit = true; break;
      case 'A': to_stdout = false; break;
      case 'S': to_stdout = true; break;
      case 'W': p.wflag = true; break;
      case 'K': p.nonstd = true; break;
      case 'O':
        // The next argument is the name as it stands, even when it begins with "-".
        if (a[2] != '\0')
          outname = a + 2;
        else if (i + 1 < argc)
          outname = argv[++i];
        else
          outname = nullptr;
        break;
      case 'F': {
        int* factor = nullptr;
        const char* label = nullptr;
        switch (upper(a[2])) {
          case 'S':
            factor = &p.scale;
            label = "-fs option";
            break;
          case 'C':
            factor = &p.cscale;
            label = "-fc option";
            break;
          case 'A':
            factor = &p.ascale;
            label = "-fa option";
            break;
          default:
            usage(p);
            std::fprintf(p.efp, "unknown option 'f%c'\n", a[2]);
            return badopt;
        }
        // The number must be attached: -fs512.
        *factor = decimal_value(a + 3);
        if (!numchk(p, *factor, label)) return bad;
        break;
      }
      case 'H':
      case '?':
        usage(p);
        return ok;
      default:
        usage(p);
        std::fprintf(p.efp, "unknown option '%c'\n", a[1]);
        return badopt;
    }
  }
  if (inputs.empty()) {
    usage(p);
    return bad;
  }

  std::string name;
  if (outname)
    name = outname;
  else if (!to_stdout)
    name = chgext(inputs.front(), ".NPB");
  bool named = outname != nullptr || !to_stdout;
  std::FILE* out = nullptr;  // the file opened here, if any
  std::FILE* std_out = p.ofp;
  if (named) {
    if (is_input(name.c_str(), inputs)) {
      std::fprintf(p.efp, "Can't open outfile \"%s\": it is also an input\n", name.c_str());
      return noout;
    }
    out = std::fopen(name.c_str(), "wb");
    if (!out) {
      std::fprintf(p.efp, "Can't open outfile \"%s\"\n", name.c_str());
      return noout;
    }
    p.ofp = out;
  }
  // The bytes are collected in obuf and go out in blocks of io_block, each one write; the
  // stream buffers nothing. Nothing has been written to it yet, as setvbuf requires.
  std::setvbuf(p.ofp, nullptr, _IONBF, 0);
  const char* shown = named ? name.c_str() : stdout_name;
  std::fprintf(p.efp, "Output to \"%s\" ...\n", shown);

  for (const char* in : inputs) {
    if (in[0] == '-') {
      // Standard input is read where it stands and never closed.
      input(p, stdin, "<stdin>");
      continue;
    }
    std::FILE* f = std::fopen(in, "rb");
    if (!f) {
      std::fprintf(p.efp, "Not found \"%s\"\n", in);
      p.err = notfound;
      continue;
    }
    input(p, f, in);
    std::fclose(f);
  }

  // A failed write, anywhere in the run, is found here and outweighs any other status.
  bool failed = std::fflush(p.ofp) != 0 || std::ferror(p.ofp) != 0;
  if (out) {
    failed = std::fclose(out) != 0 || failed;
    p.ofp = std_out;
  }
  if (failed) {
    std::fprintf(p.efp, "Can't write outfile \"%s\"\n", shown);
    return noout;
  }
  return p.err;
}

std::string assemble(Plasm& p, std::string_view source) {
  char* buf = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buf, &size);
  if (!out) throw std::bad_alloc();
  std::FILE* ifp = p.ifp;
  std::FILE* ofp = p.ofp;
  _nflush(p);  // what is pending belongs to the stream before
  // The source is the bytes in hand, with no stream behind them.
  p.ifp = nullptr;
  p.ip = reinterpret_cast<const unsigned char*>(source.data());
  p.iend = p.ip + source.size();
  p.ofp = out;
  p.rderr = false;
  conv(p);
  std::fclose(out);
  p.ifp = ifp;
  p.ip = p.iend = nullptr;
  p.ofp = ofp;
  std::string bytes(buf, size);
  std::free(buf);
  return bytes;
}

}  // namespace plasm
