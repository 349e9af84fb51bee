// The round trip and its judge.
//
// Both assemblies are cut into units, one per command of the second listing: the bytes that
// the disassembler read for the command's item (with the shifts and designations it passed
// over silently before it) against the bytes that the assembler wrote for that command. Each
// unit must be equal, or differ in exactly the way one of the known differences below says.
// Nothing else is forgiven.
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
//                between are not compared.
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
//                writes in the primary set). The first pass writes such kanji codes from
//                TYPE text, and such katakana as raw bytes of a set given by number whose
//                final is 0x49. From the unit that reaches the first of them on, nothing is
//                compared.
//
// Open case, not a known difference (skipped here, named in the verdict):
//
// escape-glue    A raw escape sequence that the disassembler wrote unfinished (ESC alone, or
//                without its final byte), or a definition without its identifier, because a
//                shift or designation it does not show came next. plasm writes it back raw
//                and needs no shift there, so the next byte it writes continues it: it may
//                become a designation or a shift, which the next listing hides, a C1 function
//                or an identifier that takes the first byte of a kanji, or a REPEAT without
//                count, which plasm drops. Examples: 1b 24 29 0f 41 (the A completes a
//                designation), 1b 0f 46 (REPEAT), and a kanji after DEFDRCS.
#include "fuzz/roundtrip.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>

#include "naplps/codes.h"
#include "naplps/codeext.h"
#include "naplps/kanji.h"
#include "naplps/operand.h"
#include "plasm/plasm.h"
#include "unplasm/unplasm.h"

