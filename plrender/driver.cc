// The command line: options, then each input rendered to a picture of its own.
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cli/cli.h"
#include "naplps/kanji.h"
#include "plrender/budget.h"
#include "plrender/glyph.h"
#include "plrender/pages.h"
#include "plrender/render.h"

namespace plrender {
namespace {

constexpr int default_width = 640;
constexpr int min_width = 64, max_width = 4096;
constexpr std::size_t block = std::size_t{1} << 16;  // bytes of an output block
constexpr int max_screens = 1000;                    // pictures of one page's slide show

void usage(std::FILE* e) {
  std::fprintf(e, "NAPLPS Page Renderer V%s by Morvek\n", cli::version);
  std::fputs("Usage : plrender [option] files\n", e);
  std::fputs("[option]\n", e);
  std::fputs("  -o<file>  Output to <file> (one input)\n", e);
  std::fputs("  -s        Output to stdout (one input)\n", e);
  std::fputs("  -d<dir>   Output into <dir>\n", e);
  std::fputs("  -         Input stdin\n", e);
  std::fputs("  -t<type>  Picture type png, svg or pdf def.[png]\n", e);
  std::fputs("  -m        One picture per screen (slide show)\n", e);
  std::fprintf(e, "  -x#       Image width def.[%d]\n", default_width);
  std::fputs("  -l        LF also returns to the line start (default)\n", e);
  std::fputs("  -n        LF only moves down\n", e);
  std::fputs("  -h        Help (This messages)\n", e);
}

// ORDER Format: the kinds of picture, by the name -t takes and the extension of their files.
struct Kind {
  std::string_view name, ext;
};
constexpr std::array<Kind, 3> kinds{{{"png", ".png"}, {"svg", ".svg"}, {"pdf", ".pdf"}}};

bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return cli::upper(static_cast<unsigned char>(x)) == cli::upper(static_cast<unsigned char>(y));
         });
}

// The kind whose name (by_ext: whose extension) is s, in either case, or -1.
int kind_of(std::string_view s, bool by_ext) {
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    if (same_letters(s, by_ext ? kinds[k].ext : kinds[k].name)) return static_cast<int>(k);
  }
  return -1;
}

// Where the last component of a name begins. The second byte of a Shift-JIS character is
// never taken for a "/".
std::size_t last_part(std::string_view name) {
  std::size_t base = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (naplps::iskanji(b))
      ++i;
    else if (b == '/')
      base = i + 1;
  }
  return base;
}

// A name's extension, from the last "." of its last component; empty without one.
std::string_view extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot < last_part(name) ? std::string_view{} : name.substr(dot);
}

bool is_page_extension(std::string_view ext) {
  return std::any_of(page_extensions.begin(), page_extensions.end(),
                     [ext](std::string_view p) { return same_letters(ext, p); });
}

// The name of an input's picture, ext added: a page's extension gives way to it, any other
// stays, so that "naplps.000" and "naplps.001" keep apart.
std::string picture_name(std::string_view name, std::string_view ext) {
  const std::string_view e = extension(name);
  std::string out(name.substr(0, name.size() - (is_page_extension(e) ? e.size() : 0)));
  out += ext;
  return out;
}

// -o's name without its picture extension: the stem of a slide show.
std::string without_picture_extension(std::string_view name) {
  const std::string_view e = extension(name);
  return std::string(name.substr(0, name.size() - (kind_of(e, true) >= 0 ? e.size() : 0)));
}

// The last component of name inside dir.
std::string in_dir(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name.substr(last_part(name));
  return out;
}

