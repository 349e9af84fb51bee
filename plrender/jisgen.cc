// Writes the JIS X 0208 to Unicode table as a C++ header, through iconv's EUC-JP, at build
// time: the programs then never load a conversion module while they run.
//   jisgen OUTPUT
#include <iconv.h>

#include <array>
#include <cstdio>

// Converts each of the 94 by 94 two-byte codes on its own into a zeroed table, then prints the
// table; without a converter the header is still written, all zeros.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: jisgen OUTPUT\n", stderr);
    return 2;
  }
  std::array<unsigned long, 94 * 94> jis{};
  iconv_t cd = iconv_open("UTF-32LE", "EUC-JP");
  const bool converts = cd != iconv_t(-1);
  if (!converts) std::fputs("jisgen: iconv cannot convert EUC-JP; the table is empty\n", stderr);
  for (int row = 0; converts && row < 94; ++row) {
    for (int cell = 0; cell < 94; ++cell) {
      // EUC-JP sets the high bit of both bytes, so 0x21 becomes 0xA1: row 15, cell 0 is B0 A1,
      // index 1410.
      char in[2] = {static_cast<char>(0xA1 + row), static_cast<char>(0xA1 + cell)};
      unsigned char out[8] = {};
      char* ip = in;
      char* op = reinterpret_cast<char*>(out);
      size_t il = sizeof in, ol = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      // Exactly one code point must come out, 4 of the 8 bytes; an unassigned code or a longer
      // result leaves the entry 0.
      if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || il != 0 || ol != sizeof out - 4) continue;
      jis[static_cast<size_t>(row * 94 + cell)] =
          out[0] | static_cast<unsigned long>(out[1]) << 8 | static_cast<unsigned long>(out[2]) << 16 |
          static_cast<unsigned long>(out[3]) << 24;
    }
  }
  if (converts) iconv_close(cd);
  std::FILE* f = std::fopen(argv[1], "w");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fputs("// Made by jisgen from iconv's EUC-JP: JIS X 0208 (row-0x21)*94+(cell-0x21) to Unicode, 0 none.\n"
             "#pragma once\n#include <array>\nnamespace plrender {\n"
             "inline constexpr std::array<char32_t, 94 * 94> jis0208{{\n",
             f);
  // The 8836 entries end in a line of four, whose trailing comma an initializer allows.
  for (size_t i = 0; i < jis.size(); ++i)
    std::fprintf(f, "0x%04lx,%s", jis[i], i % 12 == 11 ? "\n" : "");
  std::fputs("}};\n}  // namespace plrender\n", f);
  // Closing flushes buffered output, so a late write error can still fail the build.
  return std::fclose(f) == 0 ? 0 : 1;
}
