// unplasm: the NAPLPS disassembler. One state record, plain procedures over it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "naplps/decoder.h"

namespace unplasm {

constexpr const char* prgname = "unplasm";
constexpr int colmax = 80;       // line width for words
constexpr std::size_t buf_size = 256;

// The output goes out in whole blocks of this size. Only a measuring build changes it.
#ifndef UNPLASM_OBUF_SIZE
#define UNPLASM_OBUF_SIZE 1024
#endif
constexpr std::size_t obuf_size = UNPLASM_OBUF_SIZE;

/// Exit statuses; the last error decides.
using cli::Exit;
using enum cli::Exit;

/// The whole disassembler state. A fresh instance is a fresh run. The output (ofp, its
/// descriptor ofd, werr) is the command line's.
struct Unplasm : cli::Writer {
  naplps::Reader rd;  // the stream decoder: code-extension state and the input's bytes in hand
  const naplps::Control* ctl = nullptr;  // the control being listed, with its parameters
  const naplps::PdiItem* pdi = nullptr;  // the PDI being listed: parameters, values, tail
  int lineset = 0;  // what the current line holds: 0 an item, type_line TYPE text, else a set's bytes
  int col = 0;      // characters on the current output line; 0 = empty
  bool cut = false;  // the last item was an escape sequence or definition cut short by the next byte,
                     // or raw bytes of a control whose parameter the next byte could be
  int cut_lo = 0, cut_hi = 0;  // while cut: the codes of the bytes that would continue it
  bool own_si = false;  // the next byte is the SI that plasm writes after the NSR just listed

  bool binmode = false;  // -b: 0x1A is SDC, not the end of an input
  bool vflag = false;    // -v: shifts and designations shown as comments
  bool utf8 = false;     // -u: the listing in UTF-8
  int scale = 256;       // -fs: coordinates
  int cscale = 8;        // -fc: colour values
  int ascale = 16;       // -fa: colour-map addresses
  const char* outfile = nullptr;  // -o name; nullptr = standard output

  int errcd = ok;                 // exit status so far
  std::string infile = "<stdin>";  // name of the current input, for the header and messages

  cli::Input in;  // the current input's read-ahead; the decoder takes its blocks

  std::size_t olen = 0;     // bytes in obuf; less than obuf_size between writes
  // Output not yet written: one block, then buf_size bytes of room for a word that is
  // formatted in place where it goes and may run past the block. Only what was written into
  // it goes out, so it is left uninitialised.
  std::array<char, obuf_size + buf_size> obuf;
  std::FILE* efp = stderr;  // messages

