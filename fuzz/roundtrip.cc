// The round trip and its judge.
//
// Both assemblies are cut into units, one per item of the second listing that plasm
// dispatched commands for: the bytes that the disassembler read for the item (with the shifts
// and designations it passed over silently before it) against the bytes that the assembler
// wrote for its commands. Each unit must be equal, or differ in exactly the way a row of
// roundtrip::differences (fuzz/roundtrip.h) says; docs/robustness.md gives each row's reason.
// Nothing else is forgiven. The items are those that the shared decoder hands out, kept by
// the recorder below with their kind, set, bytes and lines; the commands those that plasm's
// dispatcher records; the operands of an item the values of the decoder's PDI item, which
// the listing prints: the judge keeps no reading or writing of its own.
//
// Besides the units, two faults that no row forgives:
//
// glue   A raw item that the next byte cut short (an escape sequence without its final, a
//        definition without its identifier, APS or REPEAT without their parameters written
//        raw) whose bytes the next listing reads on into what plasm wrote after them.
//        unplasm lists the byte after such a cut so that plasm writes a byte between that
//        ends it.
// spill  A command whose bytes the next listing reads as more than its counterpart item:
//        bytes that no unit compares, as the SI that plasm writes after an NSR without
//        parameters, and that the listing once showed as a command of its own.
#include "fuzz/roundtrip.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// What the decoder handed out, by its consumer member.
enum class Kind : std::uint8_t { c0, c1, shift, designate, escape, pdi, stray, chars, dropped };

struct Item {
  Kind kind = Kind::c0;
  int code = -1;                   // byte of a C0 control, index of a C1, opcode of a PDI item
  int set = -1;                    // the set of characters, or the set a designation put in place
  const naplps::ShiftRule* shift = nullptr;  // of a shift
  bool escaped = false;            // a C1 control in its ESC form
  std::size_t begin = 0, end = 0;  // its bytes in the input
  std::size_t tb = 0, te = 0;      // its lines in the listing, each with its line end; none when silent
  int line = 0, nlines = 0;        // number of its first line, and how many it has
  int commands = 0;                // of its lines, those that the assembler reads as a command
  naplps::CodeExt cx{};            // decoder state after it: the lengths its operands had
  std::size_t operand = 0, operands = 0;  // its operands, from Listing::operands[operand]
  std::size_t segment = 0, segments = 0;  // its characters, from Listing::segments[segment]
  int unglued = 0;  // SI or SO that the lister wrote before it to end an item it cut, or 0

  int op() const { return kind == Kind::pdi ? code : -1; }
  int c0() const { return kind == Kind::c0 ? code : -1; }
};

// Characters of one set, as the decoder handed them out.
struct Segment {
  int set;
  std::size_t begin, end;  // in the input
};

// An operand of a PDI item: its kind, its first byte after the opcode, the bytes there were
// and the bytes it has when whole.
struct Read {
  naplps::Operand kind;
  std::size_t at, len, whole;
};

