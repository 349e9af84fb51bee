// The round trip and its judge.
//
// Both assemblies are cut into units, one per command of the second listing: the bytes that
// the disassembler read for the command's item (with the shifts and designations it passed
// over silently before it) against the bytes that the assembler wrote for that command. Each
// unit must be equal, or differ in exactly the way one of the known differences below says.
// Nothing else is forgiven. The items are those that the shared decoder hands to unplasm's
// lister, the commands those that plasm's dispatcher records, and the operands of an item
// those that unplasm's decoders read: the judge keeps no reading or writing of its own.
//
// Known differences that survive the first pass, and why each filter is needed:
//
// fraction       A number printed with more than four fraction digits is read back to four
//                digits only, so an operand whose kept step is finer than 1/16 of a source
//                unit loses one step; the first pass can leave such values behind (factor 4
//                with three-byte pairs keeps steps of 1/64). The unit must decode to the same
//                text with each such number replaced by exactly the value the cut predicts.
// short-operand  A pair, triple or address is read from at most its length of bytes, and
// unread-bits    from the fifth byte of a pair (the seventh of a triple, the third of an
//                address) on only in some bits or none; plasm writes an operand whole, with
//                zeros in the bits that are not read. Data bytes that the first pass wrote raw
//                (stray data) reach the operands of the instruction before them when only a
//                shift stood between (unplasm hides the shift, plasm needs none), and may cut
//                the last operand short or set such bits. The unit must be the same bytes
//                with the unread bits cleared and the last operand completed with 0x40.
// reset-pairs    Data bytes after RESET's two parameter bytes are printed as pairs, which the
//                assembler passes over. They reach RESET the same way as above. The unit must
//                be the same bytes cut after its parameter bytes.
// reset-lengths  RESET with its domain reset bit restores the operand lengths in plasm only.
//                While DOMAIN had set other lengths, every operand after such a RESET is
//                grouped differently by the two programs, up to the next DOMAIN with its
//                parameter byte or NSR, where both take the same lengths again; the units in
//                between are not compared. Such a page never settles: NSR, DOMAIN 0 1 0,
//                RESET 0 0 1 0 0 0 0 0 0, POINTA (64,64) (32,32) grows on every round trip.
// set-by-number  A two-byte set given by number (GSET,(0x2441)) is recorded by plasm under
//                its number but designated as the one-byte set of its final, which the
//                disassembler then names (or reads as katakana text for the final 0x47, which
//                plasm writes in 0x49), so the first assembly made later selections from a
//                record that the second does not have. The first assembly is made again from
//                the listing with those sets given by their finals; it must say the same (its
//                listing without shifts, designations and comments, text and raw runs of one
//                set gathered), and the second assembly is judged against it. The final 0x57
//                makes it the PDI set, whose data bytes join the operands before them or not
//                as the route goes; then nothing is compared from the unit that reaches the
//                command that designated it.
// sjis-text      Text that is no valid Shift-JIS does not come back through source text:
//                kanji outside the 94 x 94 code space, and katakana codes 0x60 to 0x7C,
//                whose bytes are lead bytes (and a space of the katakana set, which plasm
//                writes in the primary set). The disassembler lists kanji pairs that a TYPE
//                line would not give back as raw bytes, and the first pass writes such
//                katakana as raw bytes of a set given by number whose final is 0x49. From the unit that reaches the first of them on, nothing is
//                compared. A pair with a lead byte 0xF0 to 0xFC has no kanji code at all:
//                plasm leaves it out of TYPE text with a message, which is no fault here.
// raw-shift      After an item that the next byte cut short (an escape sequence, a definition,
//                APS or REPEAT without their parameters), the disassembler lists that byte as
//                itself when it is a shift or designation it would hide: a locking shift or a
//                designation as a raw ESC line. plasm writes
//                raw bytes without recording what they do, so from there on its record of the
//                sets may differ from the stream's and between the two assemblies, in either
//                direction: one writes shifts and designations that the other does not, bytes
//                that it believes in one set are read in another, and the same text may come
//                through other sets (a kanji space in the primary set). From such a line on, a
//                unit must be the same item in the same bytes listed the same, or differ as
//                the filters allow, with only shifts and designations before it in both; else
//                say the same as the bytes that the second assembly wrote for its commands,
//                over the fewest units after which both agree (their lines without shifts,
//                designations and comments, text and raw runs of one set gathered, a raw ESC
//                line that is a whole shift or designation counted as the shift it is). Where
//                neither holds, or at a set given by number that such a route made, or at text
//                it made that does not come back (a first byte at the end of a line included),
//                nothing is compared from that unit on, nor the trailing bytes; for
//                set-by-number, the listings must say the same up to the first such line.
//
// Besides the units, two faults that no filter forgives:
//
// glue           A raw item that the next byte cut short (an escape sequence without its
//                final, a definition without its identifier, APS or REPEAT without their
//                parameters written raw) whose bytes the next listing reads on into what plasm
//                wrote after them. unplasm lists the byte after such a cut so that plasm writes
//                a byte between that ends it.
// spill          A command whose bytes the next listing reads as more than its counterpart
//                item: bytes that no unit compares, as the SI that plasm writes after an NSR
//                without parameters, and that the listing once showed as a command of its own.
#include "fuzz/roundtrip.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <span>

#include "cli/cli.h"
#include "naplps/codes.h"
#include "naplps/codeext.h"
#include "naplps/decoder.h"
#include "naplps/kanji.h"
#include "naplps/operand.h"
#include "plasm/plasm.h"
#include "unplasm/lister.h"
#include "unplasm/unplasm.h"