namespace roundtrip {
namespace {

constexpr std::size_t npos = std::string::npos;
// Bytes one assembly may write; a DOMAIN cannot ask for more here, as the listing's lengths
// are at most 7, but the first stream may be long.
constexpr std::uint64_t outmax = std::uint64_t{1} << 22;

// A stream into memory.
struct Mem {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* fp = nullptr;
  Mem() : fp(open_memstream(&data, &size)) {
    if (!fp) throw std::bad_alloc();
  }
  ~Mem() {
    std::fclose(fp);
    std::free(data);
  }
  Mem(const Mem&) = delete;
  Mem& operator=(const Mem&) = delete;
  std::size_t pos() {
    std::fflush(fp);
    return size;
  }
  std::string text() {
    std::fflush(fp);
    return {data, size};
  }
};

// ---------------------------------------------------------------------------------------------
// Disassembly, item by item.

struct Item {
  std::size_t begin = 0, end = 0;  // its bytes in the input
  std::string text;                // its lines, each with its line end; empty when silent
  naplps::CodeExt cx{};            // decoder state when it began
};

struct Listing {
  std::string text;  // the whole listing, header included
  std::vector<Item> items;
  std::size_t read = 0;  // bytes that belong to items: all, or up to a 0x1A that ended it
};

void set(unplasm::Unplasm& u, const Options& o) {
  u.binmode = o.binmode;
  u.vflag = o.vflag;
  u.scale = o.scale;
  u.cscale = o.cscale;
  u.ascale = o.ascale;
}

// The decode loop of unplasm, run one item at a time so that each item's bytes are known. The
// text run and the raw-set run are private to the decoder; these are the same steps, and the
// listing they give is checked against the real one.
void textrun(unplasm::Unplasm& u) {
  while (naplps::is_text_set(u.chtype)) {
    if (u.chtype == naplps::set_primary || u.chcode == 0x20) {
      unplasm::puttype(u, u.chcode);
    } else if (!naplps::is_kanji_set(u.chtype)) {
      unplasm::puttype(u, naplps::katakana_byte(u.chcode));
    } else {
      const int first = u.chcode;
      unplasm::ngetch(u);
      if (!naplps::is_kanji_set(u.chtype)) return;
      const unsigned sj = naplps::jistoms(static_cast<unsigned>(first * 256 + u.chcode));
      unplasm::puttype(u, static_cast<int>(sj >> 8));
      unplasm::_nputc(u, static_cast<int>(sj & 0xFF));
      ++u.col;
    }
    unplasm::ngetch(u);
  }
}

void rawset(unplasm::Unplasm& u) {
  unplasm::gsetrem(u);
  if (u.chtype == naplps::set_pdi) {
    do {
      unplasm::puthex(u, u.chcode);
      unplasm::ngetch(u);
    } while (unplasm::isdata(u));
    return;
  }
  const int s = u.chtype;
  do {
    unplasm::puthex(u, u.chcode);
    unplasm::ngetch(u);
  } while (u.chtype == s);
}

void item(unplasm::Unplasm& u) {
  const auto code = static_cast<std::size_t>(u.chcode);
  if (u.chtype == 0) {
    unplasm::c0tbl[code].fn(u, u.chcode);
  } else if (u.chtype == 1) {
    unplasm::c1tbl[code].fn(u, u.chcode);
  } else if (u.chtype == naplps::set_pdi && u.chcode <= 0x3F) {
    const int op = u.chcode;
    unplasm::ngetch(u);
    unplasm::pditbl[static_cast<std::size_t>(op - 0x20)].fn(u, op);
  } else if (naplps::is_text_set(u.chtype)) {
    textrun(u);
  } else {
    rawset(u);
  }
}

// Bytes of an in-memory input that the decoder has taken, the current byte included.
std::size_t taken(const unplasm::Unplasm& u, std::string_view bytes) {
  return bytes.size() - static_cast<std::size_t>(u.iend - u.ip);
}

// Fills l.text and l.items; returns what went wrong, or nothing.
std::optional<std::string> decode(std::string_view bytes, const Options& o, Listing& l) {
  Mem out;
  unplasm::Unplasm u;
  set(u, o);
  u.ofp = out.fp;
  unplasm::setinput(u, bytes);
  auto written = [&] {
    unplasm::_nflush(u);
    return out.pos();
  };
  unplasm::header(u);
  unplasm::initgset(u);
  unplasm::ngetch(u);
  std::size_t at = written();
  while (u.ch != -1) {
    Item it;
    it.begin = taken(u, bytes) - 1;  // the current byte
    it.cx = u.cx;
    item(u);
    unplasm::brkln(u);
    const std::size_t now = written();
    it.text.assign(out.data + at, now - at);
    at = now;
    l.items.push_back(std::move(it));
  }
  // Without -b the first 0x1A ends the input and belongs to no item.
  l.read = o.binmode ? bytes.size() : std::min(bytes.find(static_cast<char>(naplps::sdc_code)), bytes.size());
  for (std::size_t i = 0; i < l.items.size(); ++i)
    l.items[i].end = i + 1 < l.items.size() ? l.items[i + 1].begin : l.read;
  l.text = out.text();

  unplasm::Unplasm v;
  set(v, o);
  if (unplasm::disassemble(v, bytes) != l.text) return "the item-by-item listing differs from unplasm's";
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Assembly, command by command.

struct Command {
  std::size_t begin = 0, end = 0;  // its bytes in the output
  int line = 0;                    // source line of its keyword
  const plasm::Cmd* row = nullptr;
  naplps::CodeExt cx{};  // the assembler's state after it
};

struct Assembly {
  std::string bytes;
  std::vector<Command> cmds;
  bool full = false;  // reached the output bound
};

void set(plasm::Plasm& p, const Options& o) {
  p.env8bit = false;  // -7
  p.scale = o.scale;
  p.cscale = o.cscale;
  p.ascale = o.ascale;
  p.outmax = outmax;
}

// The dispatcher of plasm, recording where each command's bytes go; the bytes are checked
// against the real one.
std::optional<std::string> assemble(std::string_view source, const Options& o, Assembly& a) {
  std::string copy(source);
  char none = 0;
  std::FILE* in = fmemopen(copy.empty() ? &none : copy.data(), copy.size(), "rb");
  if (!in) throw std::bad_alloc();
  Mem out, err;
  plasm::Plasm p;
  set(p, o);
  p.ifp = in;
  p.ofp = out.fp;
  p.efp = err.fp;

  p.line = 1;
  int last = 0;
  int k = plasm::getsym(p);
  while (k != plasm::sym_end) {
    if (k == plasm::sym_key) {
      if (const plasm::Cmd* c = plasm::lookup(p.buff)) {
        last = c->code;
        Command cmd;
        cmd.begin = p.nout;
        cmd.line = p.line;
        cmd.row = c;
        k = c->fn(p, c->code);
        cmd.end = p.nout;
        cmd.cx = p.cx;
        a.cmds.push_back(cmd);
        continue;
      }
      p.err = plasm::bad;
      std::fprintf(p.efp, "%s(%d): Unknown \"%s\"\n", p.file, p.line, p.buff.c_str());
    }
    k = plasm::getsym(p);
  }
  if (last != naplps::si_code) plasm::_si(p);
  plasm::_nflush(p);
  std::fclose(in);
  a.bytes = out.text();
  a.full = plasm::full(p);

  const std::string messages = err.text();
  if (!messages.empty()) return "plasm: " + messages;
  plasm::Plasm q;
  set(q, o);
  if (plasm::assemble(q, source) != a.bytes) return "the command-by-command assembly differs from plasm's";
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Units: an item with its keyword lines, and the silent or comment-only items before it.

bool keyword_line(std::string_view line) {
  const char c = line.empty() ? '\0' : line[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t n = std::min(text.find('\n'), text.size());
    out.push_back(text.substr(0, n));
    text.remove_prefix(std::min(n + 1, text.size()));
  }
  return out;
}

struct Unit {
  std::size_t begin = 0, item = 0, end = 0;  // first byte (silent items included), own item, end
  std::string_view text;                     // lines of its own item
  naplps::CodeExt cx{};                      // decoder state at its own item
  int line = 0;                              // listing line of its own item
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
    const auto ls = lines(it.text);
    const auto kw = static_cast<std::size_t>(std::count_if(ls.begin(), ls.end(), keyword_line));
    if (kw == 0) {
      if (pending == npos) pending = it.begin;
    } else {
      Unit u;
      u.begin = pending == npos ? it.begin : pending;
      u.item = it.begin;
      u.end = it.end;
      u.text = it.text;
      u.cx = it.cx;
      u.line = line;
      u.nlines = static_cast<int>(ls.size());
      u.first = us.commands;
      u.count = kw;
      us.commands += kw;
      us.list.push_back(u);
      pending = npos;
    }
    line += static_cast<int>(ls.size());
  }
  us.tail = pending == npos ? (us.list.empty() ? 0 : us.list.back().end) : pending;
  return us;
}

// ---------------------------------------------------------------------------------------------
// The filters' tests.

// The PDI opcode an item's text names, or -1.
int opcode_of(std::string_view text) {
  const std::string_view word = text.substr(0, std::min(text.find(','), text.find('\n')));
  for (std::size_t i = 0; i < naplps::pdinames.size(); ++i)
    if (naplps::pdinames[i] == word) return static_cast<int>(0x20 + i);
  return -1;
}

constexpr int code7(char b) { return static_cast<unsigned char>(b) & 0x7F; }

enum class Kind { field, pair, triple, address };

// Bits 5 to 0 of byte k of an operand that the disassembler reads: from the fifth byte of a
// pair, the seventh of a triple and the third of an address on, only some or none.
constexpr int kept(Kind kind, std::size_t k) {
  switch (kind) {
    case Kind::pair: return k <= 3 ? 0x3F : k == 4 ? 0x36 : 0;
    case Kind::triple: return k <= 5 ? 0x3F : k == 6 ? 0x38 : 0;
    case Kind::address: return k <= 1 ? 0x3F : k == 2 ? 0x20 : 0;
    case Kind::field: return 0x3F;
  }
  return 0x3F;
}

// A PDI item's bytes as the assembler writes the operands that the disassembler read from
// them: the bits it does not read are 0, and an operand cut short is completed with zeros.
struct Canonical {
  std::string bytes;
  bool padded = false;  // the last operand was cut short
  bool masked = false;  // some bits that are not read were set
};

Canonical canonical(std::string_view item, const naplps::CodeExt& cx) {
  Canonical c{std::string(item)};
  if (item.empty()) return c;
  const int op = code7(item[0]);
  std::size_t params = 0;  // parameter bytes after the opcode
  Kind kind = Kind::pair;
  int len = cx.mvl + 1;
  switch (op) {
    case 0x21:  // DOMAIN: its byte, then pairs at the new length
      params = 1;
      if (item.size() > 1) len = ((code7(item[1]) >> 2) & 7) + 1;
      break;
    case 0x22: params = 2; break;  // TEXT
    case 0x23: params = 1; break;  // TEXTURE
    case 0x3C: kind = Kind::triple; break;
    case 0x3E:
    case 0x3F:  // BLINK: one address, then counts of one byte
      kind = Kind::address;
      len = cx.svl + 1;
      break;
    default:
      if (op < 0x24 || op > 0x38) return c;
  }
  if (item.size() <= 1 + params) return c;
  const auto l = static_cast<std::size_t>(std::clamp(len, 1, 8));
  std::size_t end = item.size();
  if (op == 0x3F) end = std::min(end, 1 + l);
  for (std::size_t i = 1 + params; i < end; ++i) {
    const auto b = static_cast<unsigned char>(item[i]);
    const int m = kept(kind, (i - 1 - params) % l);
    const auto v = static_cast<char>((b & 0xC0) | (b & m));
    if (v != item[i]) c.masked = true;
    c.bytes[i] = v;
  }
  if (const std::size_t r = (end - 1 - params) % l; r != 0) {
    c.bytes.insert(end, l - r, '\x40');
    c.padded = true;
  }
  return c;
}

// The text of an item's operands, line ends taken as the commas they stand for.
std::string joined(std::string_view text) {
  std::string s(text);
  if (!s.empty() && s.back() == '\n') s.pop_back();
  std::replace(s.begin(), s.end(), '\n', ',');
  return s;
}

struct Number {
  std::size_t at, len;
};

// The decimal numbers of a joined item, in order (no hexadecimal raw bytes).
std::vector<Number> numbers(std::string_view s) {
  std::vector<Number> out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i > 0 && s[i - 1] != ',' && s[i - 1] != '(') continue;
    if (!(s[i] == '-' || (s[i] >= '0' && s[i] <= '9'))) continue;
    std::size_t j = i + 1;
    while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '.')) ++j;
    if (j < s.size() && s[j] == 'x') continue;  // 0x..
    out.push_back({i, j - i});
    i = j - 1;
  }
  return out;
}

