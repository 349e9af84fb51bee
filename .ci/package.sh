#!/usr/bin/env bash
# Install and package check: installs a build into a temporary prefix and runs the installed
# programs on the examples, then builds the .deb and the .tar.gz and checks that they hold
# exactly the programs, the manual pages, the documentation and the bash completion.
#   .ci/package.sh [build-dir]      (default build/release, configured and built)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build/release}
[[ $build == /* ]] || build=$root/$build

fail() { echo "package.sh: $*" >&2; exit 1; }
[[ -f $build/CMakeCache.txt ]] || fail "$build is not a configured build directory"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || fail "no project version in $build/CMakeCache.txt"

# groff renders the manual pages below; a fresh Debian 12 machine may lack it.
if ! command -v groff >/dev/null && [[ $(id -u) == 0 ]] && command -v apt-get >/dev/null; then
  echo "installing: groff-base"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq groff-base >/dev/null
fi

echo "== build $build"
cmake --build "$build" >/dev/null || fail "cmake --build $build failed"

# The files a complete installation holds, as paths below the prefix. Manual pages may be
# compressed or not; the documentation is README.md, language.md, the copyright file and the
# example sources.
check_list() { # label, file with one path per line
  local label=$1 list=$2 path ok=1
  while read -r path; do
    case $path in
      bin/plasm | bin/unplasm) ;;
      share/man/man1/plasm.1 | share/man/man1/plasm.1.gz) ;;
      share/man/man1/unplasm.1 | share/man/man1/unplasm.1.gz) ;;
      share/doc/plasm/README.md | share/doc/plasm/language.md | share/doc/plasm/copyright) ;;
      share/doc/plasm/examples/*.src) ;;
      share/bash-completion/completions/plasm | share/bash-completion/completions/unplasm) ;;
      *) echo "$label: unexpected file $path" >&2; ok=0 ;;
    esac
  done <"$list"
  for path in bin/plasm bin/unplasm share/man/man1/plasm.1 share/man/man1/unplasm.1 \
              share/doc/plasm/README.md share/doc/plasm/language.md share/doc/plasm/copyright \
              share/bash-completion/completions/plasm share/bash-completion/completions/unplasm; do
    grep -qxE "$path(\.gz)?" "$list" || { echo "$label: missing $path" >&2; ok=0; }
  done
  local n_src n_ex
  n_src=$(find "$root/examples" -maxdepth 1 -name '*.src' 2>/dev/null | wc -l)
  n_ex=$(grep -c '^share/doc/plasm/examples/.*\.src$' "$list" || true)
  [[ $n_src == "$n_ex" ]] || { echo "$label: $n_ex example sources, the tree has $n_src" >&2; ok=0; }
  ((ok)) || fail "$label: wrong file list"
  echo "$label: $(wc -l <"$list") files, as expected"
}

# Runs an installed plasm and unplasm: every example assembles, disassembles, and the text
# assembles back to the same bytes (-b, since a page may hold SDC, 0x1A). Run from an empty
# directory, away from the source tree.
run_programs() { # label, bin directory
  local label=$1 bin=$2 src name n=0
  local work=$tmp/run-$label
  mkdir -p "$work"
  "$bin/plasm" -h 2>"$work/usage" || fail "$label: plasm -h failed"
  grep -q "^NAPLPS converter V$version " "$work/usage" || fail "$label: plasm is not version $version"
  shopt -s nullglob
  local sources=("$root"/examples/*.src)
  shopt -u nullglob
  if ((${#sources[@]} == 0)); then
    printf 'NSR\nCS\nSETCOLOR (7,7,0)\nLINEA (0,0) (128,128)\nTYPE "plasm\n' >"$tmp/inline.src"
    sources=("$tmp/inline.src")
  fi
  for src in "${sources[@]}"; do
    name=$(basename "$src" .src)
    cp "$src" "$work/$name.src"
    (cd "$work" && "$bin/plasm" "$name.src" 2>/dev/null) || fail "$label: plasm $name.src failed"
    [[ -s $work/$name.NPB ]] || fail "$label: plasm wrote no $name.NPB"
    (cd "$work" && "$bin/unplasm" -b -o "$name.txt" "$name.NPB") || fail "$label: unplasm $name.NPB failed"
    grep -qx "\* NAPLPS code file \"$name.NPB\"" "$work/$name.txt" || fail "$label: no header in $name.txt"
    (cd "$work" && "$bin/plasm" -s "$name.txt" 2>/dev/null | cmp -s - "$name.NPB") ||
      fail "$label: $name does not assemble back to the same bytes"
    n=$((n + 1))
  done
  echo "$label: plasm and unplasm round-trip $n example(s)"
}

echo "== cmake --install"
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort) >"$tmp/install.list"
check_list install "$tmp/install.list"
run_programs install "$prefix/bin"

# Every relative link of the installed README names a file or folder that was installed.
doc=$prefix/share/doc/plasm
links=$(grep -oE '\]\([^)#:]+\)' "$doc/README.md" | sed 's/^](//; s/)$//' || true)
for link in $links; do
  [[ -e $doc/$link ]] || fail "install: README links to $link, which is not installed"
done
echo "install: README's $(wc -w <<<"$links") links point at installed files"

# The installed manual pages render without a single groff warning.
if command -v groff >/dev/null; then
  for page in "$prefix"/share/man/man1/*; do
    case $page in *.gz) text=$(gzip -dc "$page") ;; *) text=$(cat "$page") ;; esac
    warnings=$(groff -man -ww -z -Tutf8 <<<"$text" 2>&1) || fail "groff failed on $page"
    [[ -z $warnings ]] || fail "groff warns on $(basename "$page"): $warnings"
  done
  echo "install: manual pages render without warnings"
else
  echo "install: groff not found, manual pages not rendered"
fi

echo "== cpack -G DEB, cpack -G TGZ"
out=$build/packages
rm -rf "$out"
(cd "$build" && cpack -G DEB -B "$out" >/dev/null && cpack -G TGZ -B "$out" >/dev/null) ||
  fail "cpack failed"
deb=$(ls "$out"/plasm_"$version"_*.deb)
tgz=$(ls "$out"/plasm-"$version"-*.tar.gz)
echo "built $(basename "$deb") and $(basename "$tgz")"

# dpkg-deb -c lists ./usr/...; directories end with "/".
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sed 's|^\./usr/||' | sort >"$tmp/deb.list"
check_list deb "$tmp/deb.list"
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == plasm ]] || fail "deb: package name $(field Package)"
[[ $(field Version) == "$version" ]] || fail "deb: version $(field Version), project $version"
[[ -n $(field Maintainer) ]] || fail "deb: no maintainer"
field Description | grep -q NAPLPS || fail "deb: description does not say what it is"
depends=$(field Depends)
for lib in libc6 libstdc++6; do
  [[ $depends == *"$lib"* ]] || fail "deb: Depends '$depends' lacks $lib"
done
echo "deb: plasm $version, Depends: $depends"
dpkg-deb -x "$deb" "$tmp/deb-root"
run_programs deb "$tmp/deb-root/usr/bin"

top=$(basename "$tgz" .tar.gz)
tar -tzf "$tgz" | grep -v '/$' | sed "s|^$top/||" | sort >"$tmp/tgz.list"
check_list tgz "$tmp/tgz.list"
mkdir -p "$tmp/tgz-root"
tar -xzf "$tgz" -C "$tmp/tgz-root"
run_programs tgz "$tmp/tgz-root/$top/bin"

echo "package checks passed: $(basename "$deb"), $(basename "$tgz")"
