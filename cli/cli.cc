// Options, their numbers and the scale factors.
#include "cli/cli.h"

#include "naplps/operand.h"

namespace cli {

const char version[] = NAPLPS_VERSION;

const char* option_value(int argc, char** argv, int& i) {
  const char* a = argv[i];
  if (a[2] != '\0') return a + 2;
  return i + 1 < argc ? argv[++i] : nullptr;
}

void unknown_option(std::FILE* efp, const char* arg) {
  // "-f" alone reports the NUL that ends it.
  if (upper(arg[1]) == 'F')
    std::fprintf(efp, "unknown option 'f%c'\n", arg[2]);
  else
    std::fprintf(efp, "unknown option '%c'\n", arg[1]);
}

int decimal_value(std::string_view s) {
  const bool neg = take_sign(s);
  return digits_value(s, 10, neg);
}

bool numchk(std::FILE* efp, int v, const char* label) {
  // Above 8192 one source unit would be less than one fixed-point step.
  if (naplps::power_of_two_factor(v) && v <= naplps::max_factor) return true;
  std::fprintf(efp, "%s number error [%d]\n", label, v);
  return false;
}

int factor_option(const char* arg, int& scale, int& cscale, int& ascale, std::FILE* efp) {
  struct Factor {
    int* value;
    const char* label;
  };
  Factor f{};
  switch (upper(arg[2])) {
    case 'S': f = {&scale, "-fs option"}; break;
    case 'C': f = {&cscale, "-fc option"}; break;
    case 'A': f = {&ascale, "-fa option"}; break;
    default: return badopt;
  }
  *f.value = decimal_value(arg + 3);
  return numchk(efp, *f.value, f.label) ? ok : bad;
}

}  // namespace cli