bool long_fraction(std::string_view n) {
  const std::size_t dot = n.find('.');
  return dot != npos && n.size() - dot - 1 > 4;
}

// What the assembler makes of a number text, and the disassembler of the bytes it writes: the
// text cut to four fraction digits, times the steps of one unit, truncated, then cut to the
// bits that the operand's bytes keep and wrapped into its range.
std::string predicted(std::string_view n, int factor, Kind kind, const naplps::CodeExt& cx) {
  const bool neg = !n.empty() && n[0] == '-';
  if (neg) n.remove_prefix(1);
  std::int64_t whole = 0, frac = 0;
  std::size_t i = 0;
  for (; i < n.size() && n[i] != '.'; ++i) whole = whole * 10 + (n[i] - '0');
  int digits = 0;
  for (++i; i < n.size() && digits < 4; ++i, ++digits) frac = frac * 10 + (n[i] - '0');
  for (; digits < 4; ++digits) frac *= 10;
  const std::int64_t k = naplps::unit / factor;
  std::int64_t t = (whole * 10000 + frac) * k / 10000;
  if (neg) t = -t;
  int b = 0;  // low bits that the bytes do not keep
  switch (kind) {
    case Kind::pair: b = std::max(0, 11 - 3 * cx.mvl); break;
    case Kind::triple: b = std::max(0, 11 - 2 * cx.mvl); break;
    case Kind::address: b = std::max(0, 7 - 6 * cx.svl); break;
    case Kind::field: break;
  }
  t &= ~((std::int64_t{1} << b) - 1);
  t = kind == Kind::pair ? ((t & 0x3FFF) ^ 0x2000) - 0x2000 : t & 0x1FFF;
  char buf[naplps::ptoa_size];
  return naplps::ptoa(buf, static_cast<std::int32_t>(t), factor);
}