// The file a name stands for, so that "./x.png" and "x.png" are one.
std::string file_of(const std::string& name) {
  // Absolute first: of a relative name that does not exist yet weakly_canonical keeps it
  // relative, and of the same name once it exists gives the whole path.
  std::error_code ec;
  std::filesystem::path whole = std::filesystem::absolute(name, ec);
  if (ec) whole = name;
  const std::filesystem::path p = std::filesystem::weakly_canonical(whole, ec);
  return (ec ? whole.lexically_normal() : p).string();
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

// A page's hold on the file of its picture (with -m, of its first).
struct Claim {
  std::string file;     // as file_of gives it
  std::string picture;  // as the page names it
  std::string input;
};

// What a run writes, the same for every page.
struct Job {
  Format format = Format::png;
  bool slides = false;              // -m: a picture per screen
  std::vector<const char*> inputs;  // all of them, none of which may be overwritten
  std::unordered_map<std::string, Claim> claims;  // the pictures' files so far, each written once
  std::FILE* err = stderr;
  int status = cli::ok;             // the last error decides
  bool fonts_told = false;          // what the fonts lack has been said, if anything
  Out out;
};

// The claim of a page on its picture, or nothing, after the message, when an earlier page
// wrote that file: a run never writes one file twice.
std::optional<Claim> claim_for(Job& job, std::string picture, const char* label) {
  Claim c{file_of(picture), std::move(picture), label};
  // A map, not a list: a batch of many thousand pages asks it once a page.
  if (const auto it = job.claims.find(c.file); it != job.claims.end()) {
    const Claim& e = it->second;
    std::fprintf(job.err, "Not written \"%s\": \"%s\" is the picture of \"%s\"\n", label, e.picture.c_str(),
                 e.input.c_str());
    job.status = cli::noout;
    return std::nullopt;
  }
  return c;
}

// What the fonts lack, once per run, after the page that first opened them.
void tell_fonts(Job& job, const Fonts& fo) {
  if (job.fonts_told || !fo.tried) return;
  job.fonts_told = true;
  if (!fo.missing.empty()) std::fprintf(job.err, "plrender: %s\n", fo.missing.c_str());
}

// Opens a picture's file, or standard output for nullptr, and says so.
bool open_picture(Job& job, const char* name) {
  if (!cli::open_output(job.out.w, name, job.inputs, job.err)) {
    job.status = cli::noout;
    return false;
  }
  std::fprintf(job.err, "Output to \"%s\" ...\n", cli::shown(name));
  return true;
}

// Draws the page as it stands into the picture opened, and closes it.
void write_picture(Render& r, Job& job, const char* name) {
  bool made = false;
  Written w = Written::whole;
  if (job.format == Format::png) {
    draw(r);
    made = write_png(r, put, &job.out);
  } else {
    w = write_vector(r, job.format, put, &job.out);
    made = w != Written::failed;
  }
  cli::flush(job.out.w, job.out.buf.data(), job.out.len);
  if (!cli::close_output(job.out.w, name, job.err)) {
    job.status = cli::noout;
  } else if (!made) {
    std::fprintf(job.err, "Can't write outfile \"%s\"\n", cli::shown(name));
    job.status = cli::noout;
  } else if (w == Written::cut) {
    std::fprintf(job.err, "%s: the %s would pass %llu bytes, the picture is cut short\n", cli::shown(name),
                 job.format == Format::svg ? "SVG" : "PDF", static_cast<unsigned long long>(max_document));
    job.status = cli::bad;
  }
}

// A slide show of one page: NAME-001.png, NAME-002.png, ... each a screen that differs from
// the one before.
struct Show {
  Job& job;
  std::string stem;              // NAME
  Claim claim;                   // on NAME-001, made with the first picture
  int taken = 0;                 // pictures so far
  std::size_t objects = 0;       // objects drawn when the last was taken
  std::array<Rgb, 16> map = default_map;  // the colour map it was drawn with
  bool failed = false;           // a picture did not open: the page writes no more
};

// Something was drawn since the last picture, or the colours of what is shown changed.
bool changed(const Render& r, const Show& s) {
  return r.d.objects != s.objects || (r.d.shapes.size() > 1 && r.g.map != s.map);
}

void snapshot(Render& r, Show& s) {
  if (s.failed) return;
  // A page of many pauses would write a file for each: past the bound the show ends.
  if (s.taken == max_screens) {
    r.stop = too_many_screens;
    return;
  }
  char num[16];
  std::snprintf(num, sizeof num, "-%03d", ++s.taken);
  const std::string name = s.stem + num + std::string(kinds[static_cast<std::size_t>(s.job.format)].ext);
  s.objects = r.d.objects;
  s.map = r.g.map;
  // The show holds its name from its first picture on.
  if (s.taken == 1) s.job.claims.emplace(s.claim.file, s.claim);
  if (!open_picture(s.job, name.c_str())) {
    s.failed = true;
    return;
  }
  write_picture(r, s.job, name.c_str());
}

void screen(Render& r, void* ctx) {
  auto* s = static_cast<Show*>(ctx);
  if (!changed(r, *s)) return;
  // Each screen is drawn and written whole: a page of many pauses pays for every one. A PNG
  // costs its pixels and the points painted again, an SVG or PDF its file and the points
  // written again, as they cost the first time.
  const auto pixels = static_cast<std::uint64_t>(r.width) * static_cast<std::uint64_t>(r.height);
  const bool png = s->job.format == Format::png;
  budget::spend(r, (png ? budget::times(pixels, budget::screen_pixel) : budget::screen) +
                       budget::times(r.d.pts.size(), png ? budget::redrawn : budget::point));
  snapshot(r, *s);
}

// Past a bound the page stops, and what was drawn so far is the picture; past the nesting
// bound it goes on without the deeper calls.
void report_bounds(const Render& r, Job& job, const char* label) {
  if (r.stop == too_long) {
    std::fprintf(job.err, "%s: more than %llu bytes to execute, the page is cut short\n", label,
                 static_cast<unsigned long long>(r.max_bytes));
    job.status = cli::bad;
  } else if (r.stop == too_costly) {
    std::fprintf(job.err, "%s: more than %llu units of work to draw, the page is cut short\n", label,
                 static_cast<unsigned long long>(r.max_cost));
    job.status = cli::bad;
  } else if (r.stop == too_many_screens) {
    std::fprintf(job.err, "%s: more than %d screens, the slide show is cut short\n", label, max_screens);
    job.status = cli::bad;
  }
  // A work bound too: a macro that calls itself would otherwise end unseen.
  if (r.too_deep) {
    std::fprintf(job.err, "%s: macros nested more than %d deep, the deeper calls are skipped\n", label,
                 naplps::max_macro_depth);
    job.status = cli::bad;
  }
}

// One page from f to the picture named, or to standard output for nullptr (and no claim);
// true when f failed to read. The page is read whole before its picture opens: an input
// that fails to read gives none.
bool page(Render& r, Job& job, std::FILE* f, const char* label, const char* name, const Claim* claim) {
  start(r);
  const bool failed = !interpret(r, f);
  if (!failed && claim != nullptr) job.claims.emplace(claim->file, *claim);
  const bool open = !failed && open_picture(job, name);
  report_bounds(r, job, label);
  if (open) write_picture(r, job, name);
  return failed;
}

// One page from f as a slide show of pictures named stem-NNN; true when f failed to read.
// The screens before a read error are written, the one it cut short is not.
bool slides(Render& r, Job& job, std::FILE* f, const char* label, std::string stem, Claim claim) {
  Show s{job, std::move(stem), std::move(claim)};
  start(r);
  r.screen = screen;
  r.screen_ctx = &s;
  const bool failed = !interpret(r, f);
  r.screen = nullptr;
  r.screen_ctx = nullptr;
  report_bounds(r, job, label);
  // The final screen, and a page that never drew still gives its one picture.
  if (!failed && r.stop != too_many_screens && (s.taken == 0 || changed(r, s))) snapshot(r, s);
  return failed;
}

}  // namespace

