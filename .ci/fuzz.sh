#!/usr/bin/env bash
# Fuzzing: builds the preset "fuzz" (clang, libFuzzer, ASan and UBSan) and runs each target for
# a bounded time. Any crash, leak, sanitizer report, timeout or out-of-memory fails the run.
#   .ci/fuzz.sh [SECONDS]      seconds per target, 60 by default
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=build/fuzz
work=$build/corpus      # what the fuzzers learn, kept from one run to the next
artifacts=$build/artifacts

# clang's fuzzer runtime: install it where it is missing rather than skip.
probe() {
  local cxx=$1 dir
  dir=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$dir/t.cc"
  "$cxx" -fsanitize=fuzzer,address,undefined "$dir/t.cc" -o "$dir/t" >/dev/null 2>&1
  local rc=$?
  rm -rf "$dir"
  return $rc
}
# The first clang whose fuzzer runtime links, or nothing.
find_clang() {
  for c in clang++ clang++-14; do
    if command -v "$c" >/dev/null && probe "$c"; then
      echo "$c"
      return
    fi
  done
}
cxx=$(find_clang)
if [[ -z $cxx ]]; then
  echo "installing clang-14 libclang-rt-14-dev"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang-14 libclang-rt-14-dev
  cxx=$(find_clang)
fi
if [[ -z $cxx ]]; then
  echo "fuzz: no clang with a working libFuzzer runtime" >&2
  exit 1
fi

echo "== build: preset fuzz with $cxx"
cmake --preset fuzz -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build --preset fuzz

mkdir -p "$artifacts"
corpus=../shared/corpus
failed=0
for target in plasm unplasm roundtrip plrender; do
  [[ -x $build/fuzz/${target}_fuzz ]] || continue
  mkdir -p "$work/$target"
  # The renderer reads byte streams, as the disassembler does: its seeds serve.
  seeds=$target
  [[ $target == plrender ]] && seeds=unplasm
  dirs=("$work/$target" "$build/fuzz/seeds/$seeds" "fuzz/seeds/$seeds")
  # The shared pages are byte streams; for the assembler they are hostile sources.
  [[ -d $corpus ]] && dirs+=("$corpus")
  log=$build/$target.log
  echo "== fuzz $target for ${seconds}s"
  set +e
  "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "${dirs[@]}" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "   executions: ${runs:-?}, status $rc"
  if ((rc != 0)); then
    failed=1
    echo "fuzz $target: finding, see $log and $artifacts" >&2
    grep -E "ERROR|SUMMARY|round trip:|runtime error" "$log" | head -n 20 >&2 || true
  fi
done
exit $failed