// The joined text an item should decode to when its long numbers have been read back.
std::string expected(std::string_view text, const naplps::CodeExt& at, const Options& o) {
  const std::string s = joined(text);
  const int op = opcode_of(text);
  naplps::CodeExt cx = at;
  const auto ns = numbers(s);
  std::size_t fields = 0;
  switch (op) {
    case 0x20: fields = 9; break;
    case 0x21: fields = 3; break;
    case 0x22: fields = 6; break;
    case 0x23: fields = 3; break;
    default: break;
  }
  if (op == 0x21 && ns.size() >= 3) cx.mvl = std::atoi(s.c_str() + ns[1].at);
  std::string out;
  std::size_t from = 0;
  for (std::size_t i = 0; i < ns.size(); ++i) {
    const std::string_view n = std::string_view(s).substr(ns[i].at, ns[i].len);
    out.append(s, from, ns[i].at - from);
    from = ns[i].at + ns[i].len;
    Kind kind = Kind::pair;
    int factor = o.scale;
    if (i < fields || op == 0x3D) {
      kind = Kind::field;
    } else if (op == 0x3C) {
      kind = Kind::triple;
      factor = o.cscale;
    } else if (op == 0x3E || (op == 0x3F && i == 0)) {
      kind = Kind::address;
      factor = o.ascale;
    } else if (op == 0x3F) {
      kind = Kind::field;
    }
    if (kind != Kind::field && long_fraction(n))
      out += predicted(n, factor, kind, cx);
    else
      out.append(n);
  }
  out.append(s, from);
  return out;
}