  // While the listing is converted to UTF-8 (to_utf8 on): the text characters that come back
  // through it as the same bytes, which TYPE lines may carry.
  std::array<bool, 256> byte_mapped{};     // one-byte sets, by the byte on the TYPE line
  std::array<bool, 96 * 96> pair_mapped{};  // two-byte sets, by the 7-bit codes, high byte first
};

/// Runs the command line; returns the exit status.
int run(Unplasm& u, int argc, char* argv[]);

/// Decodes bytes as one input called name: header and listing, with u's options. The text
/// that would go to the output comes back; u.ofp is left as it was. With open_utf8 done
/// before, the text is UTF-8.
std::string disassemble(Unplasm& u, std::string_view bytes, std::string_view name = "<stdin>");

// Driver.

/// Converts the listing to UTF-8 from here on, and finds the characters that TYPE lines may
/// carry then; false when iconv has no CP932.
bool open_utf8(Unplasm& u);

/// The ten usage lines on efp, with the factors in force.
void usage(Unplasm& u);
/// The four comment lines that open the listing of an input.
void header(Unplasm& u);

// Line formatter.

/// Hands the bytes in obuf to ofp: at the end of a run, or a full block.
void _nflush(Unplasm& u);
/// Writes the full block at the start of obuf and keeps what went past it.
void _nspill(Unplasm& u);
/// Writes bytes longer than the room past the block.
void _nputs_long(Unplasm& u, std::string_view text);

/// Writes one byte straight to the output.
inline void _nputc(Unplasm& u, int c) {
  u.obuf[u.olen++] = static_cast<char>(c);
  if (u.olen == obuf_size) _nflush(u);
}
/// Writes bytes straight to the output, bypassing the column count.
inline void _nputs(Unplasm& u, std::string_view text) {
  const std::size_t n = text.size();
  if (n > buf_size) return _nputs_long(u, text);
  // Words are short: two overlapping fixed-size copies instead of a call to memcpy.
  char* d = u.obuf.data() + u.olen;
  const char* s = text.data();
  if (n >= 8) {
    if (n > 16) {
      std::memcpy(d, s, n);
    } else {
      std::memcpy(d, s, 8);
      std::memcpy(d + n - 8, s + n - 8, 8);
    }
  } else if (n >= 4) {
    std::memcpy(d, s, 4);
    std::memcpy(d + n - 4, s + n - 4, 4);
  } else if (n != 0) {
    d[0] = s[0];
    d[n / 2] = s[n / 2];
    d[n - 1] = s[n - 1];
  }
  u.olen += n;
  if (u.olen >= obuf_size) _nspill(u);
}
/// Ends the current line unless it is empty.
inline void brkln(Unplasm& u) {
  if (u.col != 0) _nputc(u, '\n');
  u.col = 0;
}
/// Writes one word, after a comma unless the line is empty; wraps before a word that
/// would take the line to 80 characters.
inline void putword(Unplasm& u, std::string_view text) {
  const int len = static_cast<int>(text.size());
  // The + 1 counts even on an empty line, so a line of words stays within 79 characters.
  if (u.col + len + 1 >= colmax) brkln(u);
  if (u.col != 0) {
    _nputc(u, ',');
    ++u.col;
  }
  _nputs(u, text);
  u.col += len;
}
/// Where to format the next word: in obuf, after the place of its separator, so that it
/// needs no copy. It may take buf_size - 1 bytes, scratch included; its end goes to putword_at.
inline char* wordbuf(Unplasm& u) { return u.obuf.data() + u.olen + (u.col != 0); }
/// Writes the word formatted at begin = wordbuf(u), up to end, as putword would.
inline void putword_at(Unplasm& u, char* begin, char* end) {
  const int len = static_cast<int>(end - begin);
  // The separator is one byte or none: a comma, or the line end of a wrap.
  if (u.col != 0) {
    const bool wrap = u.col + len + 1 >= colmax;
    u.obuf[u.olen++] = wrap ? '\n' : ',';
    u.col = wrap ? len : u.col + 1 + len;
  } else {
    u.col = len;
  }
  u.olen += static_cast<std::size_t>(len);
  if (u.olen >= obuf_size) _nspill(u);
}
/// Writes n as a word "0x%x".
void puthex(Unplasm& u, int n);
/// Writes n as a word "%d".
void putdec(Unplasm& u, int n);
/// The line class of TYPE text in lineset.
constexpr int type_line = -1;
/// Before a character of a TYPE line at ob[olen] with col columns used: a line end when the
/// character would reach the last column, and the line's "TYPE \"" when it is empty.
inline void typeopen(char* ob, std::size_t& olen, int& col) {
  // The prefix and 73 bytes fill 79 columns.
  if (col + 1 >= colmax) {
    ob[olen++] = '\n';
    col = 0;
  }
  if (col == 0) {
    std::memcpy(ob + olen, "TYPE \"", 6);
    olen += 6;
    col = 6;
  }
}
/// Writes one byte of a TYPE line, starting the line with TYPE " when it is empty.
inline void puttype(Unplasm& u, int b) {
  typeopen(u.obuf.data(), u.olen, u.col);
  _nputc(u, b & 0xFF);
  ++u.col;
}

// Classifier and decode loop.

/// The code-extension state of the start of an input.
void initgset(Unplasm& u);
/// Header of the current input, then the decode loop to its end.
void file(Unplasm& u);
/// Writes the word naming a set, ahead of its raw bytes.
void gsetrem(Unplasm& u, int set);
/// Points the input at bytes in memory.
void setinput(Unplasm& u, std::string_view bytes);
/// Points the input at a stream.
void setinput(Unplasm& u, std::FILE* fp);

/// A decoder gets the code of its row: C0 byte, C1 index, or PDI opcode 0x20..0x3F. It formats
/// the item in hand: a control decoder *u.ctl and its parameters, a PDI decoder *u.pdi, whose
/// tail the lister shows as stray data after it.
using Decoder = void (*)(Unplasm&, int code);
struct Code {
  std::string_view name;
  Decoder fn;
};
extern const std::array<Code, 32> c0tbl;  // by C0 byte
extern const std::array<Code, 64> c1tbl;  // by C1 index, then by PDI opcode 0x20..0x3F
extern const std::span<const Code, 32> pditbl;  // by PDI opcode - 0x20

// Control decoders.
void c0set(Unplasm& u, int code);
/// Marks the item just listed as cut: a byte of code lo..hi written next would continue it.
inline void cutshort(Unplasm& u, int lo, int hi) {
  u.cut = true;
  u.cut_lo = lo;
  u.cut_hi = hi;
}
/// A locking or single shift: shown only with -v, or as itself after a cut.
void shiftset(Unplasm& u, const naplps::ShiftRule& s);
/// A designation (bytes after ESC): shown only with -v.
void designation(Unplasm& u, std::span<const std::uint8_t> seq);
/// An escape sequence that no rule took: raw bytes after ESC.
void esc(Unplasm& u, std::span<const std::uint8_t> seq);
void c1set(Unplasm& u, int code);
void repeat(Unplasm& u, int code);
void macro(Unplasm& u, int code);

// PDI decoders.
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

/// Stray PDI data: a comment line, the set's word and the bytes.
void stray(Unplasm& u, std::span<const std::uint8_t> data);
/// One coordinate pair as a word "(x,y)".
void getnum(Unplasm& u, const naplps::Value& v);
/// One colour triple as a word "(a,b,c)".
void getcol(Unplasm& u, const naplps::Value& v);
/// One colour-map address as a word.
void getadr(Unplasm& u, const naplps::Value& v);
/// Every value of the PDI in hand, each as its kind is written.
void _pdiset(Unplasm& u);

}  // namespace unplasm
