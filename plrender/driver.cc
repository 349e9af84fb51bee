// The command line: options, then each input rendered to a picture of its own.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "naplps/kanji.h"
#include "plrender/glyph.h"
#include "plrender/render.h"

namespace plrender {
namespace {

constexpr int default_width = 640;
constexpr int min_width = 64, max_width = 4096;
constexpr std::size_t block = std::size_t{1} << 16;  // bytes of an output block

void usage(std::FILE* e) {
  std::fprintf(e, "NAPLPS Page Renderer V%s by Morvek\n", cli::version);
  std::fputs("Usage : plrender [option] files\n", e);
  std::fputs("[option]\n", e);
  std::fputs("  -o<file>  Output to <file> (one input)\n", e);
  std::fputs("  -s        Output to stdout (one input)\n", e);
  std::fputs("  -         Input stdin\n", e);
  std::fprintf(e, "  -x#       Image width def.[%d]\n", default_width);
  std::fputs("  -l        LF also returns to the line start\n", e);
  std::fputs("  -h        Help (This messages)\n", e);
}

// The picture's name, as the assembler names its output: the input's name with its
// extension, from the first "." of its last component, replaced by ext. The second byte of a
// Shift-JIS character is never taken for a "/".
std::string chgext(std::string_view name, std::string_view ext) {
  std::size_t base = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (naplps::iskanji(b))
      ++i;
    else if (b == '/')
      base = i + 1;
  }
  std::string out(name.substr(0, name.find('.', base)));
  out += ext;
  return out;
}

// The bytes of a picture on their way out, in whole blocks.
struct Out {
  cli::Writer w;
  std::size_t len = 0;
  std::array<char, block> buf{};
};

void put(void* ctx, const unsigned char* data, std::size_t n) {
  auto* o = static_cast<Out*>(ctx);
  cli::put_long(o->w, o->buf.data(), o->len, block, {reinterpret_cast<const char*>(data), n});
}

// One page from f to the picture named, or to standard output for nullptr; true when f
// failed to read. status takes this page's errors.
bool page(Render& r, Out& out, std::FILE* f, const char* label, const char* name,
          const std::vector<const char*>& inputs, std::FILE* err, int& status) {
  if (!cli::open_output(out.w, name, inputs, err)) {
    status = cli::noout;
    return false;
  }
  std::fprintf(err, "Output to \"%s\" ...\n", cli::shown(name));
  start(r);
  const bool failed = !interpret(r, f);
  // Past a bound the page stops, and what was drawn so far is the picture.
  if (r.stop == too_long) {
    std::fprintf(err, "%s: more than %llu bytes to execute, the page is cut short\n", label,
                 static_cast<unsigned long long>(r.max_bytes));
    status = cli::bad;
  } else if (r.stop == too_many) {
    std::fprintf(err, "%s: more than %zu objects to draw, the page is cut short\n", label, r.max_objects);
    status = cli::bad;
  }
  draw(r);
  const bool made = write_png(r, put, &out);
  cli::flush(out.w, out.buf.data(), out.len);
  if (!cli::close_output(out.w, name, err)) {
    status = cli::noout;
  } else if (!made) {
    std::fprintf(err, "Can't write outfile \"%s\"\n", cli::shown(name));
    status = cli::noout;
  }
  return failed;
}

}  // namespace

int run(int argc, char** argv, std::FILE* err) {
  auto r = std::make_unique<Render>();
  std::vector<const char*> inputs;
  const char* outname = nullptr;  // the last -o
  bool to_stdout = false;
  // Only the letter after "-" counts, in either case; -o and -x take a value.
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] != '-' || a[1] == '\0') {
      inputs.push_back(a);
      continue;
    }
    switch (cli::upper(a[1])) {
      case 'O':
        // Attached, else the next argument as it stands, even when it begins with "-".
        outname = a[2] != '\0' ? a + 2 : i + 1 < argc ? argv[++i] : nullptr;
        break;
      case 'S': to_stdout = true; break;
      case 'L': r->lf_returns = true; break;
      case 'X': {
        // The number must be attached: -x1280.
        const int w = cli::decimal_value(a + 2);
        if (w < min_width || w > max_width) {
          std::fprintf(err, "-x option number error [%d]\n", w);
          return cli::bad;
        }
        r->width = w;
        r->height = w * 3 / 4;
        break;
      }
      case 'H':
      case '?': usage(err); return cli::ok;
      default:
        // The usage text first, then what was not understood.
        usage(err);
        std::fprintf(err, "unknown option '%c'\n", a[1]);
        return cli::badopt;
    }
  }
  if (inputs.empty()) {
    usage(err);
    return cli::bad;
  }
  if ((outname != nullptr || to_stdout) && inputs.size() > 1) {
    std::fputs("-o and -s take one input only\n", err);
    return cli::bad;
  }
  // The fonts once for the whole run; what is missing is said once.
  auto fonts = std::make_unique<Fonts>();
  if (const std::string missing = fonts_open(*fonts); !missing.empty()) std::fprintf(err, "plrender: %s\n", missing.c_str());
  r->fonts = fonts.get();
  int status = cli::ok;
  auto out = std::make_unique<Out>();
  cli::each_input(inputs, err, status, [&](std::FILE* f, const char* label) {
    // Without -o a picture goes beside its page; standard input's to standard output.
    const std::string beside = outname == nullptr && !to_stdout && f != stdin ? chgext(label, ".png") : "";
    const char* name = outname != nullptr ? outname : beside.empty() ? nullptr : beside.c_str();
    return page(*r, *out, f, label, name, inputs, err, status);
  });
  fonts_close(*fonts);
  return status;
}

}  // namespace plrender