// Rows 9 to 15 of the kanji set hold no characters; the assembler writes 0x2121 for them.
constexpr unsigned standard(unsigned code) { return code > 0x2920 && code <= 0x2F7E ? 0x2121 : code; }

// True when a kanji code the assembler wrote comes back as the same text.
bool comes_back(unsigned code) {
  const unsigned hi = code >> 8, lo = code & 0xFF;
  if (hi < 0x21 || hi > 0x7E || lo < 0x20 || lo > 0x7F) return false;
  return standard(naplps::mstojis(naplps::jistoms(code))) == code;
}

// True when a TYPE string makes the assembler write a kanji code that does not come back.
bool bad_sjis(std::string_view s) {
  s = s.substr(0, s.find('\0'));
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (!naplps::iskanji(b)) continue;
    if (i + 1 >= s.size()) return false;  // written as nothing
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
  for (const Item& it : l.items) {
    if (it.begin < from) continue;
    if (it.begin >= to) break;
    for (std::string_view line : lines(it.text)) {
      if (line.starts_with("*")) continue;
      if (!keyword_line(line)) {
        if (!out.empty()) out.back().append(",").append(line);
        continue;
      }
      std::string kind = line.starts_with("TYPE \"") ? "TYPE" : raw(line) ? std::string(word(line)) : "";
      if (!kind.empty() && kind == last_kind) {
        out.back() += kind == "TYPE" ? line.substr(6) : line.substr(kind.size());
      } else {
        out.emplace_back(line);
      }
      last_kind = kind;
    }
  }
  return out;
}

// The listing with each two-byte set given by number, GSET,(0x24xx), given as the one-byte
// set xx that plasm designates for it; the final 0x47 is read as katakana text, which plasm
// writes in the set 0x49.
std::string one_byte_sets(std::string_view text) {
  std::string out;
  for (std::string_view line : lines(text)) {
    constexpr std::string_view two = "GSET,(0x24";
    if (line.starts_with(two) && line.size() > two.size() + 2 && line[two.size() + 2] == ')') {
      const std::string_view final = line.substr(two.size(), 2);
      out.append("GSET,(0x").append(final == "47" ? "49" : final).append(line.substr(two.size() + 2));
    } else {
      out.append(line);
    }
    out += '\n';
  }
  return out;
}

struct Judge {
  Result r;
  void note(const std::string& n) {
    if (std::find(r.notes.begin(), r.notes.end(), n) == r.notes.end()) r.notes.push_back(n);
    if (r.verdict == Verdict::same) r.verdict = Verdict::explained;
  }
  Result fault(const std::string& why) {
    r.verdict = Verdict::fault;
    r.notes.push_back(why);
    return r;
  }
};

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
// text that does not come back, and the first raw escape sequence that the next byte completes.
struct Stops {
  std::size_t sjis = npos, glue = npos, by_number = npos;
  std::size_t first() const { return std::min({sjis, glue, by_number}); }
};