namespace roundtrip {
namespace {

constexpr std::size_t npos = std::string::npos;
// Bytes one assembly may write; a DOMAIN cannot ask for more here, as the listing's lengths
// are at most 7, but the first stream may be long.
constexpr std::uint64_t outmax = std::uint64_t{1} << 22;

// A stream into memory: what is written to it is in s at once, as it is unbuffered.
struct Mem {
  std::string s;
  std::FILE* fp = nullptr;
  Mem() : fp(cli::open_string(s)) {
    if (!fp) throw std::bad_alloc();
  }
  ~Mem() { std::fclose(fp); }
  Mem(const Mem&) = delete;
  Mem& operator=(const Mem&) = delete;
  std::size_t pos() const { return s.size(); }
};

constexpr int code7(char b) { return static_cast<unsigned char>(b) & 0x7F; }

using Bytes = std::span<const std::uint8_t>;

// ---------------------------------------------------------------------------------------------
// Disassembly, item by item, through the decoder and the lister of unplasm.

struct Item {
  std::size_t begin = 0, end = 0;  // its bytes in the input
  std::size_t tb = 0, te = 0;      // its lines in the listing, each with its line end; none when silent
  naplps::CodeExt cx{};            // decoder state after it: the lengths its operands had
  int op = -1;                     // PDI opcode of an instruction, else -1
  int c0 = -1;                     // byte of a C0 control, else -1
  std::size_t operand = 0, operands = 0;  // its operands, from Listing::operands[operand]
};

struct Listing {
  std::string text;  // the whole listing, header included
  std::vector<Item> items;
  std::vector<unplasm::Read> operands;  // of every instruction, in order
  std::size_t read = 0;  // bytes that belong to items: all, or up to a 0x1A that ended it
};

std::string_view lines_of(const Listing& l, const Item& it) {
  return std::string_view(l.text).substr(it.tb, it.te - it.tb);
}

void set(unplasm::Unplasm& u, const Options& o) {
  u.binmode = o.binmode;
  u.vflag = o.vflag;
  u.scale = o.scale;
  u.cscale = o.cscale;
  u.ascale = o.ascale;
}

// The decoder's consumer: unplasm's lister, with the bytes that each item took and the lines
// that the listing gained for it. Text, and the raw bytes of one set, come in parts that the
// listing goes on with on the same line; they are one item, as long as the run lasts.
struct Recorder {
  unplasm::Unplasm& u;
  Mem& out;
  Listing& l;
  unplasm::Lister list{u};
  std::size_t at = 0;  // where the lines of the last item begin in out
  int run = 0;         // what the last item goes on with: type_line text, a set's raw bytes, 0

  // The last item is complete: its line ends.
  void finish() {
    if (l.items.empty()) return;
    unplasm::brkln(u);
    // Its lines end where the output is now, written or still in the block.
    const std::size_t now = out.pos() + u.olen;
    Item& it = l.items.back();
    it.tb = at;
    it.te = now;
    it.operands = l.operands.size() - it.operand;
    at = now;
  }
  Item& start(int continues = 0) {
    finish();
    Item it;
    it.begin = l.items.empty() ? 0 : l.items.back().end;
    it.operand = l.operands.size();
    run = continues;
    return l.items.emplace_back(std::move(it));
  }
  void took(const naplps::Reader& r) {
    l.items.back().end = static_cast<std::size_t>(r.taken);
    l.items.back().cx = r.cx;
  }

