// Helpers for the tests that run the built unplasm.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/proc.h"

namespace unplasm::cli {

/// The four header lines of one input.
inline std::string header(const std::string& name = "<stdin>", int s = 256, int c = 8, int a = 16) {
  return "* Reverse NAPLPS Assember Ver 1.20\n* NAPLPS code file \"" + name + "\"\n* Scale " +
         std::to_string(s) + ", Color value " + std::to_string(c) + ", Color Addr " + std::to_string(a) +
         "\n* .scale " + std::to_string(s) + "," + std::to_string(s) + "," + std::to_string(c) + "\n";
}

/// The usage text with the factors in force.
inline std::string usage(int s = 256, int c = 8, int a = 16) {
  return "Reverse NAPLPS Assembler V1.20 by Morvek\n"
         "Usage : unplasm [option] files\n"
         "[option]\n"
         "  -o<file>  Output file\n"
         "  -b        0x1a is not EOF\n"
         "  -v        Varbos locking shift\n"
         "  -         Input stdin\n"
         "  -fs#      Scale factor def.[" + std::to_string(s) + "]\n"
         "  -fc#      Color value factor def.[" + std::to_string(c) + "]\n"
         "  -fa#      Color Addr. factor def.[" + std::to_string(a) + "]\n";
}

/// Runs unplasm with args, feeding stdin.
inline proc::Result unplasm(const std::vector<std::string>& args, const std::optional<std::string>& in = std::string(),
                            const std::string& cwd = "") {
  return proc::run(UNPLASM_EXE, args, in, cwd);
}

/// Decodes hex bytes read from standard input, after the options opts, and expects the
/// default header followed by listing, no message and status 0.
inline void expect_listing(const std::vector<std::string>& opts, std::string_view hexbytes,
                           const std::string& listing) {
  std::vector<std::string> args = opts;
  args.push_back("-");
  const proc::Result r = unplasm(args, proc::unhex(hexbytes));
  EXPECT_EQ(header() + listing, r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
}

/// hexbytes with bit 7 set on every byte: PDI in GR instead of GL.
inline std::string to_gr(std::string_view hexbytes) {
  std::string b = proc::unhex(hexbytes);
  for (char& c : b) c = static_cast<char>(static_cast<unsigned char>(c) | 0x80);
  return proc::hex(b);
}

}  // namespace unplasm::cli
