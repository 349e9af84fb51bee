// plasm: assembles NAPLPS pages from a line-oriented source language.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "naplps/codeext.h"
#include "naplps/operand.h"

namespace plasm {

/// Size of the output blocks.
constexpr std::size_t io_block = std::size_t{1} << 16;

struct Cmd;

/// One command as conv dispatched it, for a caller that asks which bytes came from which
/// line (the round-trip judge).
struct Dispatched {
  const Cmd* row;            // its keyword's row
  int line;                  // source line of the keyword
  std::uint64_t begin, end;  // the bytes it wrote, as nout counts them
  naplps::CodeExt cx;        // the state it left
};

/// The whole state of one assembler run. A fresh instance is a fresh run. The current input
/// (ifp, the bytes in hand ip to iend, rderr) and the one output (ofp and its descriptor) are
/// the command line's.
struct Plasm : cli::Input, cli::Writer {
  naplps::CodeExt cx = naplps::assembler_start;  // gset, gl, gr, mvl, svl of the stream written
  int grbit = 0;              // OR-ed into every byte gputc writes: 0, or 0x80 for a set in GR
  bool env8bit = true;        // 8-bit environment (-8, the default); -7 clears it
  bool wflag = false;         // -w: WAIT writes nothing
  bool nonstd = false;        // -k: TYPE keeps kanji of the rows that hold no characters
  bool utf8 = false;          // -u: sources in UTF-8, converted to Shift-JIS as they are read
  int scale = 256;            // coordinate factor (-fs); a power of two from 4 to 8192
  int cscale = 8;             // colour value factor (-fc)
  int ascale = 16;            // colour-map address factor (-fa)
  std::int32_t px = 0;        // current drawing point, fixed point; carries over between inputs
  std::int32_t py = 0;
  std::string buff;           // text of the last token, kept whole however long
  int bc = 0;                 // pushed-back character: 0 empty, 1..255, or -1 end of input
  int line = 1;               // source line of the token in hand
  const char* file = "<stdin>";  // label of the current input in messages
  std::size_t olen = 0;       // bytes in obuf
  std::FILE* efp = stderr;    // messages
  int err = 0;                // exit status kept for the end of the run; the last error decides
  std::uint64_t nout = 0;     // bytes written through _nputc with this state
  std::uint64_t outmax = std::numeric_limits<std::uint64_t>::max();  // operand loops stop once
                                                                      // nout reaches this
  std::vector<Dispatched>* dispatched = nullptr;  // when set, conv adds every command to it
  // Output not yet written. Only what was written into it goes out, so it is left
  // uninitialised: a fresh state costs no clearing of a block.
  std::array<char, io_block> obuf;
};

/// Exit statuses of a run.
using cli::Exit;
using enum cli::Exit;

/// Token kinds that getsym returns and every handler hands back.
enum Sym : int { sym_end = -1, sym_key = 0, sym_num = 1, sym_str = 2 };

/// A command handler: takes its row's code, returns the kind of the first token it did not use.
using Handler = int (*)(Plasm&, int code);

// Driver.

/// The command line: scans the options, opens the output, assembles every input; returns the
/// exit status.
int run(Plasm& p, int argc, char** argv);
/// Writes the usage text to efp, with the current factors.
void usage(Plasm& p);
/// The name with its extension, from the first "." of its last component, replaced by ext.
std::string chgext(std::string_view name, std::string_view ext);

/// Assembles source as one input from p's current state and returns the bytes written.
/// p.file labels messages, which go to p.efp; p.ifp and p.ofp are restored afterwards. With
/// the conversion open (cli::open_from_utf8), source is UTF-8.
std::string assemble(Plasm& p, std::string_view source);

// Number text.

/// The int as atoi reads it (blanks, one sign, decimal digits), saturating at the int32
/// limits: the rule of the options, for the decimal operands too.
using cli::decimal_value;
/// The int as strtol with base 0 reads it (0x hexadecimal, leading 0 octal), saturating.
std::int32_t prefixed_value(std::string_view s);

// Lexer.

/// Reads the next token into buff; returns -1 end, 0 keyword, 1 number, 2 string.
int getsym(Plasm& p);
/// The next character: the pushed-back one, else the next byte of ifp, -1 at the end.
inline int _ngetc(Plasm& p) {
  if (int c = p.bc) {
    p.bc = 0;
    return c;
  }
  return cli::getbyte(p);
}
/// Pushes one character back, replacing what was there; 0 leaves the push-back empty.
inline void unngetc(Plasm& p, int c) { p.bc = c; }

// Dispatcher.

/// Assembles the current input (ifp, labelled file) into the output; ends it with SI.
void conv(Plasm& p);
/// Compares two texts with a to z taken as A to Z; negative, zero or positive.
constexpr int _strcmpi(std::string_view a, std::string_view b) {
  auto up = [](std::string_view s, std::size_t i) -> int {
    if (i >= s.size()) return 0;
    int c = static_cast<unsigned char>(s[i]);
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
  };
  for (std::size_t i = 0;; ++i) {
    int x = up(a, i), y = up(b, i);
    if (x != y || x == 0) return x - y;
  }
}
/// One row of the keyword table.
struct Cmd {
  std::string_view key;  // upper case
  Handler fn;
  std::int8_t code;  // handed to fn
};
/// The comparison of the keyword lookup: the key against a row's keyword.
constexpr int _bcmp(std::string_view key, const Cmd& row) { return _strcmpi(key, row.key); }
/// The row of a keyword, in any case; nullptr when it is unknown.
const Cmd* lookup(std::string_view key);
/// Every row of the keyword table, in the order of their keys (the fuzzers' dictionary).
std::span<const Cmd> commands();

// Code-set selection and byte output.

/// Hands the bytes in obuf to ofp; conv does at the end of every input.
void _nflush(Plasm& p);
/// Writes the low eight bits of v: the one path of every byte.
inline void _nputc(Plasm& p, int v) {
  p.obuf[p.olen++] = static_cast<char>(v);
  ++p.nout;
  if (p.olen == p.obuf.size()) _nflush(p);
}
/// Writes the low eight bits of v OR grbit: a byte of the set last selected.
inline void gputc(Plasm& p, int v) { _nputc(p, v | p.grbit); }
void _si(Plasm& p);
void _so(Plasm& p);
void _ls2(Plasm& p);
void _ls3(Plasm& p);
/// Writes NSR and resets the code extension to its state after NSR.
void _nsr(Plasm& p);
/// Designates set into G pos.
void _designate(Plasm& p, int pos, int set);
/// Makes set usable for the bytes that follow, with the fewest shifts; sets grbit.
void gselect(Plasm& p, int set);
/// Writes a C1 function given by its 7-bit final, in the form of the environment.
void putc1set(Plasm& p, int final);
/// True once the output has reached outmax.
inline bool full(const Plasm& p) { return p.nout >= p.outmax; }
/// Writes n bytes v OR grbit, as gputc would one by one, up to outmax.
void putrun(Plasm& p, int v, std::uint64_t n);
/// Writes the bytes 0 to last of an operand, byte(k) each, until the output is full. Those
/// from naplps::operand_alike on are all the same: a DOMAIN's length may ask for billions.
template <class Byte>
void putoperand(Plasm& p, std::int64_t last, Byte byte) {
  std::int64_t k = 0;
  for (; k <= last && k < naplps::operand_alike && !full(p); ++k) gputc(p, byte(static_cast<std::uint32_t>(k)));
  if (k <= last) putrun(p, byte(static_cast<std::uint32_t>(k)), static_cast<std::uint64_t>(last - k + 1));
}

// Drawing commands.

/// Reads a coordinate pair; returns 1 and stores it, or the kind of the token that broke it.
int inputxy(Plasm& p, std::int32_t& x, std::int32_t& y);
/// Writes one coordinate pair in mvl + 1 bytes.
void putnum(Plasm& p, std::int32_t x, std::int32_t y);
/// Selects the PDI set and writes an opcode: how every PDI command starts.
void opcode(Plasm& p, int code);
/// Reads pairs and writes them as they stand until a token breaks one; returns its kind.
int pairs(Plasm& p);
int pdi(Plasm& p, int code);
int polya(Plasm& p, int code);
int recta(Plasm& p, int code);
int sarca(Plasm& p, int code);
int spolya(Plasm& p, int code);
int srecta(Plasm& p, int code);
int field(Plasm& p, int code);
int incr(Plasm& p, int code);

// Attribute and colour commands.

/// Reads a token; a number is stored as a colour-map address. Returns the kind.
int getcoladr(Plasm& p, std::int32_t& a);
/// Writes one colour-map address in svl + 1 bytes.
void putcoladr(Plasm& p, std::int32_t a);
int reset(Plasm& p, int code);
int domain(Plasm& p, int code);
int text(Plasm& p, int code);
int txtur(Plasm& p, int code);
int setcol(Plasm& p, int code);
int wait(Plasm& p, int code);
int selcol(Plasm& p, int code);
int blink(Plasm& p, int code);

// Control, text and raw-byte commands.

/// Writes raw bytes, numbers and strings, with gputc; returns the kind of what ended them.
int hexcnv(Plasm& p);
int c0set(Plasm& p, int code);
int c1set(Plasm& p, int code);
int si(Plasm& p, int code);
int so(Plasm& p, int code);
int nsr(Plasm& p, int code);
int aps(Plasm& p, int code);
int repeat(Plasm& p, int code);
int defmacro(Plasm& p, int code);
int esc(Plasm& p, int code);
int gsetc(Plasm& p, int code);
int gsetn(Plasm& p, int code);
int type(Plasm& p, int code);

}  // namespace plasm
