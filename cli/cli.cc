// The command line: options, their numbers and the scale factors.
#include "cli/cli.h"

#include <algorithm>
#include <cstring>

#include "naplps/kanji.h"
#include "naplps/operand.h"

namespace cli {

const char version[] = NAPLPS_VERSION;
const char project[] = NAPLPS_PROJECT;

namespace {

// The value of an option that takes one, such as -o: attached (-ofile), else the next
// argument as it stands, even when it begins with "-"; nullptr when there is none.
const char* option_value(int argc, char** argv, int& i) {
  const char* a = argv[i];
  if (a[2] != '\0') return a + 2;
  return i + 1 < argc ? argv[++i] : nullptr;
}

// -fsN, -fcN or -faN into the factor it names: ok, or bad after the number error; badopt
// for any other letter after -f.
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
  // The number must be attached: -fs512.
  *f.value = decimal_value(arg + 3);
  return numchk(efp, *f.value, f.label) ? ok : bad;
}

// "unknown option 'x'" for the letter after the "-"; after -f, the letter that follows too,
// since the two select together. "-f" alone reports the NUL that ends it. A long option is
// named whole.
void unknown_option(std::FILE* efp, const char* arg, bool factors, bool longs) {
  if (longs && arg[1] == '-')
    std::fprintf(efp, "unknown option '%s'\n", arg);
  else if (factors && upper(arg[1]) == 'F')
    std::fprintf(efp, "unknown option 'f%c'\n", arg[2]);
  else
    std::fprintf(efp, "unknown option '%c'\n", arg[1]);
}

}  // namespace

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

std::size_t last_component(std::string_view path) {
  std::size_t base = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto b = static_cast<unsigned char>(path[i]);
    if (naplps::iskanji(b))
      ++i;
    else if (b == '/')
      base = i + 1;
  }
  return base;
}

void said(std::FILE* efp, const char* who, const char* what, const char* name, int errnum, const char* reason) {
  // The converters' words are fixed: no name of theirs in front, and no reason but their own.
  if (who != nullptr) std::fprintf(efp, "%s: ", who);
  std::fprintf(efp, "%s \"%s\"", what, name);
  if (who != nullptr && errnum >= 0) reason = std::strerror(errnum);
  if (*reason != '\0') std::fprintf(efp, ": %s", reason);
  std::fputc('\n', efp);
}

int scan(int argc, char** argv, const Options& o, Command& c) {
  const bool factors = o.scale != nullptr, longs = !o.longs.empty();
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] != '-' || a[1] == '\0') {
      c.inputs.push_back(a);
      continue;
    }
    const int letter = upper(a[1]);
    if (letter == 'O') {
      c.outname = option_value(argc, argv, i);
      continue;
    }
    if (longs && letter == '-') {
      if (auto l = std::ranges::find(o.longs, std::string_view(a), &Long::name); l != o.longs.end()) {
        if (const int st = l->take(); st != go) return st;
        continue;
      }
    } else if (factors && letter == 'F') {
      const int st = factor_option(a, *o.scale, *o.cscale, *o.ascale, o.efp);
      if (st == ok) continue;
      if (st == bad) return bad;
    } else if (auto f = std::ranges::find(o.flags, letter, &Flag::letter); f != o.flags.end()) {
      *f->flag = f->value;
      continue;
    } else if (auto v = std::ranges::find(o.values, letter, &Valued::letter); v != o.values.end()) {
      const int st = v->form == Form::number ? v->take(nullptr, decimal_value(a + 2))
                                             : v->take(option_value(argc, argv, i), 0);
      if (st != go) return st;
      continue;
    } else if (o.help.find(static_cast<char>(letter)) != std::string_view::npos) {
      o.usage();
      return ok;
    }
    // The usage text first, then what was not understood.
    o.usage();
    unknown_option(o.efp, a, factors, longs);
    return badopt;
  }
  if (c.inputs.empty()) {
    o.usage();
    return bad;
  }
  return go;
}

}  // namespace cli
