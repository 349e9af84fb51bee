// The command line the programs share: option letters and numbers, the scale factors, the
// one output in whole blocks, the inputs in order with their read-ahead, the exit statuses.
#pragma once

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iconv.h>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

/// The version of the programs and the name of their project, both from its project().
extern const char version[];
extern const char project[];

/// Exit statuses of a run; the last error decides.
enum Exit : int { ok = 0, bad = 1, notfound = 2, noout = 3, badopt = 4 };

// The command line.

/// c with a to z taken as A to Z: option letters match in either case.
constexpr int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

/// A letter of a program's own that sets one of its flags.
struct Flag {
  int letter;  // upper case
  bool* flag;
  bool value;  // what the letter sets the flag to
};

/// How an option of a program's own takes its value: a number attached to the letter, as
/// -x640 (read as atoi reads it, 0 without digits), or a name attached or, when nothing
/// follows the letter, the whole next argument as it stands, as -ofile and -o file (nullptr
/// when the letter ends the line).
enum class Form { number, name };

/// An option of a program's own that takes a value. take gets the name (Form::name) or the
/// number (Form::number) and returns go, or the status that ends the run after its message.
struct Valued {
  int letter;  // upper case
  Form form;
  std::function<int(const char* name, int number)> take;
};

/// A long option of a program's own, matched whole: "--help". take returns go or the status
/// that ends the run.
struct Long {
  std::string_view name;
  std::function<int()> take;
};

/// The options of a program, for scan. -o is the layer's: -ofile or -o file names the
/// output; with the factors given, so is -f: -fsN, -fcN and -faN set them.
struct Options {
  std::span<const Flag> flags;  // the program's own letters
  std::string_view help;        // the letters that ask for the usage text, upper case
  int* scale;                   // -fs: coordinates; nullptr: -f is no option of the program
  int* cscale;                  // -fc: colour values
  int* ascale;                  // -fa: colour-map addresses
  std::FILE* efp;               // messages
  std::function<void()> usage;  // writes the usage text, with the factors in force
  std::span<const Valued> values = {};  // the program's own letters that take a value
  // Arguments that begin with "--" are the program's long options when it has any, else the
  // letter "-".
  std::span<const Long> longs = {};
};

/// What a command line names.
struct Command {
  std::vector<const char*> inputs;  // in order; "-" is standard input
  const char* outname = nullptr;    // the last -o; nullptr without one, or when -o ends the line
};

/// The status of scan when the run goes on.
constexpr int go = -1;

/// Reads the command line into c, in order. Only the letter after "-" counts, in either case,
/// but for -f and the letters that take a value. Returns go, or the status that ends the run:
/// ok after the usage text for a help letter; what a value's or a long option's take returns
/// when it is not go; badopt after the usage text and "unknown option" for any other letter
/// or long option; bad after the number error of a scale factor, or after the usage text when
/// no input is named.
int scan(int argc, char** argv, const Options& o, Command& c);

// Numbers. Inline: the assembler reads every operand with them.

/// True for the blanks that atoi skips: space, \t, \n, \v, \f and \r, in any locale.
constexpr bool isblank_(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
/// The value of a digit in base 2 to 16, or 16 when c is none.
constexpr unsigned digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return 16;
}
/// Takes the blanks and the one sign that may lead a number off s; true for a minus.
inline bool take_sign(std::string_view& s) {
  std::size_t i = 0;
  while (i < s.size() && isblank_(s[i])) ++i;
  const bool neg = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  s.remove_prefix(i);
  return neg;
}
/// The leading digits of s in base (2 to 16), negated when neg, saturating at the int
/// limits; 0 when there are none.
inline int digits_value(std::string_view s, unsigned base, bool neg) {
  static_assert(std::numeric_limits<int>::digits == 31, "saturates at the limits of a 32-bit int");
  // The magnitude stops growing once it is past any int, so both signs saturate.
  constexpr std::uint64_t cap = std::uint64_t{1} << 31;
  std::uint64_t n = 0;
  for (char c : s) {
    const unsigned d = digit(c);
    if (d >= base) break;
    n = n * base + d;
    if (n > cap) n = cap + 1;
  }
  if (neg) return n >= cap ? std::numeric_limits<int>::min() : -static_cast<int>(n);
  return n >= cap ? std::numeric_limits<int>::max() : static_cast<int>(n);
}
/// The int as atoi reads it (blanks, one sign, decimal digits), saturating at the int limits.
int decimal_value(std::string_view s);

// Names.

/// Where the last component of a path begins: after its last "/". The second byte of a
/// Shift-JIS character is never taken for one, and a lead byte at the end stands alone.
std::size_t last_component(std::string_view path);

// Scale factors.

/// True for a scale factor, a power of two from 4 to 8192; otherwise writes the number error
/// for label ("-fs option") to efp.
bool numchk(std::FILE* efp, int v, const char* label);

