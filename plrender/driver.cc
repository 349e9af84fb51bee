// The command line: options, then each input rendered to a picture of its own.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cli/cli.h"
#include "plrender/anim.h"
#include "plrender/book.h"
#include "plrender/budget.h"
#include "plrender/glyph.h"
#include "plrender/html.h"
#include "plrender/pages.h"
#include "plrender/play.h"
#include "plrender/render.h"

namespace plrender {
namespace {

constexpr int default_width = 640, default_height = 480;
constexpr int min_width = 64, max_width = 4096;
constexpr int min_height = 48, max_height = 3072;  // of the widths, at 4:3
constexpr std::size_t block = std::size_t{1} << 16;  // bytes of an output block
constexpr int max_screens = 1000;                    // pictures of one page's slide show
constexpr int default_bps = 1200, max_bps = 1000000;  // -r: the line's speed
constexpr int max_tail = 36000;                      // -e: tenths of a second of blinking at the end
constexpr const char* me = "plrender";               // in front of the messages about files

void usage(std::FILE* e) {
  std::fprintf(e, "NAPLPS Page Renderer V%s by the %s authors\n", cli::version, cli::project);
  std::fputs("Usage : plrender [option] files\n", e);
  std::fputs("[option]\n", e);
  std::fputs("  -o<file>  Output to <file> (one input)\n", e);
  std::fputs("  -s        Output to stdout (one input)\n", e);
  std::fputs("  -d<dir>   Output into <dir>\n", e);
  std::fputs("  -         Input stdin\n", e);
  std::fputs("  -t<type>  Picture type png, svg, pdf, gif, webp or html def.[png]\n", e);
  std::fputs("  -m        One picture per screen (slide show; a PDF of a page per screen)\n", e);
  std::fputs("  -a        The page as it plays: an animation, GIF or WebP def.[gif]\n", e);
  std::fprintf(e, "  -r#       Line speed, bits a second; 0 at once def.[%d]\n", default_bps);
  std::fputs("  -e#       Tenths of a second of blinking after the end def.[two cycles]\n", e);
  std::fputs("  -p        Play the animation or web page once\n", e);
  std::fprintf(e, "  -x#       Image width def.[%d]\n", default_width);
  std::fprintf(e, "  -y#       Image height def.[%d]\n", default_height);
  std::fputs("  -l        LF also returns to the line start (default)\n", e);
  std::fputs("  -n        LF only moves down\n", e);
  std::fputs("  -q        No \"Output to\" lines\n", e);
  std::fputs("  -h        Help (this text)\n", e);
  std::fputs("  --help    This text on stdout\n", e);
  std::fputs("  --version The version on stdout\n", e);
}

// ORDER Format: the kinds of picture, by the name -t takes and the extension of their files.
struct Kind {
  std::string_view name, ext;
};
constexpr std::array<Kind, 6> kinds{{{"png", ".png"}, {"svg", ".svg"}, {"pdf", ".pdf"}, {"gif", ".gif"}, {"webp", ".webp"}, {"html", ".html"}}};

bool animated(Format f) { return f == Format::gif || f == Format::webp; }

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

// A name's extension, from the last "." of its last component; empty without one.
std::string_view extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot < cli::last_component(name) ? std::string_view{} : name.substr(dot);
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
  out += name.substr(cli::last_component(name));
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
  bool book = false;                // -m -t pdf: one document, a page per screen
  bool quiet = false;               // -q: no "Output to" lines
  bool once = false;                // -p: the animation plays once
  int tail = -1;                    // -e: tenths of a second of blinking after the end; -1 two cycles
  std::vector<const char*> inputs;  // all of them, none of which may be overwritten
  std::unordered_map<std::string, Claim> claims;  // the pictures' files so far, each written once
  std::FILE* err = stderr;
  int status = cli::ok;             // the last error decides
  int read_errno = 0;               // why the page's input failed to read
  bool fonts_told = false;          // what the fonts lack has been said, if anything
  std::vector<IndexEntry> index;    // -t html -d: the players written into the directory
  bool indexed = false;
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

// Interprets the page from f; false, keeping why, when it failed to read.
bool interpret_page(Render& r, Job& job, std::FILE* f) {
  errno = 0;
  const bool read = interpret(r, f);
  job.read_errno = read ? 0 : errno != 0 ? errno : EIO;
  return read;
}

// Opens a picture's file, or standard output for nullptr, and says so.
bool open_picture(Job& job, const char* name) {
  if (!cli::open_output(job.out.w, name, job.inputs, job.err, me)) {
    job.status = cli::noout;
    return false;
  }
  if (!job.quiet) std::fprintf(job.err, "Output to \"%s\" ...\n", cli::shown(name));
  return true;
}

// Closes the picture opened, whose bytes have been put, and says what went wrong.
void close_picture(Job& job, const char* name, Written w) {
  cli::flush(job.out.w, job.out.buf.data(), job.out.len);
  if (!cli::close_output(job.out.w, name, job.err, me)) {
    job.status = cli::noout;
  } else if (w == Written::failed) {
    cli::said(job.err, me, "Can't write outfile", cli::shown(name), -1, "the picture could not be made");
    job.status = cli::noout;
  } else if (w == Written::cut) {
    std::fprintf(job.err, "%s: the %s would pass %llu bytes, the picture is cut short\n", cli::shown(name),
                 job.format == Format::svg ? "SVG" : job.format == Format::pdf ? "PDF" : "HTML",
                 static_cast<unsigned long long>(max_document));
    job.status = cli::bad;
  }
}

// Draws the page as it stands into the picture opened, and closes it; a web page plays
// the scenes of doc.
void write_picture(Render& r, Job& job, const char* name, const HtmlDoc* doc = nullptr, const char* label = "") {
  Written w = Written::failed;
  if (doc != nullptr) {
    // As an animation ends: -e's tail, else two cycles of blinking; -p plays once.
    PlayEnd e;
    e.tail = job.tail >= 0 ? std::uint64_t(job.tail) * 100 : blink_tail(doc->blinks);
    e.loop = !job.once;
    const std::string_view l(label);
    w = finish(*doc, e, l.substr(cli::last_component(l)), put, &job.out);
  } else if (job.format == Format::png) {
    draw(r);
    if (write_png(r, put, &job.out)) w = Written::whole;
  } else {
    w = write_vector(r, job.format, put, &job.out);
  }
  close_picture(job, name, w);
}

// A slide show of one page: NAME-001.png, NAME-002.png, ... each a screen that differs from
// the one before; or, into a book, the pages of one PDF.
struct Show {
  Job& job;
  std::string stem;              // NAME
  Claim claim;                   // on NAME-001, made with the first picture
  Book* book = nullptr;          // -m -t pdf: each screen a page of it, and no files
  int taken = 0;                 // pictures so far
  std::size_t objects = 0;       // objects drawn when the last was taken
  std::array<Rgb, 16> map = default_map;  // the colour map it was drawn with
  bool failed = false;           // a picture did not open: the page writes no more
};

// Something was drawn since the last picture, or the colours of what is shown changed.
bool changed(const Render& r, const Show& s) {
  return r.d.objects != s.objects || (r.d.shapes.size() > 1 && r.d.map != s.map);
}

void snapshot(Render& r, Show& s) {
  if (s.failed) return;
  // A page of many pauses would write a file for each: past the bound the show ends.
  if (s.taken == max_screens) {
    r.stop = too_many_screens;
    return;
  }
  ++s.taken;
  s.objects = r.d.objects;
  s.map = r.d.map;
  if (s.book != nullptr) {
    add_page(*s.book, r);
    return;
  }
  char num[16];
  std::snprintf(num, sizeof num, "-%03d", s.taken);
  const std::string name = s.stem + num + std::string(kinds[static_cast<std::size_t>(s.job.format)].ext);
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
  const auto pixels = static_cast<std::uint64_t>(r.opt.width) * static_cast<std::uint64_t>(r.opt.height);
  const bool png = s->job.format == Format::png;
  budget::spend(r, (png ? budget::times(pixels, budget::screen_pixel) : budget::screen) +
                       budget::times(r.d.points, png ? budget::redrawn : budget::point));
  snapshot(r, *s);
}

// Past a bound the page stops, and what was drawn so far is the picture; past the nesting
// bound it goes on without the deeper calls.
void report_bounds(const Render& r, Job& job, const char* label) {
  if (r.stop == too_long) {
    std::fprintf(job.err, "%s: more than %llu bytes to execute, the page is cut short\n", label,
                 static_cast<unsigned long long>(r.opt.max_bytes));
    job.status = cli::bad;
  } else if (r.stop == too_costly) {
    std::fprintf(job.err, "%s: more than %llu units of work to draw, the page is cut short\n", label,
                 static_cast<unsigned long long>(r.opt.max_cost));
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

// A fresh page from f with one of the interpreter's hooks set to fn and ctx while it runs;
// true when f failed to read.
bool interpret_fresh(Render& r, Job& job, std::FILE* f, Screen Options::*hook, void* Options::*hook_ctx, Screen fn,
                     void* ctx) {
  start(r);
  r.opt.*hook = fn;
  r.opt.*hook_ctx = ctx;
  const bool failed = !interpret_page(r, job, f);
  r.opt.*hook = nullptr;
  r.opt.*hook_ctx = nullptr;
  return failed;
}

// One page from f to the picture named, or to standard output for nullptr (and no claim);
// true when f failed to read. The page is read whole before its picture opens: an input
// that fails to read gives none.
bool page(Render& r, Job& job, std::FILE* f, const char* label, const char* name, const Claim* claim) {
  std::unique_ptr<HtmlDoc> doc;
  bool failed = false;
  if (job.format == Format::html) {
    doc = std::make_unique<HtmlDoc>();
    doc->width = r.opt.width;
    doc->height = r.opt.height;
    failed = interpret_fresh(r, job, f, &Options::scene, &Options::scene_ctx, html_scene, doc.get());
    html_end(*doc, r);
  } else {
    start(r);
    failed = !interpret_page(r, job, f);
  }
  if (!failed && claim != nullptr) job.claims.emplace(claim->file, *claim);
  const bool open = !failed && open_picture(job, name);
  report_bounds(r, job, label);
  if (open) write_picture(r, job, name, doc.get(), label);
  // An index lists the players with a small still of each.
  if (open && job.indexed && name != nullptr) {
    const std::string_view n(name);
    const std::string_view l(label);
    job.index.push_back({std::string(l.substr(cli::last_component(l))), std::string(n.substr(cli::last_component(n))),
                         still_png(r.d, 160, 120)});
  }
  return failed;
}

// Interprets the page from f through a show; true when f failed to read. The screens before
// a read error are taken, the one it cut short is not.
bool run_show(Render& r, Job& job, std::FILE* f, Show& s) {
  return interpret_fresh(r, job, f, &Options::screen, &Options::screen_ctx, screen, &s);
}

// The final screen is taken when the page ended whole and it differs; a page that never drew
// still gives its one picture.
bool take_last(const Render& r, const Show& s, bool failed) {
  return !failed && r.stop != too_many_screens && (s.taken == 0 || changed(r, s));
}

// One page from f as a slide show of pictures named stem-NNN; true when f failed to read.
bool slides(Render& r, Job& job, std::FILE* f, const char* label, std::string stem, Claim claim) {
  Show s{job, std::move(stem), std::move(claim)};
  const bool failed = run_show(r, job, f, s);
  report_bounds(r, job, label);
  if (take_last(r, s, failed)) snapshot(r, s);
  return failed;
}

// One page from f as one PDF of a page per screen, to the file named or to standard output
// for nullptr (and no claim); true when f failed to read. It is written once the page has
// ended, with the screens before a read error, as a show keeps its pictures.
bool book(Render& r, Job& job, std::FILE* f, const char* label, const char* name, const Claim* claim) {
  BookPtr b = open_book(r);
  Show s{job, {}, {}, b.get()};
  const bool failed = run_show(r, job, f, s);
  if (take_last(r, s, failed)) snapshot(r, s);
  if (s.taken != 0 && claim != nullptr) job.claims.emplace(claim->file, *claim);
  const bool open = s.taken != 0 && open_picture(job, name);
  report_bounds(r, job, label);
  if (open) close_picture(job, name, close_book(*b, put, &job.out));
  return failed;
}

// Hands a frame of the player to the animation.
bool add_frame(void* ctx, const std::uint32_t* pixels, std::uint64_t at) {
  return add(*static_cast<Animation*>(ctx), pixels, at);
}

// One page from f as it plays, to the animation named or to standard output for nullptr (and
// no claim); true when f failed to read. Its frames are made as the page is read, and the
// file opens once it has ended, as a still's does.
bool animation(Render& r, Job& job, std::FILE* f, const char* label, const char* name, const Claim* claim) {
  Animation a;
  const bool began =
      begin(a, job.format == Format::webp ? Motion::webp : Motion::gif, r.opt.width, r.opt.height, !job.once);
  Player p;
  p.width = r.opt.width;
  p.height = r.opt.height;
  p.frame = add_frame;
  p.frame_ctx = &a;
  p.max_cost = budget::times(r.opt.max_cost, 16);
  // Played once, the last picture stays; looping, it stays a while before the page starts again.
  p.hold = job.once ? frame_ms : 5000;
  const bool failed = interpret_fresh(r, job, f, &Options::scene, &Options::scene_ctx, scene, &p);
  const std::uint64_t tail =
      job.tail >= 0 ? std::uint64_t(job.tail) * 100 : blink_tail(blink_processes(r.d));
  const std::uint64_t end = finish(p, r, tail);
  if (!failed && claim != nullptr) job.claims.emplace(claim->file, *claim);
  const bool open = !failed && open_picture(job, name);
  report_bounds(r, job, label);
  if (p.cut == Cut::too_long) {
    std::fprintf(job.err, "%s: more than an hour of play, the animation is cut short\n", label);
    job.status = cli::bad;
  } else if (p.cut == Cut::too_costly) {
    std::fprintf(job.err, "%s: more than %llu units of work to play, the animation is cut short\n", label,
                 static_cast<unsigned long long>(p.max_cost));
    job.status = cli::bad;
  }
  if (open) close_picture(job, name, began && p.cut != Cut::failed && finish(a, end, put, &job.out) ? Written::whole : Written::failed);
  return failed;
}

// The number of an option, lo to hi, into v; else its message.
int number_in(std::FILE* err, const char* label, int n, int lo, int hi, int& v) {
  if (n < lo || n > hi) {
    std::fprintf(err, "%s option number error [%d]\n", label, n);
    return cli::bad;
  }
  v = n;
  return cli::go;
}

// After --help or --version: ok when standard output took the text.
int said_on_stdout(std::FILE* err) {
  errno = 0;
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return cli::ok;
  cli::said(err, me, "Can't write", "<stdout>", errno != 0 ? errno : EIO);
  return cli::noout;
}

}  // namespace

int run(int argc, char** argv, std::FILE* err) {
  auto r = std::make_unique<Render>();
  auto job = std::make_unique<Job>();
  job->err = err;
  const char* dir = nullptr;      // the last -d
  bool to_stdout = false;
  int kind = -1;                  // -t, else from -o's extension, else PNG
  int width = 0, height = 0;      // -x, -y; 0: from the other at 4:3, or the default
  bool animate = false;           // -a
  int bps = default_bps;          // -r
  const cli::Flag flags[] = {
      {'M', &job->slides, true},    {'S', &to_stdout, true}, {'L', &r->opt.lf_returns, true},
      {'N', &r->opt.lf_returns, false}, {'Q', &job->quiet, true}, {'A', &animate, true},
      {'P', &job->once, true},
  };
  // -d and -t without their value take an empty one, which their checks refuse.
  const cli::Valued values[] = {
      {'D', cli::Form::name,
       [&](const char* v, int) -> int {
         dir = v != nullptr ? v : "";
         return cli::go;
       }},
      {'T', cli::Form::name,
       [&](const char* v, int) -> int {
         const char* t = v != nullptr ? v : "";
         kind = kind_of(t, false);
         if (kind >= 0) return cli::go;
         std::fprintf(err, "-t option type error [%s]\n", t);
         return cli::bad;
       }},
      {'X', cli::Form::number, [&](const char*, int n) { return number_in(err, "-x", n, min_width, max_width, width); }},
      {'Y', cli::Form::number,
       [&](const char*, int n) { return number_in(err, "-y", n, min_height, max_height, height); }},
      {'R', cli::Form::number, [&](const char*, int n) { return number_in(err, "-r", n, 0, max_bps, bps); }},
      {'E', cli::Form::number, [&](const char*, int n) { return number_in(err, "-e", n, 0, max_tail, job->tail); }},
  };
  const cli::Long longs[] = {
      {"--help",
       [err] {
         usage(stdout);
         return said_on_stdout(err);
       }},
      {"--version",
       [err] {
         std::printf("plrender (%s) %s\n", cli::project, cli::version);
         return said_on_stdout(err);
       }},
  };
  const cli::Options o{.flags = flags,
                       .help = "H?",
                       .scale = nullptr,
                       .cscale = nullptr,
                       .ascale = nullptr,
                       .efp = err,
                       .usage = [err] { usage(err); },
                       .values = values,
                       .longs = longs};
  cli::Command c;
  if (const int st = cli::scan(argc, argv, o, c); st != cli::go) return st;
  const char* outname = c.outname;  // the last -o
  job->inputs = std::move(c.inputs);
  const std::vector<const char*>& inputs = job->inputs;
  // One side alone gives the other at 4:3; both stretch the page to them.
  if (width == 0 && height == 0) width = default_width;
  r->opt.width = width != 0 ? width : height * 4 / 3;
  r->opt.height = height != 0 ? height : width * 3 / 4;
  r->opt.bps = static_cast<std::uint32_t>(bps);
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
      std::fprintf(err, "-o option type error [%s]: give -t or .png, .svg, .pdf, .gif, .webp, .html\n", outname);
      return cli::bad;
    }
  }
  // An animation is a GIF unless WebP is asked for; a GIF or WebP is always one.
  if (animate && kind < 0) kind = static_cast<int>(Format::gif);
  job->format = static_cast<Format>(std::max(kind, 0));
  if (animate && !animated(job->format)) {
    std::fprintf(err, "-a makes a GIF or WebP animation, not %s\n", kinds[static_cast<std::size_t>(kind)].name.data());
    return cli::bad;
  }
  animate = animated(job->format);
  if (animate && job->slides) {
    std::fputs("-a makes one animation, not a picture per screen (-m)\n", err);
    return cli::bad;
  }
  // A slide show in PDF is one document, named as the still picture would be.
  job->book = job->slides && job->format == Format::pdf;
  if (job->slides && job->format == Format::html) {
    std::fputs("-m makes pictures of screens; a web page plays the whole page\n", err);
    return cli::bad;
  }
  const bool files = job->slides && !job->book;
  const bool stdin_to_stdout = outname == nullptr && std::any_of(inputs.begin(), inputs.end(), is_stdin);
  if (files && (to_stdout || stdin_to_stdout)) {
    std::fputs("-m writes a file per screen, not to standard output\n", err);
    return cli::bad;
  }
  if (std::error_code ec; dir != nullptr && !std::filesystem::is_directory(dir, ec)) {
    std::fprintf(err, "-d option directory error [%s]\n", dir);
    return cli::bad;
  }
  const std::string_view ext = kinds[static_cast<std::size_t>(job->format)].ext;
  // With -d the web pages get an index, which no page may take the place of.
  std::string index_name;
  if (job->format == Format::html && dir != nullptr) {
    index_name = in_dir(dir, "index.html");
    job->claims.emplace(file_of(index_name), Claim{file_of(index_name), index_name, "the index"});
    job->indexed = true;
  }
  // The fonts open at the first character that needs them, once for the whole run.
  auto fonts = std::make_unique<Fonts>();
  r->fonts = fonts.get();
  const auto one = [&](std::FILE* f, const char* label, const char* name, const Claim* claim) {
    if (animate) return animation(*r, *job, f, label, name, claim);
    return job->book ? book(*r, *job, f, label, name, claim) : page(*r, *job, f, label, name, claim);
  };
  cli::each_input(
      inputs, err, job->status,
      [&](std::FILE* f, const char* label) {
        // Without -o a picture goes beside its page, or into -d; standard input's to standard
        // output, which a show of files has refused.
        auto draw_page = [&]() -> bool {
          if (to_stdout || (outname == nullptr && f == stdin)) return one(f, label, nullptr, nullptr);
          std::string name;  // the picture, or with a show of files the stem of the pictures
          if (outname != nullptr) {
            name = files ? without_picture_extension(outname) : outname;
          } else {
            name = picture_name(label, files ? std::string_view{} : ext);
            if (dir != nullptr) name = in_dir(dir, name);
          }
          std::optional<Claim> claim = claim_for(*job, files ? name + "-001" + std::string(ext) : name, label);
          if (!claim) return false;
          if (files) return slides(*r, *job, f, label, std::move(name), std::move(*claim));
          return one(f, label, name.c_str(), &*claim);
        };
        const bool failed = draw_page();
        tell_fonts(*job, *fonts);
        // The reason of a failed read, for its message.
        errno = job->read_errno;
        return failed;
      },
      me);
  fonts_close(*fonts);
  if (job->indexed && !job->index.empty() && open_picture(*job, index_name.c_str())) {
    write_index(job->index, "plrender", put, &job->out);
    close_picture(*job, index_name.c_str(), Written::whole);
  }
  return job->status;
}

}  // namespace plrender
