// Names of every NAPLPS control code and PDI opcode, and the graphic sets.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace naplps {

/// Set identifiers: the final byte of a one-byte set, 0x2400 plus the final of a two-byte set.
constexpr int set_primary = 0x42;     // ASCII
constexpr int set_pdi = 0x57;         // picture description instructions
constexpr int set_supplement = 0x7C;  // supplementary characters
constexpr int set_mosaic = 0x7D;
constexpr int set_macro = 0x7A;
constexpr int set_drcs = 0x7B;
constexpr int set_katakana = 0x49;     // JIS X 0201 katakana
constexpr int set_katakana_g = 0x47;   // read like 0x49, never chosen by the assembler
constexpr int set_kanji = 0x2442;      // JIS X 0208
constexpr int set_kanji_old = 0x2440;  // earlier edition of JIS X 0208, read like 0x2442

/// True for the five sets whose bytes are text.
constexpr bool is_text_set(int set) {
  return set == set_primary || set == set_katakana || set == set_katakana_g || set == set_kanji ||
         set == set_kanji_old;
}

/// True for the two-byte kanji sets.
constexpr bool is_kanji_set(int set) { return set == set_kanji || set == set_kanji_old; }

/// The four sets that have a keyword of their own; nullptr for any other set.
constexpr const char* set_name(int set) {
  switch (set) {
    case set_macro: return "MACRO";
    case set_drcs: return "DRCS";
    case set_supplement: return "SUPPLEMENT";
    case set_mosaic: return "MOSAIC";
    default: return nullptr;
  }
}

// ORDER CODE: the index of a row is its code.

/// C0 codes 0x00 to 0x1F. SS2 and SS3 print as comments and are no keywords.
constexpr std::array<std::string_view, 32> c0names{{
    /* 0x00 */ "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
    /* 0x08 */ "APB", "APF", "APD", "APU", "CS", "APR", "SO", "SI",
    /* 0x10 */ "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
    /* 0x18 */ "CAN", "* SS2", "SDC", "ESC", "APS", "* SS3", "APH", "NSR",
}};

/// C1 codes (index = byte - 0x80, or 7-bit final - 0x40) and behind them the PDI
/// opcodes (index = opcode 0x20 to 0x3F): one table of 64 rows.
constexpr std::array<std::string_view, 64> c1names{{
    /* 0x00 */ "DEFMACRO", "DEFPMACRO", "DEFTMACRO", "DEFDRCS",
    /* 0x04 */ "DEFTEXTURE", "END", "REPEAT", "REPTEOL",
    /* 0x08 */ "REVERSEVIDEO", "NORMALVIDEO", "SMALL", "MEDIUM",
    /* 0x0c */ "NORMAL", "WHEIGHT", "BLINKSTART", "WSIZE",
    /* 0x10 */ "PROTECT", "EDC1", "EDC2", "EDC3",
    /* 0x14 */ "EDC4", "WRAPON", "WRAPOFF", "SCROLLON",
    /* 0x18 */ "SCROLLOFF", "UNDERLINESTART", "UNDERLINESTOP", "FLASH",
    /* 0x1c */ "STEADY", "CURSOROFF", "BLINKSTOP", "UNPROTECT",
    // PDI opcodes
    /* 0x20 */ "RESET", "DOMAIN", "TEXT", "TEXTURE",
    /* 0x24 */ "PSETA", "PSETR", "POINTA", "POINTR",
    /* 0x28 */ "LINEA", "LINER", "SLINEA", "SLINER",
    /* 0x2c */ "ARCL", "ARCF", "SARCL", "SARCF",
    /* 0x30 */ "RECTL", "RECTF", "SRECTL", "SRECTF",
    /* 0x34 */ "POLYL", "POLYF", "SPOLYL", "SPOLYF",
    /* 0x38 */ "FIELD", "INCRPOINT", "INCRLINE", "INCRPOLY",
    /* 0x3c */ "SETCOLOR", "WAIT", "SELECTCOLOR", "BLINK",
}};

/// PDI opcode names, indexed by opcode - 0x20.
constexpr std::span<const std::string_view, 32> pdinames{c1names.data() + 32, 32};

/// First and last opcode that also has a keyword with "A" appended (absolute points).
constexpr int pdi_first_absolute = 0x2C;
constexpr int pdi_last_absolute = 0x37;

}  // namespace naplps