// UTF-8 (-u): glibc's iconv with CP932, the mapping of Japanese Windows and its input
// methods, in both directions. SHIFT_JIS has no code for the full-width hyphen U+FF0D that
// they type, among others.

/// Shift-JIS output converted to UTF-8 on its way out, block by block.
struct ToUtf8 {
  bool on = false;
  iconv_t cd{};
  std::size_t held = 0;     // bytes at the start of stage still to convert: a character cut by a block's end
  std::vector<char> stage;  // Shift-JIS taken in, in pieces
  std::vector<char> out;    // UTF-8 made of it
};

/// UTF-8 input converted to Shift-JIS before it is in hand (-u), block by block. A character
/// that CP932 has no code for, and malformed UTF-8, are left out, each with a message
/// "label(line): ..." on efp. A byte-order mark that starts an input is passed over.
struct FromUtf8 {
  bool on = false;
  iconv_t cd{};
  iconv_t back{};                 // CP932 to UTF-8: the code point of a character in a message
  bool at_start = false;          // nothing of the current input converted yet
  std::FILE* efp = stderr;
  const char* label = "<stdin>";  // the input in messages
  int line = 1;                   // line of the next byte to convert
  bool left_out = false;          // a character of the current input was left out
  std::uint64_t left = 0;         // characters of the current input left out
  bool eof = false;               // the stream behind the input has given all its bytes
  const unsigned char* rp = nullptr;    // UTF-8 not yet converted: in raw, or of an input in memory
  const unsigned char* rend = nullptr;
  std::vector<unsigned char> raw;       // blocks read from the stream
};

// The output.

/// Where the output goes: its blocks are written to the descriptor, or through the stream
/// when there is none (a stream in memory).
struct Writer {
  std::FILE* ofp = stdout;  // the one output, unbuffered: the blocks are its buffer
  int ofd = -1;             // ofp's descriptor, which takes the blocks straight; -1: through ofp
  bool werr = false;        // a block could not be written to ofd
  int error = 0;            // errno of the write that failed, for the message
  ToUtf8 to_utf8;           // -u: the blocks are converted first
};
/// Writes n bytes, converted first when to_utf8 is on.
void write_out(Writer& w, const char* data, std::size_t n);
/// Writes n bytes as they are: one write(2) to ofd, more only when the system takes less,
/// nothing once one has failed (werr); through ofp when there is no descriptor, its errors
/// left in the stream.
void write_bytes(Writer& w, const char* data, std::size_t n);

// The bytes go out of a buffer that the program keeps beside its other fields, where the
// compiler sees that writing into it changes none of them: buf holds len bytes.

/// Writes the bytes in buf and empties it.
void flush(Writer& w, const char* buf, std::size_t& len);
/// Writes the full block at the start of buf and moves what went past it to the front.
void spill(Writer& w, char* buf, std::size_t& len, std::size_t block);
/// Appends text of any length to buf, which holds a block: every block but the last goes out
/// whole.
void put_long(Writer& w, char* buf, std::size_t& len, std::size_t block, std::string_view text);

/// True when path is a regular file that is also one of the inputs (same device and inode):
/// opening it for writing would empty it before it is read. "-" among the inputs is the file
/// behind standard input.
bool is_input(const char* path, const std::vector<const char*>& inputs);
/// Opens the output of a run: the file named, or standard output for nullptr. A file that is
/// also an input, or that does not open, is refused with its message: false then. The stream
/// buffers nothing afterwards; the blocks go to its descriptor. who: see said.
bool open_output(Writer& w, const char* name, const std::vector<const char*>& inputs, std::FILE* efp,
                 const char* who = nullptr);
/// An unbuffered stream that appends what is written to it to s, for an output in memory;
/// nullptr when none opens. Unlike open_memstream it allocates no buffer of its own and needs
/// no copy afterwards.
std::FILE* open_string(std::string& s);
/// The name of the output in messages.
constexpr const char* shown(const char* name) { return name != nullptr ? name : "<stdout>"; }
/// After the last block: flushes the stream and closes the file named, going back to
/// standard output. False, after writing "Can't write outfile", when any write of the run
/// failed. who: see said.
bool close_output(Writer& w, const char* name, std::FILE* efp, const char* who = nullptr);

/// Writes a message about a file, "what \"name\"": with a who, "who: " in front and the
/// system's reason for errnum after, as "plrender: Can't open outfile \"x\": Permission
/// denied"; without one, as the converters word it, with no system's reason. A negative
/// errnum is no system error: reason, when not empty, is said after instead.
void said(std::FILE* efp, const char* who, const char* what, const char* name, int errnum, const char* reason = "");

// The inputs.