Stops stops(std::string_view listing, const Assembly& a, const Listing& next) {
  Stops s;
  const auto ls = lines(listing);
  for (const Command& c : a.cmds) {
    const std::string_view l =
        c.line >= 1 && static_cast<std::size_t>(c.line) <= ls.size() ? ls[static_cast<std::size_t>(c.line) - 1] : "";
    if (c.row->fn == plasm::type && l.starts_with("TYPE \"") && bad_sjis(l.substr(6))) s.sjis = std::min(s.sjis, c.begin);
    if (c.row->fn == plasm::gsetc) {
      std::string item(l);  // with its continuation lines
      for (auto k = static_cast<std::size_t>(c.line); k < ls.size() && !keyword_line(ls[k]) && !ls[k].starts_with("*"); ++k)
        item.append(",").append(ls[k]);
      if (bad_kana(item)) s.sjis = std::min(s.sjis, c.begin);
    }
    if ((c.row->fn == plasm::esc || c.row->fn == plasm::defmacro) && c.end < next.read) {
      // The item that the raw sequence begins reaches past it.
      auto it = std::lower_bound(next.items.begin(), next.items.end(), c.begin,
                                 [](const Item& i, std::size_t at) { return i.begin < at; });
      if (it != next.items.end() && it->begin == c.begin && it->end > c.end) s.glue = std::min(s.glue, c.begin);
    }
  }
  return s;
}

}  // namespace