  // An item that the lister writes in one call.
  template <auto listed, class... A>
  void one(naplps::Reader& r, const A&... a) {
    start();
    (list.*listed)(r, a...);
    took(r);
  }
  void c0(naplps::Reader& r, const naplps::Control& k) {
    one<&unplasm::Lister::c0>(r, k);
    l.items.back().c0 = k.code;
  }
  void c1(naplps::Reader& r, const naplps::Control& k) { one<&unplasm::Lister::c1>(r, k); }
  void shift(naplps::Reader& r, const naplps::ShiftRule& s) { one<&unplasm::Lister::shift>(r, s); }
  void designate(naplps::Reader& r, Bytes seq) { one<&unplasm::Lister::designate>(r, seq); }
  void escape(naplps::Reader& r, Bytes seq) { one<&unplasm::Lister::escape>(r, seq); }
  void stray(naplps::Reader& r, Bytes data) { one<&unplasm::Lister::stray>(r, data); }
  void pdi(naplps::Reader& r, const naplps::PdiItem& pi) {
    const int op = pi.op;
    const Bytes data = pi.data;
    Item& it = start();
    it.op = op;
    const std::size_t n = list.instruction(pi);
    took(r);
    if (n == data.size()) return;
    // What the decoder left is stray data, an item of its own.
    it.end = it.begin + 1 + n;
    stray(r, data.subspan(n));
  }
  void chars(naplps::Reader& r, int set, Bytes bytes) {
    const int kind = naplps::is_text_set(set) ? unplasm::type_line : set;
    if (run != kind) start(kind);
    list.chars(r, set, bytes);
    took(r);
  }
  void dropped(naplps::Reader& r) {
    // The lone first byte ends the text it came in.
    if (run != unplasm::type_line) start();
    run = 0;
    list.dropped(r);
    took(r);
  }
  void macro(naplps::Reader& r, int code) { list.macro(r, code); }
  void define(naplps::Reader& r, const naplps::Definition& d) { list.define(r, d); }
};

// Fills l; returns what went wrong, or nothing.
std::optional<std::string> disassemble(std::string_view bytes, const Options& o, Listing& l) {
  Mem out;
  unplasm::Unplasm u;
  set(u, o);
  u.ofp = out.fp;
  u.operands = &l.operands;
  // Room for the usual counts at once: fewer allocations and moves of items.
  l.items.reserve(bytes.size() / 8 + 16);
  l.operands.reserve(bytes.size() / 4 + 16);
  unplasm::setinput(u, bytes);
  unplasm::header(u);
  unplasm::initgset(u);
  u.rd.sdc_ends = !u.binmode;
  unplasm::_nflush(u);
  Recorder rec{u, out, l};
  rec.at = out.pos();
  const std::size_t head = rec.at;
  naplps::decode(u.rd, rec);
  rec.finish();
  unplasm::_nflush(u);
  // Without -b the first 0x1A ends the input and belongs to no item.
  l.read = o.binmode ? bytes.size() : std::min(bytes.find(static_cast<char>(naplps::sdc_code)), bytes.size());
  if (!l.items.empty()) l.items.back().end = std::min(l.items.back().end, l.read);
  l.text.swap(out.s);  // nothing is written to out after this

  unplasm::Unplasm v;
  set(v, o);
  if (unplasm::disassemble(v, bytes) != l.text) return "the item-by-item listing differs from unplasm's";
  // The items' lines, in order, are the listing after its header.
  std::size_t at = head;
  for (const Item& it : l.items) {
    if (it.tb != at || it.te < it.tb || it.te > l.text.size()) return "an item's lines are not where the listing has them";
    at = it.te;
  }
  if (at != l.text.size()) return "the items' lines end before the listing";
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Assembly, command by command, as plasm's dispatcher records it.

struct Assembly {
  std::string bytes;
  std::vector<plasm::Dispatched> cmds;
  bool full = false;  // reached the output bound
};

// The messages of plasm but those of text left out for want of a kanji code, which is
// sjis-text.
std::string faults(std::string_view messages) {
  std::string out;
  while (!messages.empty()) {
    const std::size_t end = messages.find('\n');
    const std::size_t n = end == npos ? messages.size() : end + 1;
    const std::string_view line = messages.substr(0, n);
    if (line.find("): No JIS X 0208 code for ") == npos) out += line;
    messages.remove_prefix(n);
  }
  return out;
}

std::optional<std::string> assemble(std::string_view source, const Options& o, Assembly& a) {
  Mem err;
  plasm::Plasm p;
  p.env8bit = false;  // -7
  p.scale = o.scale;
  p.cscale = o.cscale;
  p.ascale = o.ascale;
  p.outmax = outmax;
  p.efp = err.fp;
  p.dispatched = &a.cmds;
  a.cmds.reserve(source.size() / 16 + 16);
  a.bytes = plasm::assemble(p, source);
  a.full = plasm::full(p);
  if (const std::string f = faults(err.s); !f.empty()) return "plasm: " + f;
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Units: an item with its keyword lines, and the silent or comment-only items before it.

bool keyword_line(std::string_view line) {
  const char c = line.empty() ? '\0' : line[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Calls f with each line of text, without its line end.
template <class F>
void each_line(std::string_view text, F f) {
  while (!text.empty()) {
    const std::size_t n = std::min(text.find('\n'), text.size());
    f(text.substr(0, n));
    text.remove_prefix(std::min(n + 1, text.size()));
  }
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  each_line(text, [&out](std::string_view line) { out.push_back(line); });
  return out;
}

struct Unit {
  std::size_t begin = 0;       // first byte, silent items included
  const Item* own = nullptr;   // its own item
  std::string_view text;       // the lines of its own item, in the listing
  int line = 0;                // listing line of its own item
  int nlines = 0;
  std::size_t first = 0, count = 0;  // its keyword lines, counted over the listing
};

struct Units {
  std::vector<Unit> list;
  std::size_t tail = 0;  // where the trailing silent items begin
  std::size_t commands = 0;
};

Units units(const Listing& l) {
  Units us;
  int line = 5;  // after the four header lines
  std::size_t pending = npos;
  for (const Item& it : l.items) {
    // Counted without a vector of lines: this runs for every item of three listings.
    int nlines = 0;
    std::size_t kw = 0;
    const std::string_view text = lines_of(l, it);
    each_line(text, [&](std::string_view ln) {
      ++nlines;
      kw += keyword_line(ln) ? 1 : 0;
    });
    if (kw == 0) {
      if (pending == npos) pending = it.begin;
    } else {
      us.list.push_back({pending == npos ? it.begin : pending, &it, text, line, nlines, us.commands, kw});
      us.commands += kw;
      pending = npos;
    }
    line += nlines;
  }
  us.tail = pending == npos ? (us.list.empty() ? 0 : us.list.back().own->end) : pending;
  return us;
}

// ---------------------------------------------------------------------------------------------
// Operands as the assembler writes what the disassembler read: through the shared readers and
// writers, at the lengths the decoders used.

std::array<std::int32_t, 3> values(naplps::Operand kind, Bytes bytes) {
  switch (kind) {
    case naplps::Operand::pair: {
      const naplps::Pair p = naplps::unpack_pair(bytes);
      return {p.x, p.y, 0};
    }
    case naplps::Operand::triple: return naplps::unpack_triple(bytes);
    case naplps::Operand::address: return {naplps::unpack_addr(bytes), 0, 0};
  }
  return {};
}

int byte(naplps::Operand kind, const std::array<std::int32_t, 3>& v, std::uint32_t k) {
  switch (kind) {
    case naplps::Operand::pair: return naplps::pair_byte(v[0], v[1], k);
    case naplps::Operand::triple: return naplps::triple_byte(v[0], v[1], v[2], k);
    case naplps::Operand::address: return naplps::addr_byte(v[0], k);
  }
  return 0;
}

// A PDI item's bytes as the assembler writes the operands that the disassembler read from
// them: the bits it does not read are 0, and an operand cut short is completed.
struct Canonical {
  std::string bytes;
  bool padded = false;  // the last operand was cut short
  bool masked = false;  // some bits that are not read were set
};

Canonical canonical(std::string_view item, const Item& it, const Listing& l) {
  Canonical c{std::string(item)};
  for (std::size_t n = 0; n < it.operands; ++n) {
    const unplasm::Read& r = l.operands[it.operand + n];
    const std::size_t at = 1 + r.at;  // after the opcode
    std::array<std::uint8_t, 8> data{};
    for (std::size_t k = 0; k < r.len; ++k) data[k] = static_cast<std::uint8_t>(code7(item[at + k]));
    const auto v = values(r.kind, std::span(data).first(r.len));
    for (std::size_t k = 0; k < r.whole; ++k) {
      const auto b = static_cast<char>(byte(r.kind, v, static_cast<std::uint32_t>(k)));
      if (k >= r.len) {
        c.bytes.insert(at + k, 1, b);
        c.padded = true;
      } else if (const auto w = static_cast<char>((item[at + k] & 0x80) | b); w != item[at + k]) {
        c.bytes[at + k] = w;
        c.masked = true;
      }
    }
  }
  return c;
}

// ---------------------------------------------------------------------------------------------
// The fraction filter: numbers with more than four fraction digits, read back.

// The text of an item's operands, line ends taken as the commas they stand for.
std::string joined(std::string_view text) {
  std::string s(text);
  if (!s.empty() && s.back() == '\n') s.pop_back();
  std::replace(s.begin(), s.end(), '\n', ',');
  return s;
}

bool long_fraction(std::string_view n) {
  const std::size_t dot = n.find('.');
  return dot != npos && n.size() - dot - 1 > 4;
}

int factor(naplps::Operand kind, const Options& o) {
  switch (kind) {
    case naplps::Operand::pair: return o.scale;
    case naplps::Operand::triple: return o.cscale;
    case naplps::Operand::address: return o.ascale;
  }
  return o.scale;
}

// What the assembler makes of a number text, and the disassembler of the bytes it writes.
std::string reread(std::string_view n, const unplasm::Read& r, const Options& o) {
  const int f = factor(r.kind, o);
  const std::int32_t t = naplps::atop(std::string(n).c_str(), f);
  std::array<std::uint8_t, 8> b{};
  for (std::size_t k = 0; k < r.whole; ++k)
    b[k] = static_cast<std::uint8_t>(byte(r.kind, {t, t, t}, static_cast<std::uint32_t>(k)));
  char buf[naplps::ptoa_size];
  return naplps::ptoa(buf, values(r.kind, std::span(b).first(r.whole))[0], f);
}

// A word of the listing with its long numbers read back as an operand of r.
std::string reread_numbers(std::string_view word, const unplasm::Read& r, const Options& o) {
  std::string out;
  for (std::size_t i = 0; i < word.size();) {
    const std::size_t e = std::min(word.find_first_of(",()", i), word.size());
    if (e == i) {
      out += word[i++];
      continue;
    }
    const std::string_view n = word.substr(i, e - i);
    out += long_fraction(n) ? reread(n, r, o) : std::string(n);
    i = e;
  }
  return out;
}

// The joined text an item should decode to when its long numbers have been read back. The
// words of its operands are those in brackets, and the bare ones where the decoder read an
// address; parameter fields and counts have no fraction.
std::string expected(const Item& it, const Listing& l, const Options& o) {
  const std::string s = joined(lines_of(l, it));
  std::string out;
  std::size_t next = it.operand;  // the operand that the next word may be
  const std::size_t end = it.operand + it.operands;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t w = s[i] == '(' ? std::min(s.find(')', i), s.size() - 1) + 1 : std::min(s.find(',', i), s.size());
    const std::string_view word = std::string_view(s).substr(i, w - i);
    const bool operand = i > 0 && next < end && (word.starts_with('(') || l.operands[next].kind == naplps::Operand::address);
    out += operand ? reread_numbers(word, l.operands[next++], o) : std::string(word);
    i = w;
    if (i < s.size()) out += s[i++];
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// sjis-text and the stops.

// Rows 9 to 15 of the kanji set hold no characters; the assembler writes 0x2121 for them.
constexpr unsigned standard(unsigned code) { return code > 0x2920 && code <= 0x2F7E ? 0x2121 : code; }

// True when a kanji code the assembler wrote comes back as the same text.
bool comes_back(unsigned code) {
  const unsigned hi = code >> 8, lo = code & 0xFF;
  if (hi < 0x21 || hi > 0x7E || lo < 0x20 || lo > 0x7F) return false;
  return standard(naplps::mstojis(naplps::jistoms(code))) == code;
}

// True when a TYPE string makes the assembler write a kanji code that does not come back;
// with lone, also when it ends in a first byte, which the assembler drops.
bool bad_sjis(std::string_view s, bool lone = false) {
  s = s.substr(0, s.find('\0'));
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // 0xA0 goes out as the katakana code 0x20, which comes back as a plain space. A listing
    // holds it only as a trail byte paired anew after katakana 0x60 to 0x7C (lead bytes).
    if (b == 0xA0) return true;
    if (!naplps::iskanji(b)) continue;
    if (i + 1 >= s.size()) return lone;  // written as nothing
    const auto t = static_cast<unsigned char>(s[i + 1]);
    if (!comes_back(standard(naplps::mstojis(static_cast<unsigned>(b << 8 | t))))) return true;
    ++i;
  }
  return false;
}

// True for raw bytes of the katakana set (a set given by number whose final is 0x49) that do
// not come back as the same bytes through TYPE text: a space, which plasm writes in the
// primary set, and the codes 0x60 to 0x7C, whose bytes are Shift-JIS lead bytes.
bool bad_kana(std::string_view line) {
  constexpr std::string_view kana = "GSET,(0x49)";
  if (!line.starts_with(kana)) return false;
  line.remove_prefix(kana.size());
  while (line.starts_with(",0x")) {
    line.remove_prefix(3);
    std::size_t n = 0;
    const int v = std::stoi(std::string(line.substr(0, line.find(','))), &n, 16) & 0x7F;
    if (v == 0x20 || (v >= 0x60 && v <= 0x7C)) return true;
    line.remove_prefix(n);
  }
  return false;
}

std::string hex(std::string_view b) {
  std::string s;
  char buf[4];
  for (char c : b) {
    std::snprintf(buf, sizeof buf, "%02x ", static_cast<unsigned char>(c));
    s += buf;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

// Where the first assembly holds what ends the comparison, as positions in it: the first
// text that does not come back, and where plasm first holds the PDI set under another number.
struct Stops {
  std::size_t sjis = npos, by_number = npos;
  std::size_t first() const { return std::min(sjis, by_number); }
};

// The first raw byte of a line of raw bytes in a set (GSET,(0x42),0x1c or MOSAIC,0x1c), or -1.
int first_raw(std::string_view line) {
  const std::size_t at = line.starts_with("GSET,(") ? line.find("),") : line.find(',');
  if (at == npos || line.find(",0x", at) == npos) return -1;
  const std::size_t hex = line.find(",0x", at) + 3;
  int v = -1;
  std::from_chars(line.data() + hex, line.data() + line.size(), v, 16);
  return v;
}

// The first command of a listing written raw and cut short whose bytes the next listing
// reads on into the bytes after them: its line, or 0.
int glued(std::string_view listing, const Assembly& a, const Listing& next) {
  const auto ls = lines(listing);
  for (const plasm::Dispatched& c : a.cmds) {
    if (c.end >= next.read || c.end == c.begin) continue;
    const std::string_view l =
        c.line >= 1 && static_cast<std::size_t>(c.line) <= ls.size() ? ls[static_cast<std::size_t>(c.line) - 1] : "";
    const bool raw_control = (c.row->fn == plasm::gsetc || c.row->fn == plasm::gsetn) &&
                             (first_raw(l) == naplps::aps_code || (first_raw(l) & 0xE0) == 0x80);
    if (c.row->fn != plasm::esc && c.row->fn != plasm::defmacro && !raw_control) continue;
    // The item that holds the command's last byte, and its own bytes from the first on.
    auto it = std::upper_bound(next.items.begin(), next.items.end(), c.end - 1,
                               [](std::size_t at, const Item& i) { return at < i.begin; });
    if (it == next.items.begin()) continue;
    --it;
    if (it->begin >= c.begin && it->end > c.end) return c.line;
  }
  return 0;
}

Stops stops(std::string_view listing, const Assembly& a) {
  Stops s;
  const auto ls = lines(listing);
  for (const plasm::Dispatched& c : a.cmds) {
    const std::string_view l =
        c.line >= 1 && static_cast<std::size_t>(c.line) <= ls.size() ? ls[static_cast<std::size_t>(c.line) - 1] : "";
    if (c.row->fn == plasm::type && l.starts_with("TYPE \"") && bad_sjis(l.substr(6))) s.sjis = std::min(s.sjis, c.begin);
    if (c.row->fn == plasm::gsetc) {
      std::string item(l);  // with its continuation lines
      for (auto k = static_cast<std::size_t>(c.line); k < ls.size() && !keyword_line(ls[k]) && !ls[k].starts_with("*"); ++k)
        item.append(",").append(ls[k]);
      if (bad_kana(item)) s.sjis = std::min(s.sjis, c.begin);
    }
  }
  return s;
}


// ---------------------------------------------------------------------------------------------
// The judge, stage by stage. A stage that reaches the verdict says so and returns false.

struct Judge {
  Result r;
  void note(const std::string& n) {
    if (std::find(r.notes.begin(), r.notes.end(), n) == r.notes.end()) r.notes.push_back(n);
    if (r.verdict == Verdict::same) r.verdict = Verdict::explained;
  }
  bool fault(const std::string& why) {
    r.verdict = Verdict::fault;
    r.notes.push_back(why);
    return false;
  }
  bool skip(const std::string& why) {
    r = {Verdict::skipped, {why}};
    return false;
  }
  // Nothing more is compared: the first of the stops says why.
  bool stopped(const Stops& s) {
    note(s.sjis == s.first() ? "sjis-text" : "set-by-number");
    return false;
  }
};

struct Trip {
  Options o;
  Listing t1, t2;
  Assembly a1, a2;
  std::string listing1;          // the listing that the first assembly is made from
  std::size_t by_number = npos;  // where plasm first holds the PDI set under another number
  bool t2_done = false;          // t2 is made already
};

bool first_pass(std::string_view bytes, Trip& t, Judge& j) {
  if (auto e = disassemble(bytes, t.o, t.t1)) return j.fault(*e);
  if (auto e = assemble(t.t1.text, t.o, t.a1)) return j.fault("first assembly: " + *e);
  if (t.a1.full) return j.skip("first assembly too large");
  t.listing1 = t.t1.text;
  return true;
}

// The listing with each two-byte set given by number, GSET,(0x24xx), given as the one-byte
// set xx that plasm designates for it; the final 0x47 is read as katakana text, which plasm
// writes in the set 0x49. The kanji set 0x2442 plasm designates as itself.
std::string one_byte_sets(std::string_view text) {
  std::string out;
  for (std::string_view line : lines(text)) {
    constexpr std::string_view two = "GSET,(0x24";
    if (line.starts_with(two) && line.size() > two.size() + 2 && line[two.size() + 2] == ')' &&
        line.substr(two.size(), 2) != "42") {
      const std::string_view final = line.substr(two.size(), 2);
      out.append("GSET,(0x").append(final == "47" ? "49" : final).append(line.substr(two.size() + 2));
    } else {
      out.append(line);
    }
    out += '\n';
  }
  return out;
}

// The length of the shift or designation at the start of b, or 0.
std::size_t shift_length(std::string_view b) {
  auto at = [&b](std::size_t i) { return i < b.size() ? code7(b[i]) : -1; };
  if (b.empty()) return 0;
  if (const auto* s = naplps::c0_shift(static_cast<unsigned char>(b[0])); s != nullptr && !s->single) return 1;
  if (b[0] != naplps::esc_code) return 0;
  if (naplps::esc_shift(at(1)) != nullptr) return 2;
  const auto final = [](int c) { return c >= 0x30 && c <= 0x7E; };
  std::size_t i = 1;
  if (at(i) == naplps::dollar) ++i;
  if (at(i) >= 0x28 && at(i) <= 0x2F) ++i;
  return i > 1 && final(at(i)) ? i + 1 : 0;
}

// True when b holds nothing but shifts and designations.
bool only_shifts(std::string_view b) {
  while (!b.empty()) {
    const std::size_t n = shift_length(b);
    if (n == 0) return false;
    b.remove_prefix(n);
  }
  return true;
}

// True for a raw ESC line whose bytes are a whole shift or designation, which does what a
// hidden one does.
bool raw_shift_line(std::string_view line) {
  if (!line.starts_with("ESC,")) return false;
  std::string b(1, static_cast<char>(naplps::esc_code));
  for (std::size_t i = 3; i < line.size() && line.substr(i).starts_with(",0x");) {
    std::size_t n = 0;
    b += static_cast<char>(std::stoi(std::string(line.substr(i + 3, 2)), &n, 16));
    i += 3 + n;
  }
  return only_shifts(b);
}

// Where the first item that holds a shift listed raw begins, or npos.
std::size_t first_raw_shift(const Listing& l) {
  for (const Item& it : l.items) {
    bool raw = false;
    each_line(lines_of(l, it), [&raw](std::string_view line) { raw = raw || raw_shift_line(line); });
    if (raw) return it.begin;
  }
  return npos;
}

// What a listing says from the item at byte from up to the one at byte to, whatever route of
// shifts and designations the stream took: its lines without comments, continuations joined,
// TYPE text and the bytes of one raw set each gathered into one line.
std::vector<std::string> content(const Listing& l, std::size_t from, std::size_t to) {
  std::vector<std::string> out;
  // The set word of a raw line: GSET,(0x..) or the set's name.
  auto word = [](std::string_view line) {
    return line.substr(0, line.starts_with("GSET,(") ? line.find(')') + 1 : line.find(','));
  };
  auto raw = [](std::string_view line) {
    return line.starts_with("GSET,(") || line.starts_with("MACRO,") || line.starts_with("DRCS,") ||
           line.starts_with("SUPPLEMENT,") || line.starts_with("MOSAIC,");
  };
  std::string last_kind;
  // Items are in the order of their bytes: from the first at or after from.
  const auto first = std::lower_bound(l.items.begin(), l.items.end(), from,
                                      [](const Item& i, std::size_t at) { return i.begin < at; });
  for (auto it_ = first; it_ != l.items.end(); ++it_) {
    const Item& it = *it_;
    if (it.begin >= to) break;
    each_line(lines_of(l, it), [&](std::string_view line) {
      if (line.starts_with("*") || raw_shift_line(line)) return;
      if (!keyword_line(line)) {
        if (!out.empty()) out.back().append(",").append(line);
        return;
      }
      std::string kind = line.starts_with("TYPE \"") ? "TYPE" : raw(line) ? std::string(word(line)) : "";
      if (!kind.empty() && kind == last_kind) {
        out.back() += kind == "TYPE" ? line.substr(6) : line.substr(kind.size());
      } else {
        out.emplace_back(line);
      }
      last_kind = std::move(kind);
    });
  }
  return out;
}

// set-by-number: assembled from the identifiers that plasm designates, the stream may take
// other shifts and designations, but must say the same up to where the comparison would end
// anyway.
bool says_the_same(Trip& t, const std::string& by_final, const Assembly& again, Judge& j) {
  Options q = t.o;
  q.vflag = false;
  Listing l1, l2;
  if (auto e = disassemble(t.a1.bytes, q, l1)) return j.fault(*e);
  // The same bytes list the same: no need to read them twice.
  if (again.bytes == t.a1.bytes) {
    l2 = l1;
  } else if (auto e = disassemble(again.bytes, q, l2)) {
    return j.fault(*e);
  }
  const Stops s1 = stops(t.t1.text, t.a1), s2 = stops(by_final, again);
  // raw-shift: past a shift listed raw the two may take other routes to other text.
  const std::size_t r1 = first_raw_shift(l1), r2 = first_raw_shift(l2);
  const std::size_t e1 = std::min(s1.first(), r1), e2 = std::min(s2.first(), r2);
  const bool cut = e1 != npos || e2 != npos;
  auto c1 = content(l1, 0, e1), c2 = content(l2, 0, e2);
  if (cut) {
    // Up to the first stop in either; the last item before one may run on past it.
    if (!c1.empty()) c1.pop_back();
    if (!c2.empty()) c2.pop_back();
    c1.resize(std::min(c1.size(), c2.size()));
    c2.resize(c1.size());
  }
  if (c1 != c2) {
    const auto m = std::mismatch(c1.begin(), c1.end(), c2.begin(), c2.end());
    return j.fault("sets by final say otherwise: " + (m.first == c1.end() ? std::string("(end)") : *m.first) +
                   " / " + (m.second == c2.end() ? std::string("(end)") : *m.second));
  }
  if (cut && content(l1, 0, npos) != content(l2, 0, npos)) {
    if (r1 < s1.first() || r2 < s2.first()) {
      j.note("raw-shift");
      return false;
    }
    Stops both;
    both.sjis = std::min(s1.sjis, s2.sjis);
    return j.stopped(both);
  }
  // Without -v l2 is what the second pass would make of the same bytes again.
  if (!t.o.vflag) {
    t.t2 = std::move(l2);
    t.t2_done = true;
  }
  return true;
}

bool sets_by_number(Trip& t, Judge& j) {
  if (t.t1.text.find("\nGSET,(0x2457)") != npos) {
    // The PDI set: nothing is compared from where plasm holds it under its number.
    for (const plasm::Dispatched& c : t.a1.cmds)
      if (std::ranges::any_of(c.cx.gset, [](int g) { return g > 0xFF && g != naplps::set_kanji; })) {
        t.by_number = c.begin;
        break;
      }
    return true;
  }
  if (t.t1.text.find("GSET,(0x24") == npos) return true;  // no set given by number
  std::string by_final = one_byte_sets(t.t1.text);
  if (by_final == t.t1.text) return true;
  Assembly again;
  if (auto e = assemble(by_final, t.o, again)) return j.fault("first assembly, sets by final: " + *e);
  if (!says_the_same(t, by_final, again, j)) return false;
  if (t.a1.bytes != again.bytes) j.note("set-by-number");
  t.a1 = std::move(again);
  t.listing1 = std::move(by_final);
  return true;
}

// False also when the second assembly is the first, byte for byte: nothing to compare.
bool second_pass(Trip& t, Judge& j) {
  if (!t.t2_done)
    if (auto e = disassemble(t.a1.bytes, t.o, t.t2)) return j.fault(*e);
  if (auto e = assemble(t.t2.text, t.o, t.a2)) return j.fault("second assembly: " + *e);
  if (t.a2.full) return j.skip("second assembly too large");
  return t.a1.bytes != t.a2.bytes;
}

// The comparison, unit by unit, of the first assembly (cut by the second listing) with the
// second (cut by its own listing).
struct Walk {
  const Trip& t;
  const Stops st;          // nothing is compared from the unit that reaches the first of them
  const std::size_t stop;  // st.first()
  const Units us, vs;      // of the second listing, and of the listing of the second assembly
  const Listing& t3;       // the listing of the second assembly
  bool lengths_differ = false;  // inside reset-lengths
  bool raw_route = false;       // a shift or designation was listed as a raw ESC line before
};

// reset-pairs: RESET with data bytes after its two parameter bytes.
bool reset_pairs(const Item& it, std::string_view i1) { return it.op == 0x20 && i1.size() > 3; }

// reset-lengths begins at RESET with its domain reset bit while DOMAIN had set other lengths,
// and ends at NSR or DOMAIN with its byte.
bool resets_lengths(const Item& it, std::string_view i1) {
  return it.op == 0x20 && i1.size() >= 2 && (code7(i1[1]) & 1) != 0 && (it.cx.mvl != 2 || it.cx.svl != 0);
}
bool restores_lengths(const Item& it) {
  return it.c0 == naplps::nsr_code || (it.op == 0x21 && it.end - it.begin >= 2);
}

// fraction: the second assembly's bytes decode to the first's text with each long number
// read back, and have the length of the first's in the assembler's form.
bool fraction(const Unit& u, const Unit& v, std::size_t want, std::string_view i2, const Walk& w) {
  const std::string e = expected(*u.own, w.t.t2, w.t.o);
  return u.own->op != -1 && i2.size() == want && e != joined(u.text) && joined(v.text) == e;
}

// An instruction whose bytes came back otherwise: only as the filters allow.
bool explained(const Unit& u, const Unit& v, std::string_view i1, std::string_view i2, const Walk& w, Judge& j) {
  std::string want(i1);
  if (reset_pairs(*u.own, i1)) {
    want.resize(3);
    j.note("reset-pairs");
  } else if (Canonical c = canonical(i1, *u.own, w.t.t2); c.bytes != i1) {
    want = std::move(c.bytes);
    if (c.padded) j.note("short-operand");
    if (c.masked) j.note("unread-bits");
  }
  if (i2 == want) return true;
  if (!fraction(u, v, want.size(), i2, w))
    return j.fault("line " + std::to_string(u.line) + " " + joined(u.text) + ": " + hex(i1) + " / " + hex(i2) +
                   " decoded " + joined(v.text));
  j.note("fraction");
  return true;
}

// The unit of the second assembly whose item begins among the bytes of u's commands, or none.
const Unit* counterpart(const Unit& u, const Walk& w) {
  const plasm::Dispatched& c0 = w.t.a2.cmds[u.first];
  const plasm::Dispatched& c1 = w.t.a2.cmds[u.first + u.count - 1];
  auto v = std::lower_bound(w.vs.list.begin(), w.vs.list.end(), c0.begin,
                            [](const Unit& x, std::size_t at) { return x.own->begin < at; });
  return v != w.vs.list.end() && v->own->begin < std::max(c1.end, c0.begin + 1) ? &*v : nullptr;
}

// True when u's commands wrote bytes after those of v, its counterpart, that the listing of
// the second assembly gives a line of their own: bytes that no unit compares, as an SI that
// plasm wrote for an NSR and the next listing showed as a command of its own.
bool spills(const Unit& u, const Unit& v, const Walk& w) {
  const std::size_t end = w.t.a2.cmds[u.first + u.count - 1].end;
  const Unit* next = &v + 1;
  return next != w.vs.list.data() + w.vs.list.size() && next->own->begin < end;
}

// The bytes of a unit in one assembly: the silent items before its item, and its item's.
struct Cut {
  std::string_view before, own;
};
Cut cut(std::string_view bytes, const Unit& u) {
  return {bytes.substr(u.begin, u.own->begin - u.begin), bytes.substr(u.own->begin, u.own->end - u.own->begin)};
}

// A unit that did not come back as it was: only as the filters allow.
bool otherwise(const Unit& u, const Unit* v, const Cut& c1, const Cut& c2, Walk& w, Judge& j) {
  if (w.lengths_differ) {
    j.note("reset-lengths");
    return true;
  }
  if (u.own->end >= w.stop) return j.stopped(w.st);
  if (v == nullptr)
    return j.fault("line " + std::to_string(u.line) + " " + joined(u.text) + ": " + hex(c1.own) +
                   " comes back as no item of its own");
  if (c1.before != c2.before)
    return j.fault("shifts before line " + std::to_string(u.line) + ": " + hex(c1.before) + " / " + hex(c2.before));
  return c1.own == c2.own || explained(u, *v, c1.own, c2.own, w, j);
}

// raw-shift: from unit i on, the fewest units whose lines say what the second assembly's
// bytes for their commands say, shifts and designations aside. Returns the unit after them,
// or 0 once the verdict is reached.
std::size_t same_content(std::size_t i, const Walk& w, Judge& j) {
  const std::vector<Unit>& us = w.us.list;
  const std::vector<plasm::Dispatched>& cmds = w.t.a2.cmds;
  const std::size_t from1 = us[i].begin, from2 = cmds[us[i].first].begin;
  // The routes part for a few units at most, where a run of text is cut otherwise.
  constexpr std::size_t widest = 16;
  for (std::size_t k = i + 1; k <= std::min(us.size(), i + widest); ++k) {
    if (us[k - 1].own->end >= w.stop) {
      j.stopped(w.st);
      return 0;
    }
    // A set given by number that a raw designation made: set-by-number from here on. Text
    // that it made in another set may not come back: sjis-text.
    const std::string_view text = us[k - 1].text;
    if (text.starts_with("GSET,(0x24")) {
      j.note("set-by-number");
      return 0;
    }
    bool bad = bad_kana(joined(text));
    each_line(text, [&bad](std::string_view line) {
      // The first listing never held this text: a first byte at the end was not dropped yet.
      if (line.starts_with("TYPE \"") && bad_sjis(line.substr(6), true)) bad = true;
    });
    if (bad) {
      j.note("sjis-text");
      return 0;
    }
    const std::size_t to1 = k < us.size() ? us[k].begin : npos;
    const std::size_t to2 = k < us.size() ? cmds[us[k].first].begin : npos;
    if (content(w.t.t2, from1, to1) == content(w.t3, from2, to2)) {
      j.note("raw-shift");
      return k;
    }
  }
  // Nothing says what plasm's record makes of the bytes from here on: no comparison.
  j.note("raw-shift");
  return 0;
}

// Compares unit i; returns the unit to compare next, or 0 once the verdict is reached.
std::size_t compare(std::size_t i, Walk& w, Judge& j) {
  const Unit& u = w.us.list[i];
  for (std::size_t k = u.first; k < u.first + u.count; ++k)
    if (const int line = w.t.a2.cmds[k].line; line < u.line || line >= u.line + u.nlines) {
      j.fault("command of line " + std::to_string(line) + " outside its item");
      return 0;
    }
  if (restores_lengths(*u.own)) w.lengths_differ = false;
  const Unit* v = counterpart(u, w);
  const Cut c1 = cut(w.t.a1.bytes, u), c2 = v != nullptr ? cut(w.t.a2.bytes, *v) : Cut{};
  const bool same = v != nullptr && c1.before == c2.before && c1.own == c2.own;
  std::size_t next = i + 1;
  if (!w.raw_route || w.lengths_differ) {
    if (!same && !otherwise(u, v, c1, c2, w, j)) return 0;
    if (!w.lengths_differ && v != nullptr && u.own->end < w.stop && spills(u, *v, w)) {
      j.fault("line " + std::to_string(u.line) + " " + joined(u.text) +
              ": its command wrote bytes that come back as an item of their own");
      return 0;
    }
  } else if (!(same && v->text == u.text)) {
    // plasm's record of the sets may differ between the assemblies from a raw shift on, in
    // either direction: other shifts before the same item, listed the same or as the filters
    // allow; else the same text through other items.
    Judge trial = j;
    const bool ok = v != nullptr && u.own->end < w.stop && only_shifts(c1.before) && only_shifts(c2.before) &&
                    (c1.own == c2.own ? v->text == u.text : explained(u, *v, c1.own, c2.own, w, trial));
    if (ok) {
      j = std::move(trial);
      if (c1.before != c2.before) j.note("raw-shift");
    } else if ((next = same_content(i, w, j)) == 0) {
      return 0;
    }
  }
  for (std::size_t k = i; k < next; ++k) {
    const Unit& x = w.us.list[k];
    const std::string_view own = cut(w.t.a1.bytes, x).own;
    if (resets_lengths(*x.own, own)) w.lengths_differ = true;
    if (x.text.starts_with("ESC,") && shift_length(own) == own.size()) w.raw_route = true;
  }
  return next;
}

// The trailing shifts, and what the disassembler did not read (after a 0x1A).
bool compare_tail(const Walk& w, Judge& j) {
  const std::string_view b1 = w.t.a1.bytes;
  const std::string_view x = b1.substr(w.us.tail), y = std::string_view(w.t.a2.bytes).substr(w.vs.tail);
  if (x == y) return true;
  if (w.lengths_differ) {
    j.note("reset-lengths");
    return true;
  }
  if (b1.size() > w.stop) return j.stopped(w.st);
  if (w.raw_route) {
    j.note("raw-shift");
    return true;
  }
  return j.fault("end: " + hex(x) + " / " + hex(y));
}

bool compare_units(const Trip& t, Judge& j) {
  if (const int line = glued(t.listing1, t.a1, t.t2))
    return j.fault("line " + std::to_string(line) + ": the bytes written after it finish it");
  Stops st = stops(t.listing1, t.a1);
  st.by_number = t.by_number;
  Units us = units(t.t2);
  if (us.commands != t.a2.cmds.size())
    return j.fault("plasm dispatched " + std::to_string(t.a2.cmds.size()) + " commands for " +
                   std::to_string(us.commands) + " keyword lines");
  Listing t3;  // the second assembly, cut the same way
  if (auto e = disassemble(t.a2.bytes, t.o, t3)) return j.fault(*e);
  Walk w{t, st, st.first(), std::move(us), units(t3), t3};
  for (std::size_t i = 0; i < w.us.list.size();)
    if ((i = compare(i, w, j)) == 0) return false;
  return compare_tail(w, j);
}

}  // namespace

Result check(std::string_view bytes, const Options& o) {
  Judge j;
  Trip t;
  t.o = o;
  if (first_pass(bytes, t, j) && sets_by_number(t, j) && second_pass(t, j)) compare_units(t, j);
  return j.r;
}

std::string describe(const Result& r) {
  static constexpr const char* names[] = {"same", "explained", "skipped", "fault"};
  std::string s = names[static_cast<int>(r.verdict)];
  for (const auto& n : r.notes) s += " [" + n + "]";
  return s;
}

}  // namespace roundtrip