/// Size of the read-ahead of an input.
constexpr std::size_t in_block = std::size_t{1} << 16;

/// One input at a time, read ahead in blocks.
struct Input {
  std::FILE* ifp = stdin;               // current input; nullptr: only the bytes in hand
  const unsigned char* ip = nullptr;    // next byte in hand: in ibuf, or of an input in memory
  const unsigned char* iend = nullptr;  // end of the bytes in hand
  bool ended = false;  // the input has given its end (EOF, error or end_input): read nothing more
  bool rderr = false;  // the input failed to read; reported once it has been taken in
  std::string rest;    // standard input read ahead past where an input of it ended
  // Bytes read ahead from ifp. Only what was read into it is read back, so it is left
  // uninitialised: a fresh state costs no clearing of a block.
  std::array<unsigned char, in_block> ibuf;
  FromUtf8 from_utf8;  // -u: what is in hand is the input converted
};
/// Points the input at a stream; for standard input, what an earlier input of it left in
/// rest comes first.
void set_input(Input& in, std::FILE* fp);
/// Points the input at bytes in memory, with no stream behind them.
void set_input(Input& in, std::string_view bytes);
/// Refills the bytes in hand from ifp: the first of them, or -1 at the end or on a read error.
int fill(Input& in);
/// The next byte of the input 0..255, or -1 at its end or on a read error.
inline int getbyte(Input& in) { return in.ip != in.iend ? *in.ip++ : fill(in); }
/// Ends the input at the next byte in hand: nothing more is read from it. What standard
/// input has read ahead is kept in rest, where a later "-" goes on.
void end_input(Input& in);

/// Takes each input in command-line order with take(stream, label), which returns true when
/// the stream failed to read, errno telling why: "Can't read" follows what the input wrote
/// itself. An input that does not open is "Not found" (with a who, "Can't open"; see said);
/// either sets status to notfound and the run goes on. "-" is standard input, labelled
/// <stdin> and never closed, so that a later "-" reads on.
template <class Take>
void each_input(const std::vector<const char*>& inputs, std::FILE* efp, int& status, Take take,
                const char* who = nullptr) {
  for (const char* name : inputs) {
    const bool std_in = name[0] == '-';
    std::FILE* f = std_in ? stdin : std::fopen(name, "rb");
    if (f == nullptr) {
      said(efp, who, who != nullptr ? "Can't open" : "Not found", name, errno);
      status = notfound;
      continue;
    }
    const char* label = std_in ? "<stdin>" : name;
    if (take(f, label)) {
      said(efp, who, "Can't read", label, errno);
      status = notfound;
    }
    if (!std_in) std::fclose(f);
  }
}

// UTF-8 (-u), the functions.

/// Starts converting the output to UTF-8; false when iconv has no CP932.
bool open_to_utf8(Writer& w);
/// Writes what the conversion holds: at the end of the output, or of a part of it.
void end_utf8(Writer& w);
/// Writes what the conversion holds and stops it: the output is written as it is again.
void close_to_utf8(Writer& w);
/// Converts n bytes, writing the UTF-8: a character cut by their end waits for the next
/// bytes, and a byte that is no character of CP932 goes out as it is.
void write_utf8(Writer& w, const char* data, std::size_t n);
/// Writes bytes as they are, past the conversion, after what it holds.
void write_as_is(Writer& w, std::string_view bytes);

/// Starts converting the inputs from UTF-8, with messages on efp; false when iconv has no
/// CP932. The program sets from_utf8.label for each input.
bool open_from_utf8(Input& in, std::FILE* efp);
/// Stops converting the inputs.
void close_from_utf8(Input& in);
/// fill for converted input: the next bytes that the conversion gives, in hand.
int fill_utf8(Input& in);
/// Messages about characters left out of one input, at most this many; then one more.
constexpr std::uint64_t max_left_out_said = 100;
/// After an input: says how many characters were left out in all, when not all were said.
void end_from_utf8(FromUtf8& u);
/// The Unicode code point of one CP932 character of the converted input, or -1 when the
/// bytes are none.
std::int32_t code_point(FromUtf8& u, std::string_view sjis);

/// Which Shift-JIS characters come back through UTF-8 unchanged.
struct Cp932Check {
  bool on = false;
  iconv_t to_utf8{};
  iconv_t from_utf8{};
};
/// Opens a check; false when iconv has no CP932.
bool open_check(Cp932Check& c);
void close_check(Cp932Check& c);
/// True when bytes are one CP932 character that has a Unicode code point and comes back
/// from it as the same bytes.
bool round_trips(Cp932Check& c, std::string_view bytes);

/// A file name for a listing in UTF-8, written so that plasm -u reads it without a message:
/// each UTF-8 character that CP932 has a code for as it is, every other byte as \xHH.
std::string utf8_name(std::string_view name);

}  // namespace cli