struct Listing {
  std::string_view input;  // the bytes listed
  bool vflag = false;      // listed with -v
  std::string text;        // the whole listing, header included
  std::vector<Item> items;
  std::vector<Segment> segments;  // of every run of characters, in order
  std::vector<Read> operands;  // of every instruction, in order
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

// The decoder's consumer, and the one place that records items: unplasm's lister, with each
// item's kind, code or set, the bytes it took, its runs of characters, and the lines that the
// listing gained for it. Text, and the raw bytes of one set, come in parts that the listing
// goes on with on the same line; they are one item, as long as the run lasts.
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
    it.segments = l.segments.size() - it.segment;
    at = now;
  }
  Item& start(int continues = 0) {
    finish();
    Item it;
    it.begin = l.items.empty() ? 0 : l.items.back().end;
    it.operand = l.operands.size();
    it.segment = l.segments.size();
    run = continues;
    return l.items.emplace_back(std::move(it));
  }
  // The shift that the lister writes first when code would go on with an item it cut.
  int unglue(int code, int set) const {
    if (!u.cut || code < u.cut_lo || code > u.cut_hi) return 0;
    return set == naplps::set_pdi ? naplps::so_code : naplps::si_code;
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
    l.items.back().code = k.code;
  }
  void c1(naplps::Reader& r, const naplps::Control& k) {
    one<&unplasm::Lister::c1>(r, k);
    l.items.back().kind = Kind::c1;
    l.items.back().code = k.code;
    l.items.back().escaped = k.escaped;
  }
  void shift(naplps::Reader& r, const naplps::ShiftRule& s) {
    one<&unplasm::Lister::shift>(r, s);
    l.items.back().kind = Kind::shift;
    l.items.back().shift = &s;
  }
  void designate(naplps::Reader& r, Bytes seq) {
    one<&unplasm::Lister::designate>(r, seq);
    l.items.back().kind = Kind::designate;
    l.items.back().set = (seq[0] == naplps::dollar ? 0x2400 : 0) + seq.back();
  }
  void escape(naplps::Reader& r, Bytes seq) {
    one<&unplasm::Lister::escape>(r, seq);
    l.items.back().kind = Kind::escape;
  }
  void stray(naplps::Reader& r, Bytes data) {
    const int glue = data.empty() ? 0 : unglue(data[0], naplps::set_pdi);
    one<&unplasm::Lister::stray>(r, data);
    l.items.back().kind = Kind::stray;
    l.items.back().unglued = glue;
  }
  void pdi(naplps::Reader& r, const naplps::PdiItem& pi) {
    const int op = pi.op;
    const Bytes data = pi.data;
    Item& it = start();
    it.kind = Kind::pdi;
    it.code = op;
    it.unglued = unglue(op, naplps::set_pdi);
    // Its coordinates, colours and addresses; counts and raw bytes are no operands.
    pi.each([&](const naplps::Value& v) {
      if (v.kind == naplps::Kind::count || v.kind == naplps::Kind::byte) return;
      const auto kind = v.kind == naplps::Kind::pair     ? naplps::Operand::pair
                        : v.kind == naplps::Kind::triple ? naplps::Operand::triple
                                                         : naplps::Operand::address;
      l.operands.push_back({kind, static_cast<std::size_t>(v.bytes.data() - data.data()), v.bytes.size(), v.whole});
    });
    const std::size_t n = list.instruction(pi);
    took(r);
    if (n == data.size()) return;
    // What the decoder left is stray data, an item of its own.
    it.end = it.begin + 1 + n;
    stray(r, data.subspan(n));
  }
  void chars(naplps::Reader& r, int set, Bytes bytes) {
    const int kind = naplps::is_text_set(set) ? unplasm::type_line : set;
    if (run != kind) {
      Item& it = start(kind);
      it.kind = Kind::chars;
      it.set = set;
      it.unglued = bytes.empty() ? 0 : unglue(bytes[0] & 0x7F, set);
    }
    l.segments.push_back({set, static_cast<std::size_t>(r.taken) - bytes.size(), static_cast<std::size_t>(r.taken)});
    list.chars(r, set, bytes);
    took(r);
  }
  void dropped(naplps::Reader& r) {
    // The lone first byte ends the text it came in.
    if (run != unplasm::type_line) start().kind = Kind::dropped;
    run = 0;
    list.dropped(r);
    took(r);
  }
  void macro(naplps::Reader& r, int code) { list.macro(r, code); }
  void define(naplps::Reader& r, const naplps::Definition& d) { list.define(r, d); }
};

// The lines that the assembler reads as commands: comments begin with a star, continuations
// with what follows a comma.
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

