// unplasm: the NAPLPS disassembler. One state record, plain procedures over it.
#pragma once

#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "naplps/codeext.h"

namespace unplasm {

constexpr const char* version = "1.20";
constexpr const char* prgname = "unplasm";
constexpr int colmax = 80;       // line width for words
constexpr std::size_t buf_size = 256;

/// Exit statuses; the last error decides.
enum Exit : int { ok = 0, bad = 1, notfound = 2, noout = 3, badopt = 4 };

/// The whole disassembler state. A fresh instance is a fresh run.
struct Unplasm {
  naplps::CodeExt cx = naplps::disassembler_start;  // gset, gl, gr, mvl, svl, dim of this input
  int ch = -1;      // current byte 0..255; -1 at the end (and at 0x1A without binmode)
  int chtype = 0;   // 0 C0 or end, 1 C1, else the set identifier of the byte
  int chcode = -1;  // 7-bit code: C0 byte, C1 index 0..31, or graphic code 0x20..0x7F
  int col = 0;      // characters on the current output line; 0 = empty
  std::array<char, buf_size> buf{};  // scratch for one word; every user overwrites it

  bool binmode = false;  // -b: 0x1A is SDC, not the end of an input
  bool vflag = false;    // -v: shifts and designations shown as comments
  int scale = 256;       // -fs: coordinates
  int cscale = 8;        // -fc: colour values
  int ascale = 16;       // -fa: colour-map addresses
  const char* outfile = nullptr;  // -o name; nullptr = standard output

  int errcd = ok;                 // exit status so far
  std::string infile = "<stdin>";  // name of the current input, for the header and messages

  std::FILE* ifp = stdin;  // current input; nullptr while reading from memory
  const unsigned char* mp = nullptr;   // next byte of an in-memory input
  const unsigned char* mend = nullptr;  // end of an in-memory input
  bool ended = false;   // this input has given its end (EOF, error or 0x1A): read nothing more
  bool rderr = false;   // this input failed to read; reported once it has been decoded

  std::FILE* ofp = stdout;  // the one output
  std::array<char, 1024> obuf{};  // its buffer: full buffering, 1024 bytes; outlives the run
  std::FILE* efp = stderr;  // messages
};

/// Runs the command line; returns the exit status.
int run(Unplasm& u, int argc, char* argv[]);

/// Decodes bytes as one input called name: header and listing, with u's options. The text
/// that would go to the output comes back; u.ofp is left as it was.
std::string disassemble(Unplasm& u, std::string_view bytes, std::string_view name = "<stdin>");

// Driver.

/// The ten usage lines on efp, with the factors in force.
void usage(Unplasm& u);
/// True for a usable scale factor; otherwise writes the number error for name.
bool numchk(Unplasm& u, int value, const char* name);
/// The four comment lines that open the listing of an input.
void header(Unplasm& u);
/// Decimal number as atoi reads it (blanks, sign, digits), saturating at the int limits.
int optnum(const char* s);

// Line formatter.

/// Writes one word, after a comma unless the line is empty; wraps before a word that
/// would take the line to 80 characters.
void putword(Unplasm& u, std::string_view text);
/// Writes n as a word "0x%x".
void puthex(Unplasm& u, int n);
/// Writes n as a word "%d".
void putdec(Unplasm& u, int n);
/// Writes one byte of a TYPE line, starting the line with TYPE " when it is empty.
void puttype(Unplasm& u, int b);
/// Ends the current line unless it is empty.
void brkln(Unplasm& u);
/// Writes bytes straight to the output, bypassing the column count.
void _nputs(Unplasm& u, std::string_view text);
/// Writes one byte straight to the output.
void _nputc(Unplasm& u, int c);

// Classifier and decode loop.

/// Next byte of the current input 0..255, or -1 at its end or on a read error.
int _ngetc(Unplasm& u);
/// Reads the next byte and classifies it: ch, chtype, chcode.
void ngetch(Unplasm& u);
/// The code-extension state of the start of an input.
void initgset(Unplasm& u);
/// Header of the current input, then the decode loop to its end.
void file(Unplasm& u);
/// Writes the word naming the set of the current byte, ahead of its raw bytes.
void gsetrem(Unplasm& u);
/// Points the input at bytes in memory.
void setinput(Unplasm& u, std::string_view bytes);
/// Points the input at a stream.
void setinput(Unplasm& u, std::FILE* fp);

/// A decoder gets the code of its row: C0 byte, C1 index, or PDI opcode 0x20..0x3F.
using Decoder = void (*)(Unplasm&, int code);
struct Code {
  std::string_view name;
  Decoder fn;
};
extern const std::array<Code, 32> c0tbl;  // by C0 byte
extern const std::array<Code, 64> c1tbl;  // by C1 index, then by PDI opcode 0x20..0x3F
extern const std::span<const Code, 32> pditbl;  // by PDI opcode - 0x20

// Control decoders: entered with their control byte (or the final after ESC) current.
void c0set(Unplasm& u, int code);
void esc(Unplasm& u, int code);
void c1set(Unplasm& u, int code);
void repeat(Unplasm& u, int code);
void macro(Unplasm& u, int code);

// PDI decoders: entered with the byte after the opcode current.
void reset(Unplasm& u, int op);
void domain(Unplasm& u, int op);
void text(Unplasm& u, int op);
void texture(Unplasm& u, int op);
void pdiset(Unplasm& u, int op);
void pdidef(Unplasm& u, int op);
void setcolor(Unplasm& u, int op);
void wait(Unplasm& u, int op);
void selectcolor(Unplasm& u, int op);
void blink(Unplasm& u, int op);

/// True when the current byte is a PDI data byte (7-bit 0x40..0x7F of the PDI set).
inline bool isdata(const Unplasm& u) { return u.chtype == naplps::set_pdi && u.chcode >= 0x40; }
/// One coordinate pair as a word "(x,y)"; 0 when the current byte is no data byte.
int getnum(Unplasm& u);
/// One colour triple as a word "(a,b,c)"; 0 when there is none.
int getcol(Unplasm& u);
/// One colour-map address as a word; 0 when there is none.
int getadr(Unplasm& u);
/// Pairs until the current byte is no data byte.
void _pdiset(Unplasm& u);

}  // namespace unplasm
