// Runs the built plrender as a process: options, messages, exit statuses, the files written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "plasm/plasm.h"
#include "plrender/pages.h"
#include "tests/proc.h"

namespace {

// Drives the real executable through proc::run and judges it only by what a caller can see: the
// exit status, standard error compared as text, standard output, and the files left in its working
// directory. Input pages are assembled from source text by page(), and pictures are told apart by
// their first bytes. Plain rows of options go through Case and check(); tests that look inside a
// picture, or need another size or environment, run the program themselves. The runs use new
// temporary directories, so the same short file names serve again and again without one run seeing
// another's output.
const std::string exe = PLRENDER_EXE;

// Compared byte for byte, so a change to the program's help has to be made here too. The same text
// goes to standard error for -h, for a run without input and before the message of an unknown
// option, but to standard output for --help.
const std::string usage =
    "NAPLPS Page Renderer V1.20 by the plasm authors\n"
    "Usage : plrender [option] files\n"
    "[option]\n"
    "  -o<file>  Output to <file> (one input)\n"
    "  -s        Output to stdout (one input)\n"
    "  -d<dir>   Output into <dir>\n"
    "  -         Input stdin\n"
    "  -t<type>  Picture type png, svg, pdf, gif or webp def.[png]\n"
    "  -m        One picture per screen (slide show; a PDF of a page per screen)\n"
    "  -a        The page as it plays: an animation, GIF or WebP def.[gif]\n"
    "  -r#       Line speed, bits a second; 0 at once def.[1200]\n"
    "  -e#       Tenths of a second of blinking after the end def.[two cycles]\n"
    "  -p        Play the animation once\n"
    "  -x#       Image width def.[640]\n"
    "  -y#       Image height def.[480]\n"
    "  -l        LF also returns to the line start (default)\n"
    "  -n        LF only moves down\n"
    "  -q        No \"Output to\" lines\n"
    "  -h        Help (this text)\n"
    "  --help    This text on stdout\n"
    "  --version The version on stdout\n";

// The line expected on standard error, not on standard output, so that a picture sent to <stdout>
// stays unmixed with it. It comes before the result of the writing is known: the /dev/full row
// expects this line first and the write error after it.
std::string out_to(const std::string& name) { return "Output to \"" + name + "\" ...\n"; }

// Turns assembler source into the bytes of a page. The assembler's state is new at each call, so
// nothing that one source sets can reach the page made from the next.
std::string page(std::string_view src) {
  plasm::Plasm p;
  return plasm::assemble(p, src);
}

// A small page: a red rectangle.
const std::string red_box = page("NSR\nSETCOLOR (0,7.875,0)\nPSETA (64,64)\nRECTF (64,32)\n");

// Width and height from a PNG's header, or {-1, -1} when the bytes are no PNG.
std::pair<long, long> png_size(const std::string& b) {
  // 24 bytes are the least that hold both sides: 8 of signature, 4 of chunk length, 4 of chunk
  // type, then 4 each for width and height. Testing the length first keeps the compare at 12 and
  // the reads at 16 and 20 inside the string.
  if (b.size() < 24 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || b.compare(12, 4, "IHDR") != 0) return {-1, -1};
  // PNG stores its numbers with the high byte first. A width of 640 is the bytes 00 00 02 80, read
  // as 2 << 8 | 0x80. The cast matters where char is signed: 0x80 would otherwise be -128 and turn
  // the whole result negative.
  auto be32 = [&b](std::size_t o) {
    long v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[o + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

// What a picture's bytes are: "png", "svg", "pdf", "gif", "webp", or "" for anything else.
std::string kind(const std::string& b) {
  // png_size gives -1 for bytes that are no PNG, so a positive width is proof enough of the
  // signature and the header.
  if (png_size(b).first > 0) return "png";
  if (b.starts_with("<?xml") && b.find("<svg ") != std::string::npos) return "svg";
  if (b.starts_with("%PDF-")) return "pdf";
  if (b.starts_with("GIF89a")) return "gif";
  // RIFF is a container for other formats as well, so the name at offset 8 decides, past the tag
  // and the four bytes of length.
  if (b.starts_with("RIFF") && b.compare(8, 4, "WEBP") == 0) return "webp";
  // Empty input ends here too; that is how Formats states that standard output must carry no
  // picture.
  return "";
}

using Files = std::vector<std::pair<std::string, std::string>>;

// The tables fill these members by position, and rows stop early where the defaults will do. A new
// member therefore belongs at the end with a default; put in the middle, it would shift the values
// of the existing rows.
struct Case {
  std::string name;
  std::vector<std::string> args;
  Files files;                     // made in the working directory before the run
  // As the rows use it: 0 for success, 1 for a bad option value or combination, no input, or a
  // page cut short, 2 for an input that cannot be opened or read, 3 for a picture that cannot be
  // written or whose name is taken, 4 for an unknown option.
  int status;
  // Being whole, it also fixes the order of the lines and catches an extra one: with three inputs
  // and the second missing, the error must stand between the two "Output to" lines.
  std::string err;                 // standard error, whole
  // The size is fixed at the default one, so rows with -x or -y that succeed have no place in
  // these tables; WidthAndHeightSetTheSize has its own.
  std::vector<std::string> pngs;   // files that must hold a 640x480 picture afterwards
  std::vector<std::string> absent = {};  // files that must not exist afterwards
  bool png_out = false;            // standard output is a 640x480 picture, else empty
  // Empty unless a row gives a page here, which is how "-" gets its input. Rows that set it must
  // also spell out absent and png_out, since it is last.
  std::optional<std::string> in = std::string();
};

// Runs a case in a fresh directory holding its files, and checks what it says and writes.
void check(const Case& c) {
  SCOPED_TRACE(c.name);
  // A new directory for each row is what gives absent its meaning: a picture found there can only
  // come from this run or from the row's own files.
  const std::string dir = proc::tempdir();
  for (const auto& [name, data] : c.files) {
    // Makes the folders of names such as "sub/b.npb". A row that needs only an existing folder
    // lists an empty file in it, as "out/keep" does.
    std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
    proc::write_file(dir + "/" + name, data);
  }
  // The program runs inside the directory, so the relative names in the arguments and in its
  // messages are the ones written in the row.
  const proc::Result r = proc::run(exe, c.args, c.in, dir);
  EXPECT_EQ(c.status, r.status);
  EXPECT_EQ(c.err, r.err);
  for (const auto& f : c.pngs) {
    // A file that holds no PNG gives -1 by -1 and fails both comparisons below, with its name in
    // the message.
    const auto size = png_size(proc::read_file(dir + "/" + f));
    EXPECT_EQ(640, size.first) << f;
    EXPECT_EQ(480, size.second) << f;
  }
  for (const auto& f : c.absent) EXPECT_FALSE(std::filesystem::exists(dir + "/" + f)) << f;
  if (c.png_out) {
    EXPECT_EQ(std::make_pair(640L, 480L), png_size(r.out));
  } else {
    // Rows that do not ask for a picture on standard output demand silence there, so a message
    // sent to the wrong stream fails the row.
    EXPECT_EQ("", r.out);
  }
}

// The basic contract of the command line. Options are settled before any page is drawn: "a.nap -?"
// prints the usage and leaves no a.png. A missing input or an unusable output, in contrast, costs
// only its own page, and the run goes on to the next with the status remembered.
TEST(Cli, Table) {
  // Numbers must be attached to their letter: "-y 480" reads as -y without a number and reports 0,
  // while -o takes the next argument even when it begins with a dash. The -y rows stand one step
  // outside the range, 47 and 3073; its ends, 48 and 3072, are accepted in
  // WidthAndHeightSetTheSize. An input is never overwritten, even one named later: in "a.nap
  // a.png" the first picture is refused, and the second page, whose extension is no page's, goes
  // to a.png.png.
  const Case cases[] = {
      {"no input: usage", {}, {}, 1, usage, {}},
      {"-h", {"-h"}, {}, 0, usage, {}},
      {"-? after an input", {"a.nap", "-?"}, {{"a.nap", red_box}}, 0, usage, {}, {"a.png"}},
      {"letters in either case", {"-H"}, {}, 0, usage, {}},
      {"unknown option", {"-z", "a.nap"}, {{"a.nap", red_box}}, 4, usage + "unknown option 'z'\n", {}, {"a.png"}},
      {"unknown long option", {"--quiet", "a.nap"}, {{"a.nap", red_box}}, 4, usage + "unknown option '--quiet'\n", {},
       {"a.png"}},
      {"-q: no \"Output to\" lines", {"-q", "a.nap", "none.nap", "b.nap"}, {{"a.nap", red_box}, {"b.nap", red_box}}, 2,
       "plrender: Can't open \"none.nap\": No such file or directory\n", {"a.png", "b.png"}},
      {"-q: standard input to standard output", {"-Q", "-"}, {}, 0, "", {}, {}, true, red_box},
      {"-y below the range", {"-y47", "a.nap"}, {{"a.nap", red_box}}, 1, "-y option number error [47]\n", {}, {"a.png"}},
      {"-y above the range", {"-Y3073", "a.nap"}, {{"a.nap", red_box}}, 1, "-y option number error [3073]\n", {}},
      {"-y without its number", {"a.nap", "-y", "480"}, {{"a.nap", red_box}}, 1, "-y option number error [0]\n", {}},
      {"-x below the range", {"-x50", "a.nap"}, {{"a.nap", red_box}}, 1, "-x option number error [50]\n", {}, {"a.png"}},
      {"-x above the range", {"-X5000", "a.nap"}, {{"a.nap", red_box}}, 1, "-x option number error [5000]\n", {}},
      {"-x without its number", {"-x", "a.nap"}, {{"a.nap", red_box}}, 1, "-x option number error [0]\n", {}},
      {"default name beside the input",
       {"a.nap", "dir/b.x.nap"},
       {{"a.nap", red_box}, {"dir/b.x.nap", red_box}},
       0,
       out_to("a.png") + out_to("dir/b.x.png"),
       {"a.png", "dir/b.x.png"}},
      {"-o names the picture", {"-oout.png", "a.nap"}, {{"a.nap", red_box}}, 0, out_to("out.png"), {"out.png"}, {"a.png"}},
      {"-o takes the next argument", {"-o", "-dash", "a.nap"}, {{"a.nap", red_box}}, 0, out_to("-dash"), {"-dash"}},
      {"-s writes to standard output", {"-s", "a.nap"}, {{"a.nap", red_box}}, 0, out_to("<stdout>"), {}, {"a.png"}, true},
      {"standard input goes to standard output", {"-"}, {}, 0, out_to("<stdout>"), {}, {}, true, red_box},
      {"standard input with -o", {"-o", "x.png", "-"}, {}, 0, out_to("x.png"), {"x.png"}, {}, false, red_box},
      {"-o with two inputs", {"-oout.png", "a.nap", "b.nap"}, {{"a.nap", red_box}, {"b.nap", red_box}}, 1,
       "-o and -s take one input only\n", {}, {"out.png", "a.png", "b.png"}},
      {"-s with two inputs", {"-s", "a.nap", "b.nap"}, {{"a.nap", red_box}, {"b.nap", red_box}}, 1,
       "-o and -s take one input only\n", {}, {"a.png", "b.png"}},
      {"a missing input, the others rendered",
       {"a.nap", "none.nap", "b.nap"},
       {{"a.nap", red_box}, {"b.nap", red_box}},
       2,
       out_to("a.png") + "plrender: Can't open \"none.nap\": No such file or directory\n" + out_to("b.png"),
       {"a.png", "b.png"}},
      {"the output cannot be opened", {"-onodir/x.png", "a.nap"}, {{"a.nap", red_box}}, 3,
       "plrender: Can't open outfile \"nodir/x.png\": No such file or directory\n", {}},
      {"the output is a directory", {"-oout", "a.nap"}, {{"a.nap", red_box}, {"out/keep", ""}}, 3,
       "plrender: Can't open outfile \"out\": Is a directory\n", {}},
      {"the output is the input", {"-oa.nap", "-tpng", "a.nap"}, {{"a.nap", red_box}}, 3,
       "plrender: Can't open outfile \"a.nap\": it is also an input\n", {}},
      {"a picture that is a later input", {"a.nap", "a.png"}, {{"a.nap", red_box}, {"a.png", red_box}}, 3,
       "plrender: Can't open outfile \"a.png\": it is also an input\n" + out_to("a.png.png"), {"a.png.png"}},
      {"a write error", {"-o/dev/full", "a.nap"}, {{"a.nap", red_box}}, 3,
       out_to("/dev/full") + "plrender: Can't write outfile \"/dev/full\": No space left on device\n", {}},
      {"an empty page is a black picture", {"e.nap"}, {{"e.nap", ""}}, 0, out_to("e.png"), {"e.png"}},
      {"-l is taken", {"-l", "a.nap"}, {{"a.nap", red_box}}, 0, out_to("a.png"), {"a.png"}},
  };
  for (const Case& c : cases) check(c);
}

// The message for a page whose picture would replace one made earlier in the run. The picture is
// spelt as the earlier page named it: after "x.nap", the input "./x.NPB" is told of "x.png", not
// "./x.png".
std::string not_written(const std::string& input, const std::string& picture, const std::string& earlier) {
  return "Not written \"" + input + "\": \"" + picture + "\" is the picture of \"" + earlier + "\"\n";
}

// Standard input can be read through only once, so a second "-" is refused before any page is
// drawn, with status 1 and no a.png.
const std::string once = "the standard input \"-\" may be named only once\n";

// How a picture gets its name, and what happens when two pages want the same one. The first page
// keeps the name, the later one is skipped with status 3, and the rest are drawn. Sameness goes by
// the file, not the spelling: "./x.nap" and "x.nap" collide. A name is taken only by a page that
// could be read, so when x.nap is a folder, x.npb still gets x.png.
TEST(Cli, Names) {
  // Shared by the rows on batches and -d. It has a page beside the run, one in a folder and one
  // whose extension is not replaced; the empty out/keep is there only so that the directory for -d
  // exists.
  const Files batch = {{"a.nap", red_box}, {"sub/b.npb", red_box}, {"naplps.000", red_box}, {"out/keep", ""}};
  const Case cases[] = {
      // Names.
      {"a page's extension gives way to the picture's", {"idemo.012.nap", "dir/page.NPB", "d.x/p.Naplps"},
       {{"idemo.012.nap", red_box}, {"dir/page.NPB", red_box}, {"d.x/p.Naplps", red_box}}, 0,
       out_to("idemo.012.png") + out_to("dir/page.png") + out_to("d.x/p.png"),
       {"idemo.012.png", "dir/page.png", "d.x/p.png"}},
      {"any other extension stays", {"naplps.000", "dollar01.rcp", "d.x/plain"},
       {{"naplps.000", red_box}, {"dollar01.rcp", red_box}, {"d.x/plain", red_box}}, 0,
       out_to("naplps.000.png") + out_to("dollar01.rcp.png") + out_to("d.x/plain.png"),
       {"naplps.000.png", "dollar01.rcp.png", "d.x/plain.png"}, {"naplps.png", "dollar01.png", "d.png"}},
      {"-m: the same rule gives the stem", {"-m", "page.nap", "naplps.000"}, {{"page.nap", red_box}, {"naplps.000", red_box}},
       0, out_to("page-001.png") + out_to("naplps.000-001.png"), {"page-001.png", "naplps.000-001.png"}},
      {"-m -o: the stem without the picture extension", {"-m", "-o", "show.png", "a.nap"}, {{"a.nap", red_box}}, 0,
       out_to("show-001.png"), {"show-001.png"}, {"show.png-001.png"}},
      // Collisions: the later page is not drawn, the others go on.
      {"a later page meets an earlier picture", {"x.nap", "x.npb", "y.nap"},
       {{"x.nap", red_box}, {"x.npb", red_box}, {"y.nap", red_box}}, 3,
       out_to("x.png") + not_written("x.npb", "x.png", "x.nap") + out_to("y.png"), {"x.png", "y.png"}},
      {"two names of one file", {"./x.nap", "x.nap"}, {{"x.nap", red_box}}, 3,
       out_to("./x.png") + not_written("x.nap", "./x.png", "./x.nap"), {"x.png"}},
      {"pictures of two pages in one file", {"x.nap", "./x.NPB"}, {{"x.nap", red_box}, {"x.NPB", red_box}}, 3,
       out_to("x.png") + not_written("./x.NPB", "x.png", "x.nap"), {"x.png"}},
      {"one input twice", {"a.nap", "a.nap"}, {{"a.nap", red_box}}, 3,
       out_to("a.png") + not_written("a.nap", "a.png", "a.nap"), {"a.png"}},
      {"-m: stems collide", {"-m", "x.nap", "x.npb"}, {{"x.nap", red_box}, {"x.npb", red_box}}, 3,
       out_to("x-001.png") + not_written("x.npb", "x-001.png", "x.nap"), {"x-001.png"}},
      {"an input that cannot be read holds no name", {"x.nap", "x.npb"}, {{"x.nap/p", ""}, {"x.npb", red_box}}, 2,
       "plrender: Can't read \"x.nap\": Is a directory\n" + out_to("x.png"), {"x.png"}},
      // Batches.
      {"a batch: each picture beside its page", {"a.nap", "sub/b.npb", "naplps.000"}, batch, 0,
       out_to("a.png") + out_to("sub/b.png") + out_to("naplps.000.png"), {"a.png", "sub/b.png", "naplps.000.png"}},
      // -d.
      {"-d: every picture in the directory", {"-d", "out", "a.nap", "sub/b.npb", "naplps.000"}, batch, 0,
       out_to("out/a.png") + out_to("out/b.png") + out_to("out/naplps.000.png"),
       {"out/a.png", "out/b.png", "out/naplps.000.png"}, {"a.png", "sub/b.png", "naplps.000.png"}},
      {"-d attached, with -m", {"-m", "-dout/", "sub/b.npb"}, batch, 0, out_to("out/b-001.png"), {"out/b-001.png"}},
      {"-d: collisions inside it", {"-Dout", "a.nap", "sub/a.npb"}, {{"a.nap", red_box}, {"sub/a.npb", red_box}, {"out/keep", ""}},
       3, out_to("out/a.png") + not_written("sub/a.npb", "out/a.png", "a.nap"), {"out/a.png"}, {"sub/a.png"}},
      {"-d: standard input still to standard output", {"-dout", "-"}, batch, 0, out_to("<stdout>"), {}, {}, true,
       red_box},
      {"-d: no such directory", {"a.nap", "-d", "none"}, batch, 1, "-d option directory error [none]\n", {},
       {"a.png", "none"}},
      {"-d: a file is no directory", {"-da.nap", "a.nap"}, batch, 1, "-d option directory error [a.nap]\n", {}, {"a.png"}},
      {"-d without its directory", {"a.nap", "-d"}, batch, 1, "-d option directory error []\n", {}, {"a.png"}},
      {"-d with -o", {"-dout", "-oout/a.png", "a.nap"}, batch, 1, "-d cannot be used with -o or -s\n", {},
       {"out/a.png", "a.png"}},
      {"-d with -s", {"-dout", "-s", "a.nap"}, batch, 1, "-d cannot be used with -o or -s\n", {}, {"out/a.png"}},
      // Standard input and output.
      {"-o - writes the standard output", {"-o", "-", "a.nap"}, batch, 0, out_to("<stdout>"), {}, {"a.png", "-"}, true},
      {"-o - for standard input", {"-o-", "-"}, {}, 0, out_to("<stdout>"), {}, {"-"}, true, red_box},
      {"-m -o - is refused", {"-m", "-o", "-", "a.nap"}, batch, 1,
       "-m writes a file per screen, not to standard output\n", {}, {"a-001.png"}},
      {"a second - is refused", {"-", "a.nap", "-"}, batch, 1, once, {}, {"a.png"}, false, red_box},
      // An input that cannot be read.
      {"a folder gives no picture", {"pages", "a.nap"}, {{"pages/p.nap", red_box}, {"a.nap", red_box}}, 2,
       "plrender: Can't read \"pages\": Is a directory\n" + out_to("a.png"), {"a.png"}, {"pages.png"}},
      {"-m: nor a show", {"-m", "pages"}, {{"pages/p.nap", red_box}}, 2, "plrender: Can't read \"pages\": Is a directory\n", {},
       {"pages-001.png"}},
  };
  for (const Case& c : cases) check(c);
}

// The completion offers page files by the extensions whose place a picture's name takes.
TEST(Cli, CompletionKnowsThePageExtensions) {
  const std::string script = proc::read_file(NAPLPS_COMPLETION);
  // The newline in front ties the match to the start of a line, so that a use of the variable
  // further along a line is not taken for its assignment. The quote at the end puts the list right
  // after the key.
  const std::string key = "\n_plrender_page_exts='";
  const std::size_t at = script.find(key);
  ASSERT_NE(std::string::npos, at);
  const std::size_t begin = at + key.size();
  // Takes what lies between the two quotes and lets the stream split it at white space, so the
  // list may be spaced or wrapped freely.
  std::istringstream words(script.substr(begin, script.find('\'', begin) - begin));
  std::vector<std::string> listed;
  // The script lists the extensions without their dot, page_extensions has them with it; the dot
  // is put in front before the two are compared.
  for (std::string w; words >> w;) listed.push_back(w.insert(0, 1, '.'));
  // Vectors are compared element by element, so the script must list the same extensions in the
  // same order, not merely the same set.
  EXPECT_EQ(std::vector<std::string>(plrender::page_extensions.begin(), plrender::page_extensions.end()), listed);
  // And the renderer takes each, in either case, for a page's.
  for (const std::string_view e : plrender::page_extensions) {
    // Two stems keep the two pictures from meeting in one file, which would be refused as a
    // collision.
    std::string lower = std::string("a").append(e), upper = std::string("b").append(e);
    // The whole name is raised, stem included, which is why the second picture is expected as
    // B.png: "b.nap" becomes "B.NAP". The parameter is unsigned because toupper is undefined for
    // negative values other than EOF.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    check({lower, {lower, upper}, {{lower, red_box}, {upper, red_box}}, 0, out_to("a.png") + out_to("B.png"),
           {"a.png", "B.png"}});
  }
}

// -l and -n set how APD moves, the last of them deciding.
TEST(Cli, LineFeeds) {
  const std::string dir = proc::tempdir();
  // The second letter follows an APD, so its place depends on whether that also goes back to the
  // start of the line; the two settings must then give different drawings.
  proc::write_file(dir + "/t.nap", page("NSR\nSELECTCOLOR 7 8\nAPS 10 5\nTYPE \"a\nAPD\nTYPE \"b\n"));
  // Draws the page as SVG on standard output, where a letter that has moved shows as different
  // text, so whole pictures can be compared as strings.
  auto svg = [&dir](std::vector<std::string> args) {
    args.insert(args.end(), {"-s", "-tsvg", "t.nap"});
    const proc::Result r = proc::run(exe, args, std::string(), dir);
    EXPECT_EQ(0, r.status) << r.err;
    return r.out;
  };
  const std::string returns = svg({"-l"}), down = svg({"-n"});
  // This has to hold for the two comparisons below to mean anything: if the options made no
  // difference, whichever came last would pass.
  EXPECT_NE(returns, down);
  EXPECT_EQ(returns, svg({"-n", "-l"}));
  EXPECT_EQ(down, svg({"-l", "-N"}));
}

TEST(Cli, WidthAndHeightSetTheSize) {
  const std::string dir = proc::tempdir();
  proc::write_file(dir + "/a.nap", red_box);
  // With one side given, the other follows at 4 to 3 and a fraction is dropped: -x101 gives 101 *
  // 3 / 4 = 75.75, so 75 rows, while -y75 gives exactly 100 columns. The rows also try both ends
  // of each range, 64 and 4096 across, 48 and 3072 down.
  const struct {
    std::vector<std::string> args;
    long w, h;
  } cases[] = {
      {{"-x64"}, 64, 48},     {{"-x1280"}, 1280, 960}, {{"-x4096"}, 4096, 3072}, {{"-x101"}, 101, 75},
      {{"-y48"}, 64, 48},     {{"-Y960"}, 1280, 960},  {{"-y3072"}, 4096, 3072}, {{"-y75"}, 100, 75},
      {{"-x800", "-y200"}, 800, 200},  // both: the page stretched to them
      {{"-y3072", "-x64"}, 64, 3072},  {{"-x100", "-x300"}, 300, 225},  // the last of one letter decides
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-s", "a.nap"});
    const proc::Result r = proc::run(exe, args, std::string(), dir);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(std::make_pair(c.w, c.h), png_size(r.out));
  }
}

TEST(Cli, BothSidesStretchThePage) {
  // The red box spans x 1/4 to 1/2 and y 1/4 to 3/8 of the unit: at 640 by 240 its rows are
  // half of those at 640 by 480, its columns the same.
  const std::string dir = proc::tempdir();
  proc::write_file(dir + "/a.nap", red_box);
  // Returns the coordinates of the first path in the SVG. The 4 skips the space, d, equals sign
  // and quote, so the text starts at "M" and stops before " Z". If either mark is not found, end
  // is npos and the result is empty, which fails the comparison instead of cutting at a
  // meaningless place.
  const auto path = [&dir](std::vector<std::string> args) {
    args.insert(args.end(), {"-q", "-s", "-tsvg", "a.nap"});
    const std::string svg = proc::run(exe, args, std::string(), dir).out;
    const std::size_t at = svg.find(" d=\"M "), end = svg.find(" Z", at);
    return end == std::string::npos ? std::string() : svg.substr(at + 4, end - at - 4);
  };
  EXPECT_EQ("M 160 326 L 320 326 L 320 250 L 160 250", path({}));
  // The columns stay at 160 and 320, while the rows are halved from 326 and 250 to 163 and 125:
  // the box is 38 high where it was 76.
  EXPECT_EQ("M 160 163 L 320 163 L 320 125 L 160 125", path({"-x640", "-y240"}));
}

TEST(Cli, PastABoundThePictureIsWritten) {
  // Each macro runs the one before twice, sixteen deep: far more than 16 MiB to execute.
  std::string src = "NSR\nPSETA (0,0)\nRECTF (100,100)\nMACRO 0x7f\nDEFMACRO 0x20\nPSETR (0,0) (0,0) (0,0)\nEND\n";
  // Fifteen macros, 0x21 to 0x2f, each naming the one before it four times, on top of 0x20, which
  // draws. The chain is sixteen deep and so just within the nesting bound; a longer one would meet
  // that bound, and its message, as well as the one on bytes that is expected here.
  for (int id = 0x21; id < 0x30; ++id) {
    // A definition is 44 characters long, 14 for its first line, 26 for the calls and 4 for END,
    // so it fits with its closing null.
    char def[64];
    std::snprintf(def, sizeof def, "DEFMACRO 0x%02x\nMACRO 0x%02x 0x%02x 0x%02x 0x%02x\nEND\n", id, id - 1, id - 1,
                  id - 1, id - 1);
    src += def;
  }
  src += "MACRO 0x2f\n";
  const std::string dir = proc::tempdir();
  proc::write_file(dir + "/bomb.nap", page(src));
  proc::write_file(dir + "/a.nap", red_box);
  // The second page shows that the bound belongs to a page and not to the run: a.nap is still
  // drawn whole, though the exit status remembers the first.
  const proc::Result r = proc::run(exe, {"bomb.nap", "a.nap"}, std::string(), dir);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(out_to("bomb.png") + "bomb.nap: more than 16777216 bytes to execute, the page is cut short\n" +
                out_to("a.png"),
            r.err);
  EXPECT_EQ(std::make_pair(640L, 480L), png_size(proc::read_file(dir + "/bomb.png")));
  EXPECT_EQ(std::make_pair(640L, 480L), png_size(proc::read_file(dir + "/a.png")));
}

TEST(Cli, MacrosNestedTooDeepAreSaid) {
  const std::string dir = proc::tempdir();
  // Macro 0x41 calls itself, so the page would never end without a bound on depth. The calls past
  // it are skipped rather than the page stopped, and the message is given once, not for each call
  // skipped.
  proc::write_file(dir + "/self.nap", page("NSR\nMACRO 0x7f\nDEFMACRO 0x41\nPOINTR (4,0)\nMACRO 0x41\nEND\nMACRO 0x41\n"));
  proc::write_file(dir + "/a.nap", red_box);
  const proc::Result r = proc::run(exe, {"self.nap", "a.nap"}, std::string(), dir);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(out_to("self.png") + "self.nap: macros nested more than 16 deep, the deeper calls are skipped\n" +
                out_to("a.png"),
            r.err);
  EXPECT_EQ(std::make_pair(640L, 480L), png_size(proc::read_file(dir + "/self.png")));
}

TEST(Cli, PlayIsCutAfterAnHour) {
  std::string src = "NSR\nPSETA (64,64)\nRECTF (64,32)\n";
  // At a tenth of a second a unit, ten 63s wait 63 seconds. The 58 rounds wait 3,654 seconds, just
  // past the hour's 3,600; the waits of 57 would come to 3,591 and stay within it.
  for (int i = 0; i < 58; ++i) src += "WAIT 63 63 63 63 63 63 63 63 63 63\nPOINTR (1,1)\n";
  const std::string dir = proc::tempdir();
  proc::write_file(dir + "/long.nap", page(src));
  proc::write_file(dir + "/a.nap", red_box);
  const proc::Result r = proc::run(exe, {"-a", "long.nap", "a.nap"}, std::string(), dir);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(out_to("long.gif") + "long.nap: more than an hour of play, the animation is cut short\n" + out_to("a.gif"),
            r.err);
  EXPECT_EQ("gif", kind(proc::read_file(dir + "/long.gif")));
  EXPECT_EQ("gif", kind(proc::read_file(dir + "/a.gif")));
}

// How the kind of picture is chosen. -t decides if given, even against the name in -o; otherwise
// the last extension of that name does, in either case, so "x.svg.dat" counts as .dat and is
// refused. A name without an extension is a PNG. GIF and WebP make an animation with or without
// -a, and -a refuses the still kinds.
TEST(Cli, Formats) {
  struct {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::string err;
    // The second member is a result of kind(), so a file's content is checked and not just its
    // name: "-ox.svg -tpng" must leave a PNG in x.svg.
    Files kinds;          // file and the kind it must hold; "" for a file that must not exist
    std::string out;      // the kind on standard output, "" for nothing
    std::string in = "";  // standard input
  } const cases[] = {
      {"-t svg names the picture .svg", {"-tsvg", "a.nap"}, 0, out_to("a.svg"), {{"a.svg", "svg"}, {"a.png", ""}}, ""},
      {"-t takes the next argument, in either case", {"-T", "PDF", "a.nap"}, 0, out_to("a.pdf"), {{"a.pdf", "pdf"}}, ""},
      {"-t png", {"-tPng", "a.nap"}, 0, out_to("a.png"), {{"a.png", "png"}}, ""},
      {"the kind from -o's extension", {"-o", "x.SVG", "a.nap"}, 0, out_to("x.SVG"), {{"x.SVG", "svg"}}, ""},
      {"a PDF from -o", {"-ox.pdf", "a.nap"}, 0, out_to("x.pdf"), {{"x.pdf", "pdf"}}, ""},
      {"another extension is refused", {"-ox.svg.dat", "a.nap"}, 1,
       "-o option type error [x.svg.dat]: give -t or .png, .svg, .pdf, .gif, .webp\n", {{"x.svg.dat", ""}, {"a.png", ""}}, ""},
      {"unless -t names the kind", {"-ox.dat", "-tsvg", "a.nap"}, 0, out_to("x.dat"), {{"x.dat", "svg"}}, ""},
      {"no extension is PNG", {"-ox", "a.nap"}, 0, out_to("x"), {{"x", "png"}}, ""},
      {"-t over the extension", {"-ox.svg", "-tpng", "a.nap"}, 0, out_to("x.svg"), {{"x.svg", "png"}}, ""},
      {"-s with -t", {"-s", "-tsvg", "a.nap"}, 0, out_to("<stdout>"), {{"a.svg", ""}}, "svg"},
      {"standard input to standard output", {"-tpdf", "-"}, 0, out_to("<stdout>"), {}, "pdf", red_box},
      {"an unknown kind", {"-tjpeg", "a.nap"}, 1, "-t option type error [jpeg]\n", {{"a.png", ""}, {"a.jpeg", ""}}, ""},
      {"-t without its kind", {"a.nap", "-t"}, 1, "-t option type error []\n", {{"a.png", ""}}, ""},
      {"-a plays the page into a GIF", {"-a", "a.nap"}, 0, out_to("a.gif"), {{"a.gif", "gif"}, {"a.png", ""}}, ""},
      {"-t webp is an animation", {"-t", "webp", "a.nap"}, 0, out_to("a.webp"), {{"a.webp", "webp"}}, ""},
      {"so is -o's .gif, at once", {"-ox.gif", "-r0", "a.nap"}, 0, out_to("x.gif"), {{"x.gif", "gif"}}, ""},
      {"an animation to standard output", {"-a", "-s", "-twebp", "-p", "-e5", "a.nap"}, 0, out_to("<stdout>"), {}, "webp"},
      {"-a with a still kind is refused", {"-a", "-tsvg", "a.nap"}, 1, "-a makes a GIF or WebP animation, not svg\n",
       {{"a.svg", ""}, {"a.gif", ""}}, ""},
      {"-a with -m is refused", {"-a", "-m", "a.nap"}, 1, "-a makes one animation, not a picture per screen (-m)\n",
       {{"a.gif", ""}, {"a-001.png", ""}}, ""},
      {"-r out of range", {"-a", "-r1000001", "a.nap"}, 1, "-r option number error [1000001]\n", {{"a.gif", ""}}, ""},
      {"-e out of range", {"-a", "-e36001", "a.nap"}, 1, "-e option number error [36001]\n", {{"a.gif", ""}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = proc::tempdir();
    // Written for all rows, even those that read standard input, so that the rows need not list
    // their files.
    proc::write_file(dir + "/a.nap", red_box);
    const proc::Result r = proc::run(exe, c.args, c.in, dir);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.err, r.err);
    for (const auto& [f, k] : c.kinds) {
      if (k.empty()) {
        EXPECT_FALSE(std::filesystem::exists(dir + "/" + f)) << f;
      } else {
        EXPECT_EQ(k, kind(proc::read_file(dir + "/" + f))) << f;
      }
    }
    EXPECT_EQ(c.out, kind(r.out));
  }
}

TEST(Cli, VectorPicturesHaveThePictureSize) {
  // The SVG in pixels with a viewBox of the same, the PDF a page of as many points; the
  // drawing is paths only, with no font to find.
  const std::string dir = proc::tempdir();
  proc::write_file(dir + "/a.nap", red_box);
  // Only the width is given; the height of 960 expected below follows from it.
  const proc::Result svg = proc::run(exe, {"-x1280", "-s", "-tsvg", "a.nap"}, std::string(), dir);
  EXPECT_EQ(0, svg.status);
  // Matched as exact text, with the order of the attributes and the px units, so the test is tied
  // to the way the SVG's first element is written, not only to the size it states.
  EXPECT_NE(std::string::npos, svg.out.find("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                                            "width=\"1280px\" height=\"960px\" viewBox=\"0 0 1280 960\""));
  EXPECT_NE(std::string::npos, svg.out.find("fill:rgb(100%,0%,0%)"));
  EXPECT_EQ(std::string::npos, svg.out.find("font"));
  EXPECT_EQ(std::string::npos, svg.out.find("<text"));
  const proc::Result pdf = proc::run(exe, {"-x1280", "-s", "-tpdf", "a.nap"}, std::string(), dir);
  EXPECT_EQ(0, pdf.status);
  EXPECT_NE(std::string::npos, pdf.out.find("/MediaBox [ 0 0 1280 960 ]"));
  EXPECT_EQ(std::string::npos, pdf.out.find("/Font"));
}

// The same page makes the same bytes on every run, of each kind of picture: nothing in them
// depends on the time or on the process.
TEST(Cli, PicturesAreTheSameFromRunToRun) {
  const std::string dir = proc::tempdir();
  // A fill, an arc and text, so that the comparison covers more than the single rectangle of
  // red_box.
  proc::write_file(dir + "/a.nap", page("NSR\nSETCOLOR (0,7.875,0)\nPSETA (64,64)\nRECTF (64,32)\n"
                                        "ARCLA (10,10) (20,30) (30,10)\nAPS 5 5\nTYPE \"A\x93\xfa\n"));
  for (const std::string k : {"png", "svg", "pdf"}) {
    SCOPED_TRACE(k);
    // env takes the variable out of the child's environment, so a value set where the tests run
    // cannot reach the PDF's date.
    const std::vector<std::string> args{"-u", "SOURCE_DATE_EPOCH", exe, "-s", "-t" + k, "a.nap"};
    const proc::Result first = proc::run("/usr/bin/env", args, std::string(), dir);
    const proc::Result second = proc::run("/usr/bin/env", args, std::string(), dir);
    EXPECT_EQ(0, first.status);
    // Checked before the two runs are compared, since two failed runs with empty output would be
    // equal as well.
    EXPECT_EQ(k, kind(first.out));
    // Compared inside EXPECT_TRUE so that a failure prints the two lengths and not the bytes of
    // both pictures.
    EXPECT_TRUE(first.out == second.out) << first.out.size() << " bytes, then " << second.out.size();
  }
}

// The PDF's creation date is SOURCE_DATE_EPOCH's, else fixed at the epoch.
TEST(Cli, PdfDateFromSourceDateEpoch) {
  const std::string dir = proc::tempdir();
  proc::write_file(dir + "/a.nap", red_box);
  // Only a plain run of digits up to 253402300799 is taken; one second more would need a fifth
  // digit for the year. A blank at the end, a sign, an empty value or too many digits fall back to
  // the fixed date, and the run still ends with 0. A value traced: 1798186421 is 20,812 days and
  // 29,621 seconds, and those seconds are 08:13:41, the 081341 at the end of its row.
  const struct {
    std::optional<std::string> epoch;  // std::nullopt: unset
    std::string date;
  } cases[] = {
      {std::nullopt, "19700101000000Z"},
      {"1798186421", "20261225081341Z"},
      {"0", "19700101000000Z"},
      {"253402300799", "99991231235959Z"},
      {"253402300800", "19700101000000Z"},  // past the year 9999
      {"17981864210000000000000", "19700101000000Z"},
      {"1798186421 ", "19700101000000Z"},
      {"-1", "19700101000000Z"},
      {"", "19700101000000Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.epoch.value_or("unset"));
    // The variable is first removed, then set again only if the row has a value, so the unset row
    // is truly unset whatever the tests inherit. env wants its options before the assignments, and
    // those before the command.
    std::vector<std::string> args{"-u", "SOURCE_DATE_EPOCH"};
    if (c.epoch) args.push_back("SOURCE_DATE_EPOCH=" + *c.epoch);
    args.insert(args.end(), {exe, "-s", "-tpdf", "a.nap"});
    const proc::Result r = proc::run("/usr/bin/env", args, std::string(), dir);
    EXPECT_EQ(0, r.status);
    // cairo writes the date with or without the "D:" in front, as its version goes.
    const std::size_t at = r.out.find("/CreationDate (");
    // Stops the test here, as the positions worked out below mean nothing when the key is not
    // found.
    ASSERT_NE(std::string::npos, at);
    // 15 is the length of the key with its space and opening parenthesis; the date runs from there
    // to the closing one.
    std::string date = r.out.substr(at + 15, r.out.find(')', at) - at - 15);
    if (date.starts_with("D:")) date.erase(0, 2);
    EXPECT_EQ(c.date, date);
  }
}

// A page of four screens and two that are skipped: white, then after a WAIT a CS with nothing
// drawn since, red, a CS, grey in map entry 3, a WAIT, and entry 3 turned green at the end.
const std::string show = page(
    "NSR\nPSETA (0,0)\nRECTF (100,100)\nWAIT 10\nCS\nSETCOLOR (0,7.875,0)\nRECTF (100,100)\nCS\n"
    "SELECTCOLOR 3\nRECTF (100,100)\nWAIT 1\nSETCOLOR (7.875,0,0)\n");

TEST(Cli, SlideShow) {
  const std::string dir = proc::tempdir();
  proc::write_file(dir + "/s.nap", show);
  // SVG, because the colours of its fills can be searched for as text; a PNG would have to be
  // decoded first.
  const proc::Result r = proc::run(exe, {"-m", "-tsvg", "s.nap"}, std::string(), dir);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(out_to("s-001.svg") + out_to("s-002.svg") + out_to("s-003.svg") + out_to("s-004.svg"), r.err);
  // Each screen's fill, in the colours of the map as it stood then.
  const std::string fills[] = {"rgb(100%,100%,100%)", "rgb(100%,0%,0%)", "rgb(42.745098%,42.745098%,42.745098%)",
                               "rgb(0%,100%,0%)"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const std::string svg = proc::read_file(dir + "/s-00" + std::to_string(i + 1) + ".svg");
    // Looks for all four colours in each screen: its own must be there and the other three must
    // not. This catches a screen that still holds the drawing from before a CS, and a third screen
    // painted with the later map: it must be grey although entry 3 has turned green by the end.
    for (int j = 0; j < 4; ++j) EXPECT_EQ(i == j, svg.find("fill:" + fills[j]) != std::string::npos) << fills[j];
  }
  // The skipped screens take no number, so the names run from 001 to 004 without a gap and nothing
  // follows.
  EXPECT_FALSE(std::filesystem::exists(dir + "/s-005.svg"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/s.svg"));
}

TEST(Cli, SlideShowNames) {
  // The number goes between the stem and the extension of -o's name, or of the page's own. Rows
  // name only the first and last picture of a show in pngs, since the messages already account for
  // the ones between. A page that draws nothing has one picture, not none. The first picture that
  // cannot be opened ends the show, so one message is expected and not four.
  const Case cases[] = {
      {"named after -o's stem, of -o's kind", {"-m", "-o", "out/show.png", "s.nap"}, {{"s.nap", show}, {"out/x", ""}}, 0,
       out_to("out/show-001.png") + out_to("out/show-002.png") + out_to("out/show-003.png") + out_to("out/show-004.png"),
       {"out/show-001.png", "out/show-004.png"}, {"out/show-005.png", "out/show.png", "s-001.png"}},
      {"standard input with -o", {"-M", "-oshow", "-"}, {}, 0, out_to("show-001.png") + out_to("show-002.png") +
       out_to("show-003.png") + out_to("show-004.png"), {"show-001.png", "show-004.png"}, {}, false, show},
      {"a page that draws nothing still has its picture", {"-m", "e.nap"}, {{"e.nap", page("NSR\nCS\nWAIT 5\nCS\n")}}, 0,
       out_to("e-001.png"), {"e-001.png"}, {"e-002.png", "e.png"}},
      {"one show per page", {"-m", "a.nap", "e.nap"}, {{"a.nap", red_box}, {"e.nap", ""}}, 0,
       out_to("a-001.png") + out_to("e-001.png"), {"a-001.png", "e-001.png"}, {"a-002.png"}},
      {"not to standard output", {"-m", "-s", "a.nap"}, {{"a.nap", red_box}}, 1,
       "-m writes a file per screen, not to standard output\n", {}, {"a-001.png"}},
      {"nor standard input's", {"-m", "-"}, {}, 1, "-m writes a file per screen, not to standard output\n", {}, {}, false,
       show},
      {"a picture that cannot be opened ends the page's show", {"-m", "-onodir/x", "s.nap"}, {{"s.nap", show}}, 3,
       "plrender: Can't open outfile \"nodir/x-001.png\": No such file or directory\n", {}, {}},
  };
  for (const Case& c : cases) check(c);
}

// The pages of a PDF as cairo writes them, each an object of /Type /Page; -1 for no PDF.
long pdf_pages(const std::string& b) {
  // Distinct from 0, so that bytes that are no PDF cannot pass for a document without pages.
  if (!b.starts_with("%PDF-")) return -1;
  long n = 0;
  // The search also finds the page tree's own "/Type /Pages", one letter longer; comparing 12
  // characters leaves those out. A document of four pages and one tree node gives five finds and
  // counts four.
  for (std::size_t at = b.find("/Type /Page"); at != std::string::npos; at = b.find("/Type /Page", at + 1))
    n += b.compare(at, 12, "/Type /Pages") != 0;
  return n;
}

// With -tpdf a show is one document, so what -m refuses for the other kinds is allowed here:
// writing to standard output, by -s, by -o - or for standard input. The file has the plain name
// without a number, and collisions are judged by that name.
TEST(Cli, SlideShowAsOnePdf) {
  // All rows start from the same files. s.nap and s.npb hold the same show so that their names
  // meet in s.pdf, and out serves both as the directory for -d and as an input that cannot be
  // read.
  const Files pages = {{"s.nap", show}, {"s.npb", show}, {"e.nap", page("NSR\nCS\nWAIT 5\nCS\n")}, {"out/keep", ""}};
  const struct {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::string err;
    std::vector<std::pair<std::string, long>> files;  // a file and its pages; 0 for a file that must not exist
    long out = -1;                                    // pages on standard output; -1 for nothing
    std::string in = "";
  } cases[] = {
      {"named as the still", {"-m", "-tpdf", "s.nap"}, 0, out_to("s.pdf"), {{"s.pdf", 4}, {"s-001.pdf", 0}}},
      {"by -o, its kind from the name", {"-m", "-o", "out/show.PDF", "s.nap"}, 0, out_to("out/show.PDF"),
       {{"out/show.PDF", 4}, {"out/show-001.PDF", 0}}},
      {"into -d", {"-M", "-dout", "-tPDF", "s.nap"}, 0, out_to("out/s.pdf"), {{"out/s.pdf", 4}, {"s.pdf", 0}}},
      {"-o - is the standard output", {"-m", "-tpdf", "-o", "-", "s.nap"}, 0, out_to("<stdout>"), {{"s.pdf", 0}}, 4},
      {"and -s", {"-s", "-m", "-tpdf", "s.nap"}, 0, out_to("<stdout>"), {{"s.pdf", 0}}, 4},
      {"standard input's to standard output", {"-m", "-tpdf", "-"}, 0, out_to("<stdout>"), {}, 4, show},
      {"a page that never draws has its one page", {"-m", "-tpdf", "e.nap"}, 0, out_to("e.pdf"), {{"e.pdf", 1}}},
      {"one document per page", {"-m", "-tpdf", "-q", "s.nap", "e.nap"}, 0, "", {{"s.pdf", 4}, {"e.pdf", 1}}},
      {"two pages of one name", {"-m", "-tpdf", "s.nap", "s.npb"}, 3,
       out_to("s.pdf") + not_written("s.npb", "s.pdf", "s.nap"), {{"s.pdf", 4}}},
      {"a page that cannot be read gives none", {"-m", "-tpdf", "out", "s.npb"}, 2,
       "plrender: Can't read \"out\": Is a directory\n" + out_to("s.pdf"), {{"out.pdf", 0}, {"s.pdf", 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = proc::tempdir();
    for (const auto& [name, data] : pages) {
      std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
      proc::write_file(dir + "/" + name, data);
    }
    const proc::Result r = proc::run(exe, c.args, c.in, dir);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.err, r.err);
    for (const auto& [f, n] : c.files) {
      if (n == 0) {
        EXPECT_FALSE(std::filesystem::exists(dir + "/" + f)) << f;
      } else {
        EXPECT_EQ(n, pdf_pages(proc::read_file(dir + "/" + f))) << f;
      }
    }
    // -1 on both sides stands for no document, so rows that write a file also check that standard
    // output has none.
    EXPECT_EQ(c.out, pdf_pages(r.out));
  }
}

TEST(Cli, HelpAndVersion) {
  // The arguments are taken from left to right and the first that settles the run wins. "--help"
  // before "-z" never reaches the unknown option, "-x5" before "--help" fails on the number, and
  // "--version" before "--help" prints the version alone. The long names count in lower case only,
  // unlike the single letters.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"a.nap", "--help", "-z"}, 0, usage, ""},  // before any page, and the run ends there
      {{"-x5", "--help"}, 1, "", "-x option number error [5]\n"},
      {{"-h"}, 0, "", usage},
      {{"--version"}, 0, "plrender (plasm) 1.20\n", ""},
      {{"--version", "--help"}, 0, "plrender (plasm) 1.20\n", ""},
      {{"--Help"}, 4, "", usage + "unknown option '--Help'\n"},
      {{"--"}, 4, "", usage + "unknown option '--'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const proc::Result r = proc::run(exe, c.args, std::string(), proc::tempdir());
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ(c.err, r.err);
  }
  // A standard output that takes nothing is said.
  const proc::Result full = proc::run("/bin/sh", {"-c", "\"$0\" --version >/dev/full", exe});
  // The same status as for a picture that cannot be written. The program is passed as the shell's
  // $0 and quoted there, so a path with blanks in it remains one word.
  EXPECT_EQ(3, full.status);
  EXPECT_EQ("plrender: Can't write \"<stdout>\": No space left on device\n", full.err);
}

TEST(Cli, SlideShowOfAThousandScreensAtMost) {
  // A point and a pause, 1,005 times: a thousand pictures, then the show ends with a message.
  std::string src = "NSR\n";
  // The points lie at different places, (0,0) to (199,0), then the next row, up to (4,5) for the
  // last. A pause makes a screen only if something was drawn since the one before, so each pause
  // needs its own point.
  for (int i = 0; i < 1005; ++i) src += "POINTA (" + std::to_string(i % 200) + "," + std::to_string(i / 200) + ")\nWAIT 1\n";
  const std::string dir = proc::tempdir();
  proc::write_file(dir + "/p.nap", page(src));
  // The smallest width allowed, since a thousand pictures are drawn and written.
  const proc::Result r = proc::run(exe, {"-m", "-x64", "p.nap"}, std::string(), dir);
  EXPECT_EQ(1, r.status);
  // Only the end is compared, as a thousand lines come before it; a failure prints at most the
  // last 200 bytes. The number in the name has at least three digits and grows to four at 1000.
  EXPECT_TRUE(r.err.ends_with(out_to("p-1000.png") + "p.nap: more than 1000 screens, the slide show is cut short\n"))
      << r.err.substr(r.err.size() - std::min<std::size_t>(r.err.size(), 200));
  EXPECT_EQ(std::make_pair(64L, 48L), png_size(proc::read_file(dir + "/p-1000.png")));
  EXPECT_FALSE(std::filesystem::exists(dir + "/p-1001.png"));
}

TEST(Cli, PastTheBudgetThePageIsCutAndTold) {
  // Full-screen fills of the largest pel's hatching, 20,000 of two colours: each makes a tile
  // of the picture's size, so even at the smallest width the budget ends the page.
  std::string src = "NSR\nDOMAIN 0 2 0 (255,191)\nTEXTURE 3 0 0\nMACRO 0x7f\nDEFMACRO 0x41\n"
                    "SELECTCOLOR 1\nSRECTFA (0,0) (255,191)\nSELECTCOLOR 2\nSRECTFA (0,0) (255,191)\nEND\n"
                    "DEFMACRO 0x42\n";
  // A hundred calls of 0x42 with a hundred calls of 0x41 in each, and two fills in that, make the
  // 20,000. At 64 by 48 a tile has 3,072 pixels, and at budget::tile_pixel, 128 units a pixel,
  // costs 393,216 units. The bound of 4,294,967,296 is thus reached after at most some 10,900
  // fills, little more than half of them.
  for (int i = 0; i < 100; ++i) src += "MACRO 0x41\n";
  src += "END\n";
  for (int i = 0; i < 100; ++i) src += "MACRO 0x42\n";
  const std::string dir = proc::tempdir();
  proc::write_file(dir + "/h.nap", page(src));
  proc::write_file(dir + "/b.nap", red_box);
  // The small page after it shows that the work is counted anew for each page.
  const proc::Result r = proc::run(exe, {"-x64", "h.nap", "b.nap"}, std::string(), dir);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(out_to("h.png") + "h.nap: more than 4294967296 units of work to draw, the page is cut short\n" +
                out_to("b.png"),
            r.err);
  // What was drawn so far is the picture; the next page is drawn whole.
  EXPECT_EQ(std::make_pair(64L, 48L), png_size(proc::read_file(dir + "/h.png")));
  EXPECT_EQ(std::make_pair(64L, 48L), png_size(proc::read_file(dir + "/b.png")));
}

TEST(Cli, WithoutFontsOneMessageForTheRun) {
  // fontconfig with no font at all: the fonts open at the first page with text, and what
  // they lack is said once, after that page; every page is drawn.
  const std::string dir = proc::tempdir();
  proc::write_file(dir + "/none.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  proc::write_file(dir + "/t.nap", page("NSR\nAPS 5 5\nTYPE \"A\x93\xfa\n"));
  proc::write_file(dir + "/u.nap", page("NSR\nAPS 5 5\nTYPE \"A\x93\xfa\n"));
  proc::write_file(dir + "/m.nap", page("NSR\nAPS 5 5\nMOSAIC 0x21 0x7f\nSUPPLEMENT 0x56\n"));
  proc::write_file(dir + "/b.nap", red_box);
  // Stands for the font message in the expected text. It ends in a newline as the real line does,
  // so the lines around it still match.
  const std::string told = "<fonts>\n";
  // The same text page comes twice in the first two rows, to show that the message follows the
  // first page with text, wherever that is, and is not repeated. The last row has mosaics and a
  // supplement character but expects no message at all.
  const struct {
    std::vector<std::string> pages;
    std::string err;
  } cases[] = {
      {{"t.nap", "b.nap", "u.nap"}, out_to("t.png") + told + out_to("b.png") + out_to("u.png")},
      {{"b.nap", "t.nap", "u.nap"}, out_to("b.png") + out_to("t.png") + told + out_to("u.png")},
      {{"b.nap", "m.nap"}, out_to("b.png") + out_to("m.png")},  // rectangles, mosaics and lines need no font
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.pages.front() + " " + k.pages.back());
    // Set through env so that only the child sees the empty font configuration, not the tests that
    // run after this one in the same process.
    std::vector<std::string> args{"FONTCONFIG_FILE=" + dir + "/none.conf", exe};
    args.insert(args.end(), k.pages.begin(), k.pages.end());
    const proc::Result r = proc::run("/usr/bin/env", args, std::string(), dir);
    // Missing fonts are reported but are no failure: the pages are drawn and the status stays 0.
    EXPECT_EQ(0, r.status);
    // The message's own words depend on the system; its line is checked, then stood for.
    std::string err = r.err;
    // Replaces only the first such line. Were the message given a second time, the copy would
    // remain and make the comparison with k.err fail.
    if (const std::size_t at = err.find("plrender: "); at != std::string::npos) {
      const std::size_t end = err.find('\n', at);
      ASSERT_NE(std::string::npos, end) << err;
      EXPECT_NE(std::string::npos, err.substr(at, end - at).find("no Japanese font")) << err;
      // The 1 takes the newline along, for told brings its own.
      err.replace(at, end + 1 - at, told);
    }
    EXPECT_EQ(k.err, err);
    for (const std::string& p : k.pages)
      EXPECT_EQ(std::make_pair(640L, 480L), png_size(proc::read_file(dir + "/" + p.substr(0, 1) + ".png")));
  }
}

TEST(Cli, EveryRealPage) {
  // The corpus and the archive's pages in one run, linked into a fresh directory so that the
  // pictures go beside them: names such as "dollar01.rcp" and "dollar01.bdy" keep apart.
  const std::string dir = proc::tempdir();
  std::vector<std::string> args;
  for (const std::filesystem::path from : {NAPLPS_CORPUS, NAPLPS_ARCHIVES}) {
    // The pages are optional: a directory that is not there is passed over, and the test is
    // skipped only when neither gives a file.
    if (!std::filesystem::is_directory(from)) continue;
    for (const auto& e : std::filesystem::directory_iterator(from)) {
      const std::string name = e.path().filename().string();
      // Links let the pictures land here and not among the real pages. The names must differ
      // between the two directories, as a link that already exists makes create_symlink throw, and
      // the paths must be absolute, since a relative target is looked up from the link's own
      // directory.
      std::filesystem::create_symlink(e.path(), dir + "/" + name);
      args.push_back(name);
    }
  }
  if (args.empty()) GTEST_SKIP() << "no pages at " << NAPLPS_CORPUS << " or " << NAPLPS_ARCHIVES;
  const proc::Result r = proc::run(exe, args, std::string(), dir);
  EXPECT_EQ(0, r.status) << r.err;
  std::size_t written = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() != ".png") continue;
    ++written;
    EXPECT_EQ(std::make_pair(640L, 480L), png_size(proc::read_file(e.path().string()))) << e.path();
  }
  // As many pictures as inputs: two pages sharing a name would leave one file fewer, even if all
  // the files present were good.
  EXPECT_EQ(args.size(), written);
}

}  // namespace