// Fills l; returns what went wrong, or nothing.
std::optional<std::string> disassemble(std::string_view bytes, const Options& o, Listing& l) {
  Mem out;
  unplasm::Unplasm u;
  set(u, o);
  u.ofp = out.fp;
  l.input = bytes;
  l.vflag = o.vflag;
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

  // The items' lines, in order, are the listing after its header.
  std::size_t at = head;
  int line = 5;  // after the four header lines
  for (Item& it : l.items) {
    if (it.tb != at || it.te < it.tb || it.te > l.text.size()) return "an item's lines are not where the listing has them";
    at = it.te;
    it.line = line;
    each_line(lines_of(l, it), [&it](std::string_view ln) {
      ++it.nlines;
      it.commands += keyword_line(ln) ? 1 : 0;
    });
    line += it.nlines;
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

struct Unit {
  std::size_t begin = 0;       // first byte, silent items included
  const Item* own = nullptr;   // its own item
  std::string_view text;       // the lines of its own item, in the listing
  int line = 0;                // listing line of its own item
  int nlines = 0;
  std::size_t first = 0, count = 0;  // its keyword lines, counted over the listing
};

// A unit's lines for a message.
std::string text_of(const Unit& u) {
  std::string s(u.text);
  if (!s.empty() && s.back() == '\n') s.pop_back();
  std::replace(s.begin(), s.end(), '\n', ',');
  return s;
}

struct Units {
  std::vector<Unit> list;
  std::size_t tail = 0;  // where the trailing silent items begin
  std::size_t commands = 0;
};

Units units(const Listing& l) {
  Units us;
  std::size_t pending = npos;
  for (const Item& it : l.items) {
    if (it.commands == 0) {
      if (pending == npos) pending = it.begin;
    } else {
      us.list.push_back({pending == npos ? it.begin : pending, &it, lines_of(l, it), it.line, it.nlines, us.commands,
                         static_cast<std::size_t>(it.commands)});
      us.commands += static_cast<std::size_t>(it.commands);
      pending = npos;
    }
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
    const Read& r = l.operands[it.operand + n];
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
// fraction: values that print with more than four fraction digits, as the assembler reads them.

int factor(naplps::Operand kind, const Options& o) {
  switch (kind) {
    case naplps::Operand::pair: return o.scale;
    case naplps::Operand::triple: return o.cscale;
    case naplps::Operand::address: return o.ascale;
  }
  return o.scale;
}

// The values that the listing prints of an operand: x and y, three colours, an address.
constexpr std::size_t printed(naplps::Operand kind) {
  return kind == naplps::Operand::pair ? 2 : kind == naplps::Operand::triple ? 3 : 1;
}

// A value as the listing prints it and the assembler reads it back, in the bits the operand keeps.
std::int32_t reread(std::int32_t v, const Read& r, int f) {
  char buf[naplps::ptoa_size];
  const char* text = naplps::ptoa(buf, v, f);
  const char* dot = std::strchr(text, '.');
  if (dot == nullptr || std::strlen(dot + 1) <= 4) return v;
  const std::int32_t t = naplps::atop(text, f);
  std::array<std::uint8_t, 8> b{};
  for (std::size_t k = 0; k < r.whole; ++k)
    b[k] = static_cast<std::uint8_t>(byte(r.kind, {t, t, t}, static_cast<std::uint32_t>(k)));
  return values(r.kind, std::span(b).first(r.whole))[0];
}

// An instruction's canonical bytes with every operand's values read back as above.
std::string reread_operands(std::string bytes, const Item& it, const Listing& l, const Options& o) {
  for (std::size_t n = 0; n < it.operands; ++n) {
    const Read& r = l.operands[it.operand + n];
    const std::size_t at = 1 + r.at;  // after the opcode
    if (at + r.whole > bytes.size()) break;
    std::array<std::uint8_t, 8> data{};
    for (std::size_t k = 0; k < r.whole; ++k) data[k] = static_cast<std::uint8_t>(code7(bytes[at + k]));
    auto v = values(r.kind, std::span(data).first(r.whole));
    for (std::size_t c = 0; c < printed(r.kind); ++c) v[c] = reread(v[c], r, factor(r.kind, o));
    for (std::size_t k = 0; k < r.whole; ++k)
      bytes[at + k] = static_cast<char>((bytes[at + k] & 0x80) | byte(r.kind, v, static_cast<std::uint32_t>(k)));
  }
  return bytes;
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

// True for katakana codes that do not come back as the same bytes through TYPE text: a space,
// which plasm writes in the primary set, and the codes 0x60 to 0x7C, whose bytes are
// Shift-JIS lead bytes.
bool bad_kana(std::string_view bytes) {
  return std::ranges::any_of(bytes, [](char b) {
    const int v = code7(b);
    return v == 0x20 || (v >= 0x60 && v <= 0x7C);
  });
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
  // The last command is a TYPE line of nothing but a first byte at its end, which plasm
  // drops: it still counts as the last keyword, so plasm ends with an SI that the next
  // listing, without the line, need not give.
  bool dropped_last = false;
  std::size_t first() const { return std::min(sjis, by_number); }
};

// The set that a control which no keyword writes back is listed raw in, or -1: APS short of
// its two parameters, REPEAT in its 8-bit form without its count. Raw bytes go in the set
// that plasm holds in GL for the stream's; APS not in the PDI set unless -v lists shifts.
int raw_control(const Listing& l, const Item& it) {
  constexpr int repeat = 0x06;
  const bool aps = it.kind == Kind::c0 && it.code == naplps::aps_code && it.end - it.begin < 3;
  if (!aps && !(it.kind == Kind::c1 && it.code == repeat && !it.escaped && it.end - it.begin < 2)) return -1;
  const int gl = it.cx.gset[static_cast<std::size_t>(it.cx.gl & 3)];
  const int held = gl == naplps::set_katakana_g ? naplps::set_katakana : naplps::is_kanji_set(gl) ? naplps::set_kanji : gl;
  return aps && held == naplps::set_pdi && !l.vflag ? naplps::set_primary : held;
}

// The item whose lines hold a line of the listing, or nullptr.
const Item* item_at_line(const Listing& l, int line) {
  auto it = std::upper_bound(l.items.begin(), l.items.end(), line, [](int n, const Item& i) { return n < i.line; });
  if (it == l.items.begin()) return nullptr;
  --it;
  return line < it->line + it->nlines ? &*it : nullptr;
}

// The first command of a listing written raw and cut short whose bytes the next listing
// reads on into the bytes after them: its line, or 0.
int glued(const Listing& listing, const Assembly& a, const Listing& next) {
  for (const plasm::Dispatched& c : a.cmds) {
    if (c.end >= next.read || c.end == c.begin) continue;
    // A control cut short, which the listing gives as raw bytes.
    const Item* src = item_at_line(listing, c.line);
    const bool raw = src != nullptr && raw_control(listing, *src) >= 0;
    if (c.row->fn != plasm::esc && c.row->fn != plasm::defmacro && !raw) continue;
    // The item that holds the command's last byte, and its own bytes from the first on.
    auto it = std::upper_bound(next.items.begin(), next.items.end(), c.end - 1,
                               [](std::size_t at, const Item& i) { return at < i.begin; });
    if (it == next.items.begin()) continue;
    --it;
    if (it->begin >= c.begin && it->end > c.end) return c.line;
  }
  return 0;
}

// The characters of an item as the lister gives them: each TYPE line (katakana with bit 7,
// kanji pairs as Shift-JIS, spaces as spaces; 73 bytes after the prefix, a pair never split),
// and each run of raw bytes with its set, a kanji pair that a TYPE line would not give back
// among them. The suite checks that these are the listing's TYPE lines.
struct Piece {
  bool type;         // a TYPE line, else raw bytes
  int set;           // of raw bytes
  std::string bytes;  // the line's text, or the raw 7-bit codes
};

std::vector<Piece> pieces(const Listing& l, const Item& it) {
  std::vector<Piece> out;
  int col = 0;  // of the TYPE line going on, 0 for none
  auto raw = [&](int set, std::string_view b) {
    col = 0;
    if (out.empty() || out.back().type || out.back().set != set) out.push_back({false, set, {}});
    for (char c : b) out.back().bytes += static_cast<char>(code7(c));
  };
  auto put = [&](unsigned a, int n, unsigned b = 0) {
    if (col + 1 >= unplasm::colmax) col = 0;
    if (col == 0) {
      out.push_back({true, 0, {}});
      col = 6;
    }
    out.back().bytes += static_cast<char>(a);
    if (n == 2) out.back().bytes += static_cast<char>(b);
    col += n;
  };
  for (std::size_t k = it.segment; k < it.segment + it.segments; ++k) {
    const Segment& g = l.segments[k];
    const std::string_view b = l.input.substr(g.begin, g.end - g.begin);
    if (!naplps::is_text_set(g.set)) {
      raw(g.set, b);
      continue;
    }
    const bool kanji = naplps::is_kanji_set(g.set);
    const unsigned high = g.set == naplps::set_primary ? 0 : 0x80;
    for (std::size_t i = 0; i < b.size();) {
      const auto code = static_cast<unsigned>(code7(b[i]));
      if (code == 0x20 || !kanji) {
        put(code == 0x20 ? code : code | high, 1);
        ++i;
        continue;
      }
      if (i + 1 >= b.size()) break;
      const auto* q = reinterpret_cast<const std::uint8_t*>(b.data() + i);
      const std::size_t pair = unplasm::pair_index(q);
      if (unplasm::kept[pair]) {
        put(unplasm::sjis[pair] >> 8, 2, unplasm::sjis[pair] & 0xFFu);
      } else {
        raw(naplps::set_kanji, b.substr(i, 2));
      }
      i += 2;
    }
  }
  return out;
}

// True when a TYPE line of the item holds text that does not come back (bad_sjis).
bool bad_text(const Listing& l, const Item& it, bool lone) {
  if (it.kind != Kind::chars) return false;
  return std::ranges::any_of(pieces(l, it), [lone](const Piece& p) { return p.type && bad_sjis(p.bytes, lone); });
}

Stops stops(const Listing& l, const Assembly& a, bool by_final) {
  Stops s;
  // The TYPE lines of the listing, in order, are the TYPE commands of the assembly.
  std::vector<bool> bad_lines, lone_lines;
  for (const Item& it : l.items)
    if (it.kind == Kind::chars)
      for (const Piece& p : pieces(l, it))
        if (p.type) {
          bad_lines.push_back(bad_sjis(p.bytes));
          lone_lines.push_back(bad_sjis(p.bytes, true));
        }
  std::size_t type = 0;
  for (const plasm::Dispatched& c : a.cmds) {
    s.dropped_last = c.row->fn == plasm::type && type < lone_lines.size() && lone_lines[type] && c.begin == c.end;
    if (c.row->fn == plasm::type && type < bad_lines.size() && bad_lines[type++]) s.sjis = std::min(s.sjis, c.begin);
    // Katakana given by number, which the listing by finals gives as raw bytes of 0x49.
    const Item* it = c.row->fn == plasm::gsetc && by_final ? item_at_line(l, c.line) : nullptr;
    if (it != nullptr && it->kind == Kind::chars &&
        (it->set == 0x2400 + naplps::set_katakana || it->set == 0x2400 + naplps::set_katakana_g) &&
        bad_kana(l.input.substr(it->begin, it->end - it->begin)))
      s.sjis = std::min(s.sjis, c.begin);
  }
  return s;
}

// ---------------------------------------------------------------------------------------------
// The judge, stage by stage. A stage that reaches the verdict says so and returns false.

struct Judge {
  Result r;
  void note(Known k) {
    if (std::find(r.known.begin(), r.known.end(), k) == r.known.end()) r.known.push_back(k);
    if (r.verdict == Verdict::same) r.verdict = Verdict::explained;
  }
  bool fault(const std::string& why) {
    r.verdict = Verdict::fault;
    r.notes.push_back(why);
    return false;
  }
  bool skip(const std::string& why) {
    r = {Verdict::skipped, {}, {why}};
    return false;
  }
  // Nothing more is compared: the first of the stops says why.
  bool stopped(const Stops& s) {
    note(s.sjis == s.first() ? Known::sjis_text : Known::set_by_number);
    return false;
  }
};

struct Trip {
  Options o;
  Listing t1, t2;
  Assembly a1, a2;
  std::string listing1;          // the listing that the first assembly is made from
  bool by_final = false;         // listing1 gives the sets by number by their finals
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
// writes in the set 0x49. The kanji set 0x2442 plasm designates as itself. The lines are
// those of the items whose raw bytes are in such a set: characters, or a control listed raw.
std::string one_byte_sets(const Listing& l) {
  const std::string_view text = l.text;
  std::string out;
  std::size_t copied = 0;
  for (const Item& it : l.items) {
    const int set = it.kind == Kind::chars && !naplps::is_text_set(it.set) ? it.set : raw_control(l, it);
    if (set < 0 || (set >> 8) != naplps::dollar || set == naplps::set_kanji) continue;
    // Its raw line comes after the shift that the lister wrote first, if any.
    const std::size_t at = it.unglued != 0 ? text.find('\n', it.tb) + 1 : it.tb;
    char word[16], by_final[16];
    const int final = set & 0xFF;
    std::snprintf(word, sizeof word, "GSET,(0x%04x)", static_cast<unsigned>(set));
    std::snprintf(by_final, sizeof by_final, "GSET,(0x%02x)", final == 0x47 ? 0x49u : static_cast<unsigned>(final));
    if (at == 0 || at < copied || !text.substr(at).starts_with(word)) continue;
    out.append(text.substr(copied, at - copied)).append(by_final);
    copied = at + std::strlen(word);
  }
  return out.append(text.substr(copied));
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

// raw-shift: a locking shift or a designation that the lister gave as a command, a raw ESC
// line, as it does after an item that it cut short.
bool raw_shift(const Item& it) {
  return it.commands > 0 &&
         (it.kind == Kind::designate || (it.kind == Kind::shift && it.shift->escaped && !it.shift->single));
}

// Where the first such item begins, or npos.
std::size_t first_raw_shift(const Listing& l) {
  const auto it = std::ranges::find_if(l.items, raw_shift);
  return it == l.items.end() ? npos : it->begin;
}

// What is said, in order: each thing a tag, its set or code, and its bytes; text and the raw
// bytes of one set go on with the last of their kind.
struct Said {
  std::vector<std::string> out;
  char last = 0;
  int last_set = -1;
  void operator()(char tag, int set, std::string_view bytes) {
    if ((tag == 'T' || tag == 'R') && tag == last && set == last_set) {
      out.back() += bytes;
    } else {
      out.emplace_back(1, tag).append(std::to_string(set)).append(":").append(bytes);
    }
    last = tag;
    last_set = set;
  }
};

std::string codes(std::string_view b) {
  std::string s(b);
  for (char& c : s) c = static_cast<char>(code7(c));
  return s;
}

// What an item that the assembler reads as commands says: its controls by code with their
// parameters, instructions in the assembler's form, text as TYPE lines give it, raw bytes by
// set; and the shift that the lister wrote before it.
void say(const Listing& l, const Item& it, Said& say) {
  if (it.unglued != 0) say('S', it.unglued, "");
  const std::string_view b = l.input.substr(it.begin, it.end - it.begin);
  auto after = [&b](std::size_t n) { return codes(b.substr(std::min(b.size(), n))); };
  switch (it.kind) {
    case Kind::chars:
      for (const Piece& p : pieces(l, it)) say(p.type ? 'T' : 'R', p.type ? 0 : p.set, p.bytes);
      break;
    case Kind::stray: say('R', naplps::set_pdi, codes(b)); break;
    case Kind::pdi: say('P', it.code, codes(canonical(b, it, l).bytes)); break;
    case Kind::c0:
    case Kind::c1:
      if (const int set = raw_control(l, it); set >= 0) {
        say('R', set, it.kind == Kind::c1 ? std::string(b) : codes(b));  // 0x86 keeps bit 7
      } else {
        say(it.kind == Kind::c0 ? 'C' : '1', it.code, after(it.escaped ? 2 : 1));
      }
      break;
    case Kind::escape: say('E', 0, after(1)); break;
    case Kind::shift: say('S', it.shift->code, ""); break;
    case Kind::designate:
    case Kind::dropped: break;  // listed only as raw shifts, or not at all
  }
}

// What a listing says from the item at byte from up to the one at byte to, whatever route of
// shifts and designations the stream took.
std::vector<std::string> content(const Listing& l, std::size_t from, std::size_t to) {
  Said said;
  // Items are in the order of their bytes: from the first at or after from.
  const auto first = std::lower_bound(l.items.begin(), l.items.end(), from,
                                      [](const Item& i, std::size_t at) { return i.begin < at; });
  for (auto it = first; it != l.items.end() && it->begin < to; ++it)
    if (!raw_shift(*it) && it->commands != 0) say(l, *it, said);
  return said.out;
}

// True when two items say the same, raw shifts by their bytes.
bool same_said(const Listing& l1, const Item& a, const Listing& l2, const Item& b) {
  if (raw_shift(a) || raw_shift(b))
    return raw_shift(a) && raw_shift(b) &&
           l1.input.substr(a.begin, a.end - a.begin) == l2.input.substr(b.begin, b.end - b.begin);
  Said x, y;
  say(l1, a, x);
  say(l2, b, y);
  return x.out == y.out;
}

// set-by-number: assembled from the identifiers that plasm designates, the stream may take
// other shifts and designations, but must say the same up to where the comparison would end
// anyway.
bool says_the_same(Trip& t, const Assembly& again, Judge& j) {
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
  const Stops s1 = stops(t.t1, t.a1, false), s2 = stops(t.t1, again, true);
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
      j.note(Known::raw_shift);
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
  auto by_number = [&t](auto pred) {
    // Characters of the set, or a control listed raw in it.
    return std::ranges::any_of(t.t1.items, [&](const Item& it) {
      return (it.kind == Kind::chars && pred(it.set)) || pred(raw_control(t.t1, it));
    });
  };
  if (by_number([](int set) { return set == 0x2400 + naplps::set_pdi; })) {
    // The PDI set: nothing is compared from where plasm holds it under its number.
    for (const plasm::Dispatched& c : t.a1.cmds)
      if (std::ranges::any_of(c.cx.gset, [](int g) { return g > 0xFF && g != naplps::set_kanji; })) {
        t.by_number = c.begin;
        break;
      }
    return true;
  }
  // No two-byte set other than kanji given by number.
  if (!by_number([](int set) { return (set >> 8) == naplps::dollar && set != naplps::set_kanji; })) return true;
  std::string by_final = one_byte_sets(t.t1);
  if (by_final == t.t1.text) return true;
  Assembly again;
  if (auto e = assemble(by_final, t.o, again)) return j.fault("first assembly, sets by final: " + *e);
  if (!says_the_same(t, again, j)) return false;
  if (t.a1.bytes != again.bytes) j.note(Known::set_by_number);
  t.a1 = std::move(again);
  if (t.t2_done) t.t2.input = t.a1.bytes;  // the listing of again, whose bytes moved
  t.listing1 = std::move(by_final);
  t.by_final = true;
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
bool reset_pairs(const Item& it, std::string_view i1) { return it.op() == 0x20 && i1.size() > 3; }

// reset-lengths begins at RESET with its domain reset bit while DOMAIN had set other lengths,
// and ends at NSR or DOMAIN with its byte.
bool resets_lengths(const Item& it, std::string_view i1) {
  return it.op() == 0x20 && i1.size() >= 2 && (code7(i1[1]) & 1) != 0 && (it.cx.mvl != 2 || it.cx.svl != 0);
}
bool restores_lengths(const Item& it) {
  return it.c0() == naplps::nsr_code || (it.op() == 0x21 && it.end - it.begin >= 2);
}

// fraction: the second assembly's bytes are the first's with its long values read back.
bool fraction(const Unit& u, const std::string& want, std::string_view i2, const Walk& w) {
  if (u.own->op() == -1) return false;
  const std::string e = reread_operands(want, *u.own, w.t.t2, w.t.o);
  return e != want && e == i2;
}

// An instruction whose bytes came back otherwise: only as the filters allow.
bool explained(const Unit& u, const Unit& v, std::string_view i1, std::string_view i2, const Walk& w, Judge& j) {
  std::string want(i1);
  if (reset_pairs(*u.own, i1)) {
    want.resize(3);
    j.note(Known::reset_pairs);
  } else if (Canonical c = canonical(i1, *u.own, w.t.t2); c.bytes != i1) {
    want = std::move(c.bytes);
    if (c.padded) j.note(Known::short_operand);
    if (c.masked) j.note(Known::unread_bits);
  }
  if (i2 == want) return true;
  if (!fraction(u, want, i2, w))
    return j.fault("line " + std::to_string(u.line) + " " + text_of(u) + ": " + hex(i1) + " / " + hex(i2) +
                   " decoded " + text_of(v));
  j.note(Known::fraction);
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
    j.note(Known::reset_lengths);
    return true;
  }
  if (u.own->end >= w.stop) return j.stopped(w.st);
  if (v == nullptr)
    return j.fault("line " + std::to_string(u.line) + " " + text_of(u) + ": " + hex(c1.own) +
                   " comes back as no item of its own");
  if (c1.before != c2.before)
    return j.fault("shifts before line " + std::to_string(u.line) + ": " + hex(c1.before) + " / " + hex(c2.before));
  return c1.own == c2.own || explained(u, *v, c1.own, c2.own, w, j);
}

// True when the first line of an item gives raw bytes of a two-byte set by number: its
// characters, or a control cut short, which goes raw in the set that GL holds.
bool listed_by_number(const Listing& l, const Item& it) {
  auto by_number = [](int set) { return set >= 0 && (set >> 8) == naplps::dollar; };
  if (it.unglued != 0) return false;
  if (it.kind == Kind::chars) {
    const auto ps = pieces(l, it);
    return !ps.empty() && !ps[0].type && by_number(ps[0].set);
  }
  return by_number(raw_control(l, it));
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
    if (listed_by_number(w.t.t2, *us[k - 1].own)) {
      j.note(Known::set_by_number);
      return 0;
    }
    // The first listing never held this text: a first byte at the end was not dropped yet.
    if (bad_text(w.t.t2, *us[k - 1].own, true)) {
      j.note(Known::sjis_text);
      return 0;
    }
    const std::size_t to1 = k < us.size() ? us[k].begin : npos;
    const std::size_t to2 = k < us.size() ? cmds[us[k].first].begin : npos;
    if (content(w.t.t2, from1, to1) == content(w.t3, from2, to2)) {
      j.note(Known::raw_shift);
      return k;
    }
  }
  // Nothing says what plasm's record makes of the bytes from here on: no comparison.
  j.note(Known::raw_shift);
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
      j.fault("line " + std::to_string(u.line) + " " + text_of(u) +
              ": its command wrote bytes that come back as an item of their own");
      return 0;
    }
  } else if (!(same && same_said(w.t.t2, *u.own, w.t3, *v->own))) {
    // plasm's record of the sets may differ between the assemblies from a raw shift on, in
    // either direction: other shifts before the same item, listed the same or as the filters
    // allow; else the same text through other items.
    Judge trial = j;
    const bool ok = v != nullptr && u.own->end < w.stop && only_shifts(c1.before) && only_shifts(c2.before) &&
                    (c1.own == c2.own ? same_said(w.t.t2, *u.own, w.t3, *v->own) : explained(u, *v, c1.own, c2.own, w, trial));
    if (ok) {
      j = std::move(trial);
      if (c1.before != c2.before) j.note(Known::raw_shift);
    } else if ((next = same_content(i, w, j)) == 0) {
      return 0;
    }
  }
  for (std::size_t k = i; k < next; ++k) {
    const Unit& x = w.us.list[k];
    const std::string_view own = cut(w.t.a1.bytes, x).own;
    if (resets_lengths(*x.own, own)) w.lengths_differ = true;
    if (raw_shift(*x.own)) w.raw_route = true;
  }
  return next;
}

// The trailing shifts, and what the disassembler did not read (after a 0x1A).
bool compare_tail(const Walk& w, Judge& j) {
  const std::string_view b1 = w.t.a1.bytes;
  const std::string_view x = b1.substr(w.us.tail), y = std::string_view(w.t.a2.bytes).substr(w.vs.tail);
  if (x == y) return true;
  if (w.lengths_differ) {
    j.note(Known::reset_lengths);
    return true;
  }
  if (b1.size() > w.stop) return j.stopped(w.st);
  if (w.st.dropped_last && x == std::string(y) + static_cast<char>(naplps::si_code)) {
    j.note(Known::sjis_text);
    return true;
  }
  if (w.raw_route) {
    j.note(Known::raw_shift);
    return true;
  }
  return j.fault("end: " + hex(x) + " / " + hex(y));
}

bool compare_units(const Trip& t, Judge& j) {
  if (const int line = glued(t.t1, t.a1, t.t2))
    return j.fault("line " + std::to_string(line) + ": the bytes written after it finish it");
  Stops st = stops(t.t1, t.a1, t.by_final);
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

std::string recorded_listing(std::string_view bytes, const Options& o) {
  Listing l;
  if (auto e = disassemble(bytes, o, l)) return *e;
  return l.text;
}

std::vector<std::string> type_lines(std::string_view bytes, const Options& o) {
  Listing l;
  std::vector<std::string> out;
  if (disassemble(bytes, o, l)) return out;
  for (const Item& it : l.items)
    if (it.kind == Kind::chars)
      for (Piece& p : pieces(l, it))
        if (p.type) out.push_back(std::move(p.bytes));
  return out;
}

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
  for (const Known k : r.known) s.append(" [").append(difference(k).name).append("]");
  for (const auto& n : r.notes) s += " [" + n + "]";
  return s;
}

}  // namespace roundtrip
