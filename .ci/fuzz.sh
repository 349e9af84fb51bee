#!/usr/bin/env bash
# Fuzzing: builds the preset "fuzz" (clang, libFuzzer, ASan and UBSan) and runs each target.
# Any crash, leak, sanitizer report, timeout or out-of-memory fails the run.
#   .ci/fuzz.sh [SECONDS]       one target after another, SECONDS each (60 by default): CI's run
#   .ci/fuzz.sh SECONDS JOBS    every target at once, each in fork mode with JOBS processes;
#                               then each corpus is minimised, and the figures are printed
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
jobs=${2:-}
build=build/fuzz
work=$build/corpus      # what the fuzzers learn, kept from one run to the next
artifacts=$build/artifacts
corpus=${NAPLPS_CORPUS:-../shared/corpus}  # read only: never written, never merged into
archives=${NAPLPS_ARCHIVES:-../shared/archives}  # read only, as the corpus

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
targets=()
for t in plasm unplasm roundtrip plrender; do
  [[ -x $build/fuzz/${t}_fuzz ]] && targets+=("$t")
done

# The corpus directories of a target, the one it writes first.
dirs_of() {
  local t=$1
  # The renderer reads byte streams, as the disassembler does: its seeds serve, beside the
  # renderer's own.
  local s=$t
  [[ $t == plrender ]] && s=unplasm
  dirs=("$work/$t" "$build/fuzz/seeds/$s" "fuzz/seeds/$s")
  [[ $t == plrender ]] && dirs+=("fuzz/seeds/plrender")
  # The shared pages are byte streams; for the assembler they are hostile sources.
  [[ -d $corpus ]] && dirs+=("$corpus")
  [[ -d $archives ]] && dirs+=("$archives")
  return 0
}
# The options every run shares; the dictionary, generated from the code tables, when built.
opts_of() {
  local t=$1
  opts=(-timeout=10 -rss_limit_mb=2048 -max_len=8192 -artifact_prefix="$artifacts/$t-")
  [[ -f $build/fuzz/$t.dict ]] && opts+=(-dict="$build/fuzz/$t.dict")
  return 0
}

if [[ -z $jobs ]]; then
  failed=0
  for target in "${targets[@]}"; do
    mkdir -p "$work/$target"
    dirs_of "$target"
    opts_of "$target"
    log=$build/$target.log
    echo "== fuzz $target for ${seconds}s"
    set +e
    "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 "${opts[@]}" "${dirs[@]}" >"$log" 2>&1
    rc=$?
    set -e
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    echo "   executions: ${runs:-?} (${rate:-?} a second), status $rc"
    if ((rc != 0)); then
      failed=1
      echo "fuzz $target: finding, see $log and $artifacts" >&2
      grep -E "ERROR|SUMMARY|round trip:|runtime error" "$log" | head -n 20 >&2 || true
    fi
  done
  exit $failed
fi

# The long run: every target at once in fork mode. A finding does not stop it; each is left
# in the artifacts and counted.
if ! [[ $jobs =~ ^[1-9][0-9]*$ && $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: .ci/fuzz.sh [SECONDS [JOBS]]" >&2
  exit 2
fi
long=$build/long
mkdir -p "$long"
declare -A pids
touch "$long/started"  # findings are the artifacts newer than this
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  dirs_of "$target"
  opts_of "$target"
  echo "== fuzz $target for ${seconds}s with $jobs jobs"
  "$build/fuzz/${target}_fuzz" -fork="$jobs" -max_total_time="$seconds" -ignore_crashes=1 -ignore_timeouts=1 \
    -ignore_ooms=1 "${opts[@]}" "${dirs[@]}" >"$long/$target.log" 2>&1 &
  pids[$target]=$!
done
for target in "${targets[@]}"; do wait "${pids[$target]}" || true; done

failed=0
printf '%-10s %12s %10s %8s %8s %8s %8s %9s\n' target executions exec/s per-job cov ft corpus findings
for target in "${targets[@]}"; do
  log=$long/$target.log
  # The last status line of the fork-mode parent:
  #   #RUNS: cov: N ft: N corp: N exec/s N oom/timeout/crash: A/B/C time: Ns job: N ...
  last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1 || true)
  runs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
  cov=$(sed -nE 's/.* cov: ([0-9]+) .*/\1/p' <<<"$last")
  ft=$(sed -nE 's/.* ft: ([0-9]+) .*/\1/p' <<<"$last")
  secs=$(sed -nE 's/.* time: ([0-9]+)s.*/\1/p' <<<"$last")
  bad=$(sed -nE 's|.* oom/timeout/crash: ([0-9]+)/([0-9]+)/([0-9]+) .*|\1 \2 \3|p' <<<"$last")
  found=0
  for n in $bad; do found=$((found + n)); done
  # A finding that the counts miss still leaves its input.
  files=$(find "$artifacts" -maxdepth 1 -name "$target-*" -newer "$long/started" | wc -l)
  ((files > found)) && found=$files
  rate=0
  [[ -n $runs && -n $secs && $secs -gt 0 ]] && rate=$((runs / secs))

  # Minimise what was learned into a fresh directory, which then takes the corpus's place.
  merged=$build/merge-$target
  rm -rf "$merged"
  mkdir -p "$merged"
  "$build/fuzz/${target}_fuzz" -merge=1 -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -artifact_prefix="$artifacts/$target-merge-" "$merged" "$work/$target" >"$long/$target-merge.log" 2>&1 || true
  if [[ -n $(ls -A "$merged") || -z $(ls -A "$work/$target") ]]; then
    rm -rf "$work/$target"
    mv "$merged" "$work/$target"
  fi
  kept=$(find "$work/$target" -type f | wc -l)

  printf '%-10s %12s %10s %8s %8s %8s %8s %9s\n' "$target" "${runs:-?}" "$rate" "$((rate / jobs))" \
    "${cov:-?}" "${ft:-?}" "$kept" "$found"
  if ((found != 0)) || [[ -z $last ]]; then
    failed=1
    echo "fuzz $target: finding, see $log and $artifacts" >&2
    grep -E "ERROR|SUMMARY|round trip:|runtime error|CRASH|Test unit written" "$log" | head -n 20 >&2 || true
  fi
done
exit $failed