int run(int argc, char** argv, std::FILE* err) {
  auto r = std::make_unique<Render>();
  auto job = std::make_unique<Job>();
  job->err = err;
  const char* outname = nullptr;  // the last -o
  const char* dir = nullptr;      // the last -d
  bool to_stdout = false;
  int kind = -1;                  // -t, else from -o's extension, else PNG
  // Only the letter after "-" counts, in either case; -o, -d, -t and -x take a value.
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] != '-' || a[1] == '\0') {
      job->inputs.push_back(a);
      continue;
    }
    switch (cli::upper(a[1])) {
      case 'O':
        // Attached, else the next argument as it stands, even when it begins with "-".
        outname = a[2] != '\0' ? a + 2 : i + 1 < argc ? argv[++i] : nullptr;
        break;
      case 'D':
        dir = a[2] != '\0' ? a + 2 : i + 1 < argc ? argv[++i] : "";
        break;
      case 'T': {
        // Attached, else the next argument.
        const char* t = a[2] != '\0' ? a + 2 : i + 1 < argc ? argv[++i] : "";
        kind = kind_of(t, false);
        if (kind < 0) {
          std::fprintf(err, "-t option type error [%s]\n", t);
          return cli::bad;
        }
        break;
      }
      case 'M': job->slides = true; break;
      case 'S': to_stdout = true; break;
      case 'L': r->lf_returns = true; break;
      case 'N': r->lf_returns = false; break;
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
  const std::vector<const char*>& inputs = job->inputs;
  if (inputs.empty()) {
    usage(err);
    return cli::bad;
  }
  const auto is_stdin = [](const char* n) { return n[0] == '-'; };
  if (std::count_if(inputs.begin(), inputs.end(), is_stdin) > 1) {
    std::fputs("the standard input \"-\" may be named only once\n", err);
    return cli::bad;
  }
  if (outname != nullptr && std::strcmp(outname, "-") == 0) {
    outname = nullptr;
    to_stdout = true;
  }
  if (dir != nullptr && (outname != nullptr || to_stdout)) {
    std::fputs("-d cannot be used with -o or -s\n", err);
    return cli::bad;
  }
  if ((outname != nullptr || to_stdout) && inputs.size() > 1) {
    std::fputs("-o and -s take one input only\n", err);
    return cli::bad;
  }
  if (kind < 0 && outname != nullptr) {
    // A name without an extension is a PNG; one that plrender does not write needs -t.
    const std::string_view e = extension(outname);
    kind = kind_of(e, true);
    if (kind < 0 && !e.empty()) {
      std::fprintf(err, "-o option type error [%s]: give -t or .png, .svg, .pdf\n", outname);
      return cli::bad;
    }
  }
  const bool stdin_to_stdout = outname == nullptr && std::any_of(inputs.begin(), inputs.end(), is_stdin);
  if (job->slides && (to_stdout || stdin_to_stdout)) {
    std::fputs("-m writes a file per screen, not to standard output\n", err);
    return cli::bad;
  }
  if (std::error_code ec; dir != nullptr && !std::filesystem::is_directory(dir, ec)) {
    std::fprintf(err, "-d option directory error [%s]\n", dir);
    return cli::bad;
  }
  job->format = static_cast<Format>(std::max(kind, 0));
  const std::string_view ext = kinds[static_cast<std::size_t>(job->format)].ext;
  // The fonts open at the first character that needs them, once for the whole run.
  auto fonts = std::make_unique<Fonts>();
  r->fonts = fonts.get();
  cli::each_input(inputs, err, job->status, [&](std::FILE* f, const char* label) {
    // Without -o a picture goes beside its page, or into -d; standard input's to standard
    // output, which -m has refused.
    auto draw_page = [&]() -> bool {
      if (to_stdout || (outname == nullptr && f == stdin)) return page(*r, *job, f, label, nullptr, nullptr);
      std::string name;  // the picture, or with -m the stem of the pictures
      if (outname != nullptr) {
        name = job->slides ? without_picture_extension(outname) : outname;
      } else {
        name = picture_name(label, job->slides ? std::string_view{} : ext);
        if (dir != nullptr) name = in_dir(dir, name);
      }
      std::optional<Claim> claim = claim_for(*job, job->slides ? name + "-001" + std::string(ext) : name, label);
      if (!claim) return false;
      if (job->slides) return slides(*r, *job, f, label, std::move(name), std::move(*claim));
      return page(*r, *job, f, label, name.c_str(), &*claim);
    };
    const bool failed = draw_page();
    tell_fonts(*job, *fonts);
    return failed;
  });
  fonts_close(*fonts);
  return job->status;
}

}  // namespace plrender