Result check(std::string_view bytes, const Options& o) {
  Judge j;
  auto stopped = [&j](const Stops& s) {
    if (s.glue != npos && s.glue == s.first()) {
      j.r.verdict = Verdict::open;
      j.r.notes.push_back("escape-glue");
    } else {
      j.note(s.sjis == s.first() ? "sjis-text" : "set-by-number");
    }
    return j.r;
  };

  Listing t1, t2;
  Assembly a1, a2;
  if (auto e = decode(bytes, o, t1)) return j.fault(*e);
  if (auto e = assemble(t1.text, o, a1)) return j.fault("first assembly: " + *e);
  if (a1.full) return {Verdict::skipped, {"first assembly too large"}};
  std::string listing1 = t1.text;  // the listing the first assembly is made from
  std::size_t by_number = npos;     // where plasm first holds the PDI set under another number
  if (t1.text.find("\nGSET,(0x2457)") != npos) {
    for (const Command& c : a1.cmds)
      if (std::ranges::any_of(c.cx.gset, [](int g) { return g > 0xFF && g != naplps::set_kanji; })) {
        by_number = c.begin;
        break;
      }
  } else if (std::string by_final = one_byte_sets(t1.text); by_final != t1.text) {
    // set-by-number: assembled from the identifiers that plasm designates, the stream may
    // take other shifts and designations, but must say the same up to where the comparison
    // would end anyway.
    Assembly again;
    if (auto e = assemble(by_final, o, again)) return j.fault("first assembly, sets by final: " + *e);
    Options q = o;
    q.vflag = false;
    Listing l1, l2;
    if (auto e = decode(a1.bytes, q, l1)) return j.fault(*e);
    if (auto e = decode(again.bytes, q, l2)) return j.fault(*e);
    const Stops s1 = stops(t1.text, a1, l1), s2 = stops(by_final, again, l2);
    const bool cut = s1.first() != npos || s2.first() != npos;
    auto c1 = content(l1, 0, s1.first()), c2 = content(l2, 0, s2.first());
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
      Stops both;
      both.sjis = std::min(s1.sjis, s2.sjis);
      both.glue = s1.glue != npos || s2.glue != npos ? 0 : npos;
      return stopped(both);
    }
    if (a1.bytes != again.bytes) j.note("set-by-number");
    a1 = std::move(again);
    listing1 = std::move(by_final);
  }
  if (auto e = decode(a1.bytes, o, t2)) return j.fault(*e);
  if (auto e = assemble(t2.text, o, a2)) return j.fault("second assembly: " + *e);
  if (a2.full) return {Verdict::skipped, {"second assembly too large"}};
  if (a1.bytes == a2.bytes) return j.r;

  const std::string_view b1 = a1.bytes, b2 = a2.bytes;
  // From the unit that reaches either of these on, nothing more is compared.
  Stops st = stops(listing1, a1, t2);
  st.by_number = by_number;
  const std::size_t stop = st.first();

  const Units us = units(t2);
  if (us.commands != a2.cmds.size())
    return j.fault("plasm dispatched " + std::to_string(a2.cmds.size()) + " commands for " +
                   std::to_string(us.commands) + " keyword lines");
  // The second assembly cut the same way: the unit whose item begins among a command's bytes
  // is that command's (the bytes a command ends with may be shifts of the next unit).
  Listing t3;
  if (auto e = decode(b2, o, t3)) return j.fault(*e);
  const Units vs = units(t3);

  bool lengths_differ = false;  // inside reset-lengths
  for (const Unit& u : us.list) {
    const Command& c0 = a2.cmds[u.first];
    const Command& c1 = a2.cmds[u.first + u.count - 1];
    for (std::size_t k = u.first; k < u.first + u.count; ++k)
      if (a2.cmds[k].line < u.line || a2.cmds[k].line >= u.line + u.nlines)
        return j.fault("command of line " + std::to_string(a2.cmds[k].line) + " outside its item");
    const std::string_view text = u.text;
    const int op = opcode_of(text);
    if (op == -1 ? text.starts_with("NSR") : op == 0x21 && text.starts_with("DOMAIN,")) lengths_differ = false;

    auto v = std::lower_bound(vs.list.begin(), vs.list.end(), c0.begin,
                              [](const Unit& w, std::size_t at) { return w.item < at; });
    const bool found = v != vs.list.end() && v->item < std::max(c1.end, c0.begin + 1);
    const std::string_view p1 = b1.substr(u.begin, u.item - u.begin), i1 = b1.substr(u.item, u.end - u.item);
    const std::string_view p2 = found ? b2.substr(v->begin, v->item - v->begin) : std::string_view();
    const std::string_view i2 = found ? b2.substr(v->item, v->end - v->item) : std::string_view();
    if (!found || p1 != p2 || i1 != i2) {
      if (lengths_differ) {
        j.note("reset-lengths");
      } else if (u.end >= stop) {
        return stopped(st);
      } else if (!found) {
        return j.fault("line " + std::to_string(u.line) + " " + joined(text) + ": " + hex(i1) +
                       " comes back as no item of its own");
      } else {
        if (p1 != p2)
          return j.fault("shifts before line " + std::to_string(u.line) + ": " + hex(p1) + " / " + hex(p2));
        if (i1 != i2) {
          std::string want(i1);
          if (op == 0x20 && i1.size() > 3) {
            want.resize(3);
            j.note("reset-pairs");
          } else if (const Canonical c = canonical(i1, u.cx); c.bytes != i1) {
            want = c.bytes;
            if (c.padded) j.note("short-operand");
            if (c.masked) j.note("unread-bits");
          }
          if (i2 != want) {
            const std::string e = expected(text, u.cx, o);
            const bool fraction = op != -1 && i2.size() == want.size() && e != joined(text) && joined(v->text) == e;
            if (!fraction)
              return j.fault("line " + std::to_string(u.line) + " " + joined(text) + ": " + hex(i1) + " / " +
                             hex(i2) + " decoded " + joined(v->text));
            j.note("fraction");
          }
        }
      }
    }
    // RESET's domain reset bit restores the lengths in plasm only.
    if (op == 0x20 && u.end - u.item >= 2 && (code7(b1[u.item + 1]) & 1) != 0 && (u.cx.mvl != 2 || u.cx.svl != 0))
      lengths_differ = true;
  }

  // The trailing shifts, and what the disassembler did not read (after a 0x1A).
  const std::string_view x = b1.substr(us.tail), y = b2.substr(vs.tail);
  if (x != y) {
    if (lengths_differ) {
      j.note("reset-lengths");
    } else if (b1.size() > stop) {
      return stopped(st);
    } else {
      return j.fault("end: " + hex(x) + " / " + hex(y));
    }
  }
  return j.r;
}

std::string describe(const Result& r) {
  static constexpr const char* names[] = {"same", "explained", "open", "skipped", "fault"};
  std::string s = names[static_cast<int>(r.verdict)];
  for (const auto& n : r.notes) s += " [" + n + "]";
  return s;
}

}  // namespace roundtrip
