#!/usr/bin/env bash
# Line coverage: builds the preset "coverage" (clang's source-based coverage), replays the
# fuzz corpus through each target once (the seeds, ../shared/corpus, and what .ci/fuzz.sh
# learned in build/fuzz/corpus when it is there), runs the tests, and prints line coverage
# per folder: reached by the fuzz corpus alone, and with the tests as well.
#   .ci/coverage.sh
# The lines that the fuzz corpus does not reach are listed in build/coverage/unreached.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/coverage
corpus=${NAPLPS_CORPUS:-../shared/corpus}  # read only
archives=${NAPLPS_ARCHIVES:-../shared/archives}  # read only, as the corpus
folders=(naplps cli plasm unplasm plrender)

# clang 14 with its fuzzer runtime, and llvm 14's profile tools: installed where missing.
need=()
command -v clang++-14 >/dev/null || need+=(clang-14)
[[ -n $(find /usr/lib/llvm-14 -name 'libclang_rt.fuzzer_no_main-x86_64.a' 2>/dev/null) ]] || need+=(libclang-rt-14-dev)
command -v llvm-profdata-14 >/dev/null && command -v llvm-cov-14 >/dev/null || need+=(llvm-14)
if ((${#need[@]})); then
  echo "installing: ${need[*]}"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi

echo "== build: preset coverage"
cmake --preset coverage >/dev/null
cmake --build --preset coverage

profiles=$build/profiles
rm -rf "$profiles"
mkdir -p "$profiles/fuzz" "$profiles/tests"

echo "== replay the fuzz corpus"
for t in plasm unplasm roundtrip plrender; do
  [[ -x $build/fuzz/${t}_fuzz ]] || continue
  # The renderer's seeds are the disassembler's and its own, as in .ci/fuzz.sh.
  s=$t
  [[ $t == plrender ]] && s=unplasm
  dirs=("$build/fuzz/seeds/$s" "fuzz/seeds/$s")
  [[ $t == plrender ]] && dirs+=("fuzz/seeds/plrender")
  [[ -d $corpus ]] && dirs+=("$corpus")
  [[ -d $archives ]] && dirs+=("$archives")
  [[ -d build/fuzz/corpus/$t ]] && dirs+=("build/fuzz/corpus/$t")
  # -runs=0: each input once, no fuzzing; the same length bound as the fuzzing runs.
  LLVM_PROFILE_FILE="$profiles/fuzz/$t-%p-%m.profraw" "$build/fuzz/${t}_fuzz" -runs=0 -max_len=8192 \
    "${dirs[@]}" >"$build/replay-$t.log" 2>&1 || {
    echo "coverage: replaying the corpus of $t failed, see $build/replay-$t.log" >&2
    exit 1
  }
  grep -E "^#[0-9]+.*DONE" "$build/replay-$t.log" | sed "s/^/   $t: /" || true
done

echo "== tests"
LLVM_PROFILE_FILE="$(pwd)/$profiles/tests/%p-%m.profraw" ctest --preset coverage >"$build/tests.log" 2>&1 || {
  tail -n 30 "$build/tests.log" >&2
  exit 1
}
tail -n 3 "$build/tests.log"

llvm-profdata-14 merge -sparse "$profiles"/fuzz/*.profraw -o "$build/fuzz.profdata"
llvm-profdata-14 merge -sparse "$profiles"/fuzz/*.profraw "$profiles"/tests/*.profraw -o "$build/all.profdata"

# Every binary that holds instrumented code of the folders.
objects=()
while IFS= read -r f; do objects+=(-object "$f"); done < <(find "$build" -type f -perm -u+x \
  \( -name '*_fuzz' -o -name '*_test' -o -name plasm -o -name unplasm -o -name plrender \) | sort)
ignore='(_test\.cc|test_util\.h|test_main\.cc|test_fonts\.h|pngdiff\.cc|unplasm/cli\.h|unplasm/memout\.h|/tests/|/fuzz/|/usr/)'

# Lines and lines missed per folder, from llvm-cov's per-file report.
table() {
  llvm-cov-14 report -instr-profile="$1" "${objects[@]}" -ignore-filename-regex="$ignore" 2>/dev/null |
    awk -v root="$(pwd)/" -v list="${folders[*]}" '
      BEGIN { n = split(list, f, " ") }
      $1 ~ /\.(cc|h)$/ {
        p = $1; sub(root, "", p); split(p, part, "/")
        lines[part[1]] += $8; missed[part[1]] += $9
      }
      END {
        for (i = 1; i <= n; i++) {
          d = f[i]
          if (!(d in lines)) continue
          tl += lines[d]; tm += missed[d]
          printf "  %-10s %6d lines %6d missed %6.1f%%\n", d "/", lines[d], missed[d], 100 * (lines[d] - missed[d]) / lines[d]
        }
        if (tl) printf "  %-10s %6d lines %6d missed %6.1f%%\n", "total", tl, tm, 100 * (tl - tm) / tl
      }'
}

echo "== line coverage, fuzz corpus alone"
table "$build/fuzz.profdata"
echo "== line coverage, fuzz corpus and tests"
table "$build/all.profdata"

# What no fuzz input reaches, file by file: a place for a seed, or a reason why not.
llvm-cov-14 show -instr-profile="$build/fuzz.profdata" "${objects[@]}" -ignore-filename-regex="$ignore" \
  -show-line-counts -use-color=false 2>/dev/null |
  awk '/^\/.*:$/ { file = $0; next } /^ *[0-9]+\| *0\|/ { print file " " $0 }' >"$build/unreached.txt"
echo "   lines no fuzz input reaches: $(wc -l <"$build/unreached.txt") (in $build/unreached.txt)"
