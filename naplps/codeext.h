// Code-extension state (ISO 2022 designations and shifts) and its byte constants.
#pragma once

#include <array>

#include "naplps/codes.h"

namespace naplps {

constexpr int esc_code = 0x1B;
constexpr int si_code = 0x0F;
constexpr int so_code = 0x0E;
constexpr int ss2_code = 0x19;
constexpr int ss3_code = 0x1D;
constexpr int aps_code = 0x1C;
constexpr int nsr_code = 0x1F;
constexpr int sdc_code = 0x1A;
constexpr int ls2_final = 0x6E;   // final after ESC
constexpr int ls3_final = 0x6F;
constexpr int ls1r_final = 0x7E;
constexpr int ls2r_final = 0x7D;
constexpr int ls3r_final = 0x7C;
constexpr int dollar = 0x24;  // "$" of a two-byte designation

/// Intermediate bytes designating a 94-character (or two-byte) set into G0 to G3.
constexpr std::array<int, 4> _set94{0x28, 0x29, 0x2A, 0x2B};
/// Intermediate bytes designating a 96-character set into G0 to G3.
constexpr std::array<int, 4> _set96{0x2C, 0x2D, 0x2E, 0x2F};

constexpr int c1_offset = 0x40;      // 8-bit C1 byte minus its 7-bit final
constexpr int aps_offset = 0x20;     // APS parameter bytes
constexpr int nsr_offset = 0x40;     // NSR parameter bytes
constexpr int repeat_offset = 0x40;  // REPEAT count
constexpr int c1_repeat = 6;         // C1 index of REPEAT
constexpr int c1_end = 5;            // C1 index of END
constexpr int c1_drcs = 3;           // C1 index of DEFDRCS
constexpr int gr_bit = 0x80;          // bit 7 of a byte sent through GR

/// The 96-character sets; every other set is designated as a 94-character one.
constexpr bool is_set96(int set) {
  return set == set_pdi || set == set_macro || set == set_drcs || set == set_mosaic;
}

/// One program's code-extension state: what a writer and a reader of the stream both keep.
struct CodeExt {
  std::array<int, 4> gset;  // set identifier designated into G0..G3
  int gl;                   // G set invoked into GL (0x20..0x7F)
  int gr;                   // G set invoked into GR (0xA0..0xFF)
  int mvl;                  // bytes of a pair or colour triple, minus one
  int svl;                  // bytes of a colour-map address, minus one
  friend constexpr bool operator==(const CodeExt&, const CodeExt&) = default;
};

constexpr std::array<int, 4> default_gset{set_primary, set_pdi, set_supplement, set_mosaic};

/// The assembler starts with G0 in GR; only NSR puts G1 there.
constexpr CodeExt assembler_start{default_gset, 0, 0, 2, 0};
/// State after NSR, for both programs.
constexpr CodeExt after_nsr{default_gset, 0, 1, 2, 0};
/// The disassembler's state at the start of every input.
constexpr CodeExt disassembler_start = after_nsr;

}  // namespace naplps
