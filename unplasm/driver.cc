// Command line, output, and one header and decode loop per input.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "naplps/operand.h"
#include "unplasm/unplasm.h"

namespace unplasm {

namespace {

constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr bool isblank_(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Same file as an open descriptor or a path.
bool same(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opening the output would empty a file that is still to be read. Only a regular file
// loses its contents that way: /dev/null or a pipe may be both.
bool output_is_input(const char* outfile, const std::vector<const char*>& inputs) {
  struct stat o;
  if (stat(outfile, &o) != 0 || !S_ISREG(o.st_mode)) return false;
  for (const char* in : inputs) {
    struct stat s;
    const bool got = in[0] == '-' ? fstat(0, &s) == 0 : stat(in, &s) == 0;
    if (got && same(o, s)) return true;
  }
  return false;
}

}  // namespace

void usage(Unplasm& u) {
  std::FILE* e = u.efp;
  std::fprintf(e, "Reverse NAPLPS Assembler V%s by Morvek\n", version);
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

bool numchk(Unplasm& u, int value, const char* name) {
  // Above 8192 a source unit would be less than one step and rendering would divide by zero.
  if (naplps::power_of_two_factor(value) && value <= naplps::max_factor) return true;
  std::fprintf(u.efp, "%s number error [%d]\n", name, value);
  return false;
}

int optnum(const char* s) {
  while (isblank_(*s)) ++s;
  const bool neg = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  // Magnitude held one past the limits so that both signs saturate.
  long long v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) v = std::min(v * 10 + (*s - '0'), -static_cast<long long>(INT_MIN));
  if (neg) return static_cast<int>(-v);
  return static_cast<int>(std::min(v, static_cast<long long>(INT_MAX)));
}

void header(Unplasm& u) {
  // Through obuf like every other line, so the output keeps its order and its blocks.
  char line[160];
  auto put = [&u, &line](int n) { _nputs(u, {line, static_cast<std::size_t>(std::clamp(n, 0, 159))}); };
  put(std::snprintf(line, sizeof line, "* Reverse NAPLPS Assember Ver %s\n", version));
  _nputs(u, "* NAPLPS code file \"");
  _nputs(u, u.infile);
  _nputs(u, "\"\n");
  put(std::snprintf(line, sizeof line, "* Scale %d, Color value %d, Color Addr %d\n", u.scale, u.cscale,
                    u.ascale));
  // The coordinate factor twice, then the colour-value factor.
  put(std::snprintf(line, sizeof line, "* .scale %d,%d,%d\n", u.scale, u.scale, u.cscale));
}

std::string disassemble(Unplasm& u, std::string_view bytes, std::string_view name) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* mem = open_memstream(&data, &size);
  if (mem == nullptr) return {};
  _nflush(u);  // what is pending belongs to the stream before
  std::FILE* const ofp = u.ofp;
  std::FILE* const ifp = u.ifp;
  const int ofd = u.ofd;
  u.ofp = mem;
  u.ofd = -1;
  u.infile.assign(name);
  setinput(u, bytes);
  file(u);
  _nflush(u);
  std::fclose(mem);
  std::string out(data, size);
  std::free(data);
  u.ofp = ofp;
  u.ofd = ofd;
  u.ifp = ifp;
  return out;
}

int run(Unplasm& u, int argc, char* argv[]) {
  std::vector<const char*> inputs;
  bool outset = false;  // -o seen; outfile nullptr then means standard output
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] != '-') {
      inputs.push_back(a);
      continue;
    }
    // Only the letter after "-" selects; the rest is ignored but by -o and -f.
    switch (upper(a[1])) {
      case '\0': inputs.push_back(a); break;
      case 'O':
        outset = true;
        if (a[2] != '\0')
          u.outfile = a + 2;
        else
          u.outfile = i + 1 < argc ? argv[++i] : nullptr;
        break;
      case 'B': u.binmode = true; break;
      case 'V': u.vflag = true; break;
      case 'F': {
        int* factor = nullptr;
        const char* name = nullptr;
        switch (upper(a[2])) {
          case 'S': factor = &u.scale, name = "-fs option"; break;
          case 'C': factor = &u.cscale, name = "-fc option"; break;
          case 'A': factor = &u.ascale, name = "-fa option"; break;
          default:
            // "-f" alone reports the NUL that ends it.
            usage(u);
            std::fprintf(u.efp, "unknown option 'f%c'\n", a[2]);
            return badopt;
        }
        *factor = optnum(a + 3);
        if (!numchk(u, *factor, name)) return bad;
        break;
      }
      case '?': usage(u); return ok;
      default:
        usage(u);
        std::fprintf(u.efp, "unknown option '%c'\n", a[1]);
        return badopt;
    }
  }
  if (inputs.empty()) {
    usage(u);
    return bad;
  }

  const bool named = outset && u.outfile != nullptr;
  if (named) {
    if (output_is_input(u.outfile, inputs)) {
      std::fprintf(u.efp, "Can't open outfile \"%s\": it is also an input\n", u.outfile);
      return noout;
    }
    std::FILE* f = std::fopen(u.outfile, "wb");
    if (f == nullptr) {
      std::fprintf(u.efp, "Can't open outfile \"%s\"\n", u.outfile);
      return noout;
    }
    u.ofp = f;
  }
  // Full buffering in blocks of obuf_size is done in obuf, and each block is one write to
  // the stream's descriptor; the stream itself buffers nothing.
  std::setvbuf(u.ofp, nullptr, _IONBF, 0);
  u.ofd = fileno(u.ofp);

  for (const char* in : inputs) {
    if (in[0] == '-') {
      u.infile = "<stdin>";
      setinput(u, stdin);
      file(u);  // standard input stays open; a later "-" reads on from here
    } else {
      std::FILE* f = std::fopen(in, "rb");
      if (f == nullptr) {
        std::fprintf(u.efp, "Not found \"%s\"\n", in);
        u.errcd = notfound;
        continue;
      }
      u.infile = in;
      setinput(u, f);
      file(u);
      std::fclose(f);
    }
    if (u.rderr) {
      std::fprintf(u.efp, "Can't read \"%s\"\n", u.infile.c_str());
      u.errcd = notfound;
    }
  }

  _nflush(u);
  bool werr = std::fflush(u.ofp) != 0 || std::ferror(u.ofp) != 0 || u.werr;
  if (named && std::fclose(u.ofp) != 0) werr = true;
  if (named) u.ofp = stdout;
  u.ofd = -1;
  if (werr) {
    std::fprintf(u.efp, "Can't write outfile \"%s\"\n", named ? u.outfile : "<stdout>");
    u.errcd = noout;
  }
  return u.errcd;
}

}  // namespace unplasm
