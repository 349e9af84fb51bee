// The dispatcher and the keyword table.
#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include "naplps/codeext.h"
#include "plasm/plasm.h"

namespace plasm {
namespace {

constexpr bool before(std::string_view a, std::string_view b) { return _strcmpi(a, b) < 0; }

// ORDER KEY: rows in ascending byte order of their keywords, for the binary search.
//   keyword            handler   code
constexpr auto cmdtbl = std::to_array<Cmd>({
    {"ACK", c0set, 0x06},
    {"APB", c0set, 0x08},
    {"APD", c0set, 0x0A},
    {"APF", c0set, 0x09},
    {"APH", c0set, 0x1E},
    {"APR", c0set, 0x0D},
    {"APS", aps, 0x1C},
    {"APU", c0set, 0x0B},
    {"ARCF", pdi, 0x2D},
    {"ARCFA", polya, 0x2D},
    {"ARCL", pdi, 0x2C},
    {"ARCLA", polya, 0x2C},
    {"BEL", c0set, 0x07},
    {"BLINK", blink, 0x3F},
    {"BLINKSTART", c1set, 0x4E},
    {"BLINKSTOP", c1set, 0x5E},
    {"CAN", c0set, 0x18},
    {"CS", c0set, 0x0C},
    {"CURSOROFF", c1set, 0x5D},
    {"DC1", c0set, 0x11},
    {"DC2", c0set, 0x12},
    {"DC3", c0set, 0x13},
    {"DC4", c0set, 0x14},
    {"DEFDRCS", defmacro, 0x43},
    {"DEFMACRO", defmacro, 0x40},
    {"DEFPMACRO", defmacro, 0x41},
    {"DEFTEXTURE", defmacro, 0x44},
    {"DEFTMACRO", defmacro, 0x42},
    {"DLE", c0set, 0x10},
    {"DOMAIN", domain, 0x21},
    {"DRCS", gsetn, 0x7B},
    {"EDC1", c1set, 0x51},
    {"EDC2", c1set, 0x52},
    {"EDC3", c1set, 0x53},
    {"EDC4", c1set, 0x54},
    {"END", c1set, 0x45},
    {"ENQ", c0set, 0x05},
    {"EOT", c0set, 0x04},
    {"ESC", esc, 0x1B},
    {"ETB", c0set, 0x17},
    {"ETX", c0set, 0x03},
    {"FIELD", field, 0x38},
    {"FLASH", c1set, 0x5B},
    {"GSET", gsetc, 0x00},
    {"INCRLINE", incr, 0x3A},
    {"INCRPOINT", incr, 0x39},
    {"INCRPOLY", incr, 0x3B},
    {"LINEA", pdi, 0x28},
    {"LINER", pdi, 0x29},
    {"MACRO", gsetn, 0x7A},
    {"MEDIUM", c1set, 0x4B},
    {"MOSAIC", gsetn, 0x7D},
    {"NAK", c0set, 0x15},
    {"NORMAL", c1set, 0x4C},
    {"NORMALVIDEO", c1set, 0x49},
    {"NSR", nsr, 0x1F},
    {"NUL", c0set, 0x00},
    {"POINTA", pdi, 0x26},
    {"POINTR", pdi, 0x27},
    {"POLYF", pdi, 0x35},
    {"POLYFA", polya, 0x35},
    {"POLYL", pdi, 0x34},
    {"POLYLA", polya, 0x34},
    {"PROTECT", c1set, 0x50},
    {"PSETA", pdi, 0x24},
    {"PSETR", pdi, 0x25},
    {"RECTF", pdi, 0x31},
    {"RECTFA", recta, 0x31},
    {"RECTL", pdi, 0x30},
    {"RECTLA", recta, 0x30},
    {"REPEAT", repeat, 0x46},
    {"REPTEOL", c1set, 0x47},
    {"RESET", reset, 0x20},
    {"REVERSEVIDEO", c1set, 0x48},
    {"SARCF", pdi, 0x2F},
    {"SARCFA", sarca, 0x2F},
    {"SARCL", pdi, 0x2E},
    {"SARCLA", sarca, 0x2E},
    {"SCROLLOFF", c1set, 0x58},
    {"SCROLLON", c1set, 0x57},
    {"SDC", c0set, 0x1A},
    {"SELECTCOLOR", selcol, 0x3E},
    {"SETCOLOR", setcol, 0x3C},
    {"SI", si, 0x0F},
    {"SLINEA", pdi, 0x2A},
    {"SLINER", pdi, 0x2B},
    {"SMALL", c1set, 0x4A},
    {"SO", so, 0x0E},
    {"SOH", c0set, 0x01},
    {"SPOLYF", pdi, 0x37},
    {"SPOLYFA", spolya, 0x37},
    {"SPOLYL", pdi, 0x36},
    {"SPOLYLA", spolya, 0x36},
    {"SRECTF", pdi, 0x33},
    {"SRECTFA", srecta, 0x33},
    {"SRECTL", pdi, 0x32},
    {"SRECTLA", srecta, 0x32},
    {"STEADY", c1set, 0x5C},
    {"STX", c0set, 0x02},
    {"SUPPLEMENT", gsetn, 0x7C},
    {"SYN", c0set, 0x16},
    {"TEXT", text, 0x22},
    {"TEXTURE", txtur, 0x23},
    {"TYPE", type, 0x00},
    {"UNDERLINESTART", c1set, 0x59},
    {"UNDERLINESTOP", c1set, 0x5A},
    {"UNPROTECT", c1set, 0x5F},
    {"WAIT", wait, 0x3D},
    {"WHEIGHT", c1set, 0x4D},
    {"WRAPOFF", c1set, 0x56},
    {"WRAPON", c1set, 0x55},
    {"WSIZE", c1set, 0x4F},
});
static_assert(cmdtbl.size() == 112, "cmdtbl: one row per keyword");
static_assert(std::ranges::adjacent_find(cmdtbl, std::not_fn(before), &Cmd::key) == cmdtbl.end(),
              "cmdtbl: keywords out of order or repeated");
static_assert(std::ranges::count(cmdtbl, std::int8_t{naplps::si_code}, &Cmd::code) == 1,
              "cmdtbl: only SI may have the code of SI, which ends an input without another SI");

// The rows are also found by hashing, which costs less than the search: a few characters
// and the length pick a slot, and a key that is not there goes on to the next one.
constexpr std::size_t nslots = 256;  // a power of two, over twice the rows

// Case is folded by clearing bit 5: it is the only difference between a letter's cases, and
// what it does to other bytes only picks a slot.
constexpr std::size_t keyhash(std::string_view k) {
  const std::size_t n = k.size();
  auto at = [&k](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(k[i]) & 0xDFu); };
  const std::uint32_t v = at(0) | at(n > 1 ? 1 : 0) << 8 | at(n > 1 ? n - 2 : 0) << 16 | at(n - 1) << 24;
  return static_cast<std::size_t>(((v ^ static_cast<std::uint32_t>(n)) * 0x9E3779B1u) >> 24) % nslots;
}

constexpr std::size_t longest = std::ranges::max(cmdtbl, {}, [](const Cmd& c) { return c.key.size(); }).key.size();

// Row + 1 of the key in each slot, 0 for none.
constexpr auto slots = [] {
  std::array<std::uint8_t, nslots> t{};
  for (std::size_t r = 0; r < cmdtbl.size(); ++r) {
    std::size_t i = keyhash(cmdtbl[r].key);
    while (t[i] != 0) i = (i + 1) % nslots;
    t[i] = static_cast<std::uint8_t>(r + 1);
  }
  return t;
}();

// The row of a key without a NUL, -1 for none.
constexpr int findrow(std::string_view key) {
  if (key.empty() || key.size() > longest) return -1;
  for (std::size_t i = keyhash(key);; i = (i + 1) % nslots) {
    const int row = slots[i] - 1;
    if (row < 0) return -1;
    const Cmd& c = cmdtbl[static_cast<std::size_t>(row)];
    if (c.key.size() == key.size() && _bcmp(key, c) == 0) return row;
  }
}

constexpr bool every_row_found() {
  for (std::size_t r = 0; r < cmdtbl.size(); ++r) {
    // A fixed array: clang 14 cannot build a std::string in a constant expression.
    const std::string_view key = cmdtbl[r].key;
    std::array<char, longest> lower{};
    for (std::size_t i = 0; i < key.size(); ++i)
      lower[i] = key[i] >= 'A' && key[i] <= 'Z' ? static_cast<char>(key[i] - 'A' + 'a') : key[i];
    if (findrow(key) != static_cast<int>(r) || findrow({lower.data(), key.size()}) != static_cast<int>(r)) return false;
  }
  return findrow("LINEAX") < 0 && findrow("LINE") < 0 && findrow(".") < 0;
}
static_assert(every_row_found(), "slots: a keyword is not found through its hash");

}  // namespace

const Cmd* lookup(std::string_view key) {
  // Compared as _strcmpi does, a NUL ends the key.
  key = key.substr(0, key.find('\0'));
  const int row = findrow(key);
  return row < 0 ? nullptr : &cmdtbl[static_cast<std::size_t>(row)];
}

std::span<const Cmd> commands() { return cmdtbl; }

void conv(Plasm& p) {
  p.line = 1;
  int last = 0;  // code of the last keyword dispatched in this input
  int k = getsym(p);
  while (k != sym_end) {
    if (k == sym_key) {
      if (const Cmd* c = lookup(p.buff)) {
        last = c->code;
        const std::uint64_t begin = p.nout;
        const int line = p.line;
        // The handler leaves the next token in buff and hands back its kind.
        k = c->fn(p, c->code);
        if (p.dispatched != nullptr) p.dispatched->push_back({c, line, begin, p.nout, p.cx});
        continue;
      }
      p.err = bad;
      std::fprintf(p.efp, "%s(%d): Unknown \"%s\"\n", p.file, p.line, p.buff.c_str());
    }
    // Numbers and strings that no handler took are skipped.
    k = getsym(p);
  }
  if (last != naplps::si_code) _si(p);
  _nflush(p);
}

}  // namespace plasm
