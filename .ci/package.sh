#!/usr/bin/env bash
# Install and package check: installs a build into a temporary prefix and runs the installed
# programs on the examples, then builds the two .deb packages (plasm: the assembler and the
# disassembler; plrender: the renderer) and the .tar.gz of all three, and checks that each
# holds exactly its programs, manual pages, documentation and bash completion, that lintian
# finds nothing wrong with them, and that a second build of the same sources gives the same
# bytes.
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

# groff renders the manual pages below, dpkg-shlibdeps finds the packages' libraries and
# lintian checks them; a fresh Debian 12 machine may lack them.
"$root/tools/setup" dpkg-dev lintian || echo "package.sh: going on without the packages tools/setup could not install"

echo "== build $build"
cmake --build "$build" >/dev/null || fail "cmake --build $build failed"

# The files of each package, as paths below the prefix: "plasm" (the converters) and
# "plrender" (the renderer); a complete installation and the tarball hold both. Manual pages
# and documents may be compressed or not.
files_of() { # package
  case $1 in
    plasm)
      echo bin/plasm bin/unplasm share/man/man1/plasm.1 share/man/man1/unplasm.1 \
        share/doc/plasm/README.md share/doc/plasm/language.md share/doc/plasm/drawing.png share/doc/plasm/playing.gif share/doc/plasm/playing.html \
        share/doc/plasm/changelog share/doc/plasm/copyright share/lintian/overrides/plasm \
        share/bash-completion/completions/plasm share/bash-completion/completions/unplasm ;;
    plrender)
      echo bin/plrender share/man/man1/plrender.1 share/doc/plrender/rendering.md share/doc/plrender/changelog \
        share/doc/plrender/copyright share/bash-completion/completions/plrender ;;
  esac
}
check_list() { # label, file with one path per line, packages it holds...
  local label=$1 list=$2 path ok=1 want=() pkg
  shift 2
  for pkg in "$@"; do read -ra files <<<"$(files_of "$pkg")"; want+=("${files[@]}"); done
  local with_examples=0
  [[ " $* " == *" plasm "* ]] && with_examples=1
  while read -r path; do
    local known=0 w
    for w in "${want[@]}"; do [[ $path == "$w" || $path == "$w.gz" ]] && known=1; done
    ((with_examples)) && [[ $path == share/doc/plasm/examples/*.src ]] && known=1
    ((known)) || { echo "$label: unexpected file $path" >&2; ok=0; }
  done <"$list"
  for path in "${want[@]}"; do
    grep -qxE "$path(\.gz)?" "$list" || { echo "$label: missing $path" >&2; ok=0; }
  done
  if ((with_examples)); then
    local n_src n_ex
    n_src=$(find "$root/examples" -maxdepth 1 -name '*.src' 2>/dev/null | wc -l)
    n_ex=$(grep -c '^share/doc/plasm/examples/.*\.src$' "$list" || true)
    [[ $n_src == "$n_ex" ]] || { echo "$label: $n_ex example sources, the tree has $n_src" >&2; ok=0; }
  fi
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
    # A source whose name ends in -utf8 is UTF-8, and comes back through a UTF-8 listing.
    local encoding=()
    [[ $name == *-utf8 ]] && encoding=(-u)
    (cd "$work" && "$bin/plasm" "${encoding[@]}" "$name.src" 2>/dev/null) || fail "$label: plasm $name.src failed"
    [[ -s $work/$name.NPB ]] || fail "$label: plasm wrote no $name.NPB"
    # A page with SO or SI lines of its own comes back through the listing that shows them.
    local listing=(-b)
    grep -Eq '^[[:space:]]*(SO|SI)([[:space:]*]|$)' "$src" && listing=(-b -v)
    (cd "$work" && "$bin/unplasm" "${listing[@]}" "${encoding[@]}" -o "$name.txt" "$name.NPB") || fail "$label: unplasm $name.NPB failed"
    grep -qx "\* NAPLPS code file \"$name.NPB\"" "$work/$name.txt" || fail "$label: no header in $name.txt"
    (cd "$work" && "$bin/plasm" "${encoding[@]}" -s "$name.txt" 2>/dev/null | cmp -s - "$name.NPB") ||
      fail "$label: $name does not assemble back to the same bytes"
    n=$((n + 1))
  done
  echo "$label: plasm and unplasm round-trip $n example(s)"
}

# Runs an installed plrender on the pages the build assembled from the examples: each gives a
# PNG, an SVG and a PDF. Run from an empty directory, away from the build.
run_renderer() { # label, bin directory
  local label=$1 bin=$2 page name kind n=0
  local work=$tmp/render-$label
  mkdir -p "$work"
  "$bin/plrender" -h 2>"$work/usage" || fail "$label: plrender -h failed"
  grep -q "^NAPLPS Page Renderer V$version " "$work/usage" || fail "$label: plrender is not version $version"
  for page in "$build"/examples/*.NPB; do
    [[ -f $page ]] || continue
    name=$(basename "$page" .NPB)
    cp "$page" "$work/$name.npb"
    for kind in png svg pdf; do
      (cd "$work" && "$bin/plrender" -t$kind "$name.npb" 2>/dev/null) || fail "$label: plrender -t$kind $name.npb failed"
    done
    [[ $(head -c 8 "$work/$name.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "$label: $name.png is no PNG"
    grep -q '<svg ' "$work/$name.svg" || fail "$label: $name.svg is no SVG"
    [[ $(head -c 5 "$work/$name.pdf") == %PDF- ]] || fail "$label: $name.pdf is no PDF"
    n=$((n + 1))
  done
  ((n > 0)) || fail "$label: no assembled examples in $build/examples"
  echo "$label: plrender draws $n example(s) as PNG, SVG and PDF"
}

echo "== cmake --install"
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort) >"$tmp/install.list"
check_list install "$tmp/install.list" plasm plrender
run_programs install "$prefix/bin"
run_renderer install "$prefix/bin"

# Every relative link of the installed README, compressed or not, names a file or folder that
# was installed.
doc=$prefix/share/doc/plasm
readme=$doc/README.md
[[ -f $readme ]] || readme=$doc/README.md.gz
links=$(gzip -dcf "$readme" | grep -oE '\]\([^)#:]+\)' | sed 's/^](//; s/)$//' || true)
for link in $links; do
  [[ -e $doc/$link ]] || fail "install: README links to $link, which is not installed"
done
echo "install: README's $(wc -w <<<"$links") links point at installed files"

# Debian's policy: a document over 4 KB is compressed, the copyright file, pictures (the
# README's PNG and GIF) and HTML (the README's web page, which a browser opens as it is)
# aside.
check_compressed() { # label, directory that holds share/doc
  local big
  big=$(find "$2/share/doc" -type f -size +4k ! -name '*.gz' ! -name copyright ! -name '*.png' ! -name '*.gif' ! -name '*.html')
  [[ -z $big ]] || fail "$1: documents over 4 KB left uncompressed: ${big//$2\//}"
  echo "$1: documents over 4 KB are compressed"
}
check_compressed install "$prefix"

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
rdeb=$(ls "$out"/plrender_"$version"_*.deb)
tgz=$(ls "$out"/plasm-"$version"-*.tar.gz)
echo "built $(basename "$deb"), $(basename "$rdeb") and $(basename "$tgz")"

# Each package: its file list (dpkg-deb -c lists ./usr/...; directories end with "/") and
# its control fields.
check_deb() { # package, .deb
  local pkg=$1 file=$2
  dpkg-deb -c "$file" | awk '{print $6}' | grep -v '/$' | sed 's|^\./usr/||' | sort >"$tmp/$pkg.list"
  check_list "deb $pkg" "$tmp/$pkg.list" "$pkg"
  field() { dpkg-deb -f "$file" "$1"; }
  [[ $(field Package) == "$pkg" ]] || fail "deb $pkg: package name $(field Package)"
  [[ $(field Version) == "$version" ]] || fail "deb $pkg: version $(field Version), project $version"
  [[ -n $(field Maintainer) ]] || fail "deb $pkg: no maintainer"
  [[ $(field Description) == *NAPLPS* ]] || fail "deb $pkg: description does not say what it is"
  depends=$(field Depends)
  for lib in libc6 libstdc++6; do
    [[ $depends == *"$lib"* ]] || fail "deb $pkg: Depends '$depends' lacks $lib"
  done
  dpkg-deb -x "$file" "$tmp/deb-root"
}
check_deb plasm "$deb"
# The converters need nothing of the renderer's.
[[ $depends != *cairo* && $depends != *png* && $depends != *font* ]] || fail "deb plasm: Depends '$depends' names the renderer's libraries"
echo "deb plasm: $version, Depends: $depends"
check_deb plrender "$rdeb"
# cairo, libpng and the fonts; fontconfig, FreeType, giflib and libwebp's animation encoder
# whenever the program links them.
need=(libcairo2 libpng16-16 fonts-dejavu-core fonts-ipafont-gothic)
linked=$(readelf -d "$tmp/deb-root/usr/bin/plrender" 2>/dev/null | grep NEEDED || true)
[[ $linked == *libfontconfig* ]] && need+=(libfontconfig1)
[[ $linked == *libfreetype* ]] && need+=(libfreetype6)
[[ $linked == *libgif.* ]] && need+=(libgif7)
[[ $linked == *libwebpmux.* ]] && need+=(libwebpmux3)
[[ $linked == *libwebp.* ]] && need+=(libwebp7)
for p in "${need[@]}"; do
  [[ $depends == *"$p"* ]] || fail "deb plrender: Depends '$depends' lacks $p"
done
echo "deb plrender: $version, Depends: $depends"
check_compressed deb "$tmp/deb-root/usr"
# The newest changelog entry and every file in the packages carry the date of the sources:
# SOURCE_DATE_EPOCH, or the last commit when the build was made from a clone.
epoch=$(cat "$build/doc/epoch")
[[ -z ${SOURCE_DATE_EPOCH:-} || $epoch == "$SOURCE_DATE_EPOCH" ]] || fail "dated $epoch, SOURCE_DATE_EPOCH is $SOURCE_DATE_EPOCH"
[[ -n ${SOURCE_DATE_EPOCH:-} || ! -e $root/.git ]] || [[ $epoch == "$(git -C "$root" log -1 --format=%ct)" ]] ||
  fail "dated $epoch, not by the last commit"
changed=$(gzip -dc "$tmp/deb-root/usr/share/doc/plasm/changelog.gz" | dpkg-parsechangelog -l - -S Timestamp)
[[ $changed == "$epoch" ]] || fail "deb plasm: the changelog is dated $changed, the sources $epoch"
for f in "$deb" "$rdeb"; do
  times=$(dpkg-deb --fsys-tarfile "$f" | tar -t --full-time -v | awk '{print $4 "T" $5}' | sort -u)
  [[ $times == "$(date -u -d "@$epoch" +%Y-%m-%dT%H:%M:%S)" ]] || fail "$(basename "$f"): file times $times, not $epoch's"
done
echo "deb: changelog and file times dated $(date -u -d "@$epoch" +%Y-%m-%dT%H:%M:%SZ)"

# lintian, errors and warnings alike.
if command -v lintian >/dev/null; then
  status=0
  report=$(lintian --fail-on error,warning "$deb" "$rdeb" 2>&1) || status=$?
  grep -v -e '^running with root privileges' -e '^$' <<<"$report" || true
  ((status == 0)) || fail "lintian finds errors or warnings"
  echo "deb: lintian finds no error and no warning"
elif [[ -n ${CI:-} ]]; then
  fail "lintian is not installed"
else
  echo "deb: lintian not found, packages not checked"
fi

run_programs deb "$tmp/deb-root/usr/bin"
run_renderer deb "$tmp/deb-root/usr/bin"

top=$(basename "$tgz" .tar.gz)
tar -tzf "$tgz" | grep -v '/$' | sed "s|^$top/||" | sort >"$tmp/tgz.list"
check_list tgz "$tmp/tgz.list" plasm plrender
mkdir -p "$tmp/tgz-root"
tar -xzf "$tgz" -C "$tmp/tgz-root"
run_programs tgz "$tmp/tgz-root/$top/bin"
run_renderer tgz "$tmp/tgz-root/$top/bin"

# The same sources built again elsewhere, with the same compiler and flags, give the same
# packages, byte for byte.
echo "== the packages again, from a second build in another directory"
again=$tmp/again
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
settings=()
for var in CMAKE_BUILD_TYPE CMAKE_CXX_COMPILER CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS NAPLPS_HARDEN; do
  settings+=("-D$var=$(cached $var)")
done
cmake -S "$root" -B "$again" "${settings[@]}" -DNAPLPS_TESTS=OFF -DNAPLPS_PARTS="plasm;unplasm;plrender" \
  >/dev/null || fail "configuring $again failed"
cmake --build "$again" -j 8 >/dev/null || fail "building $again failed"
(cd "$again" && cpack -G DEB -B "$again/packages" >/dev/null) || fail "cpack failed in $again"
for f in "$deb" "$rdeb"; do
  cmp "$f" "$again/packages/$(basename "$f")" || fail "$(basename "$f") differs from one build to the next"
done
echo "deb: $(basename "$deb") and $(basename "$rdeb") are the same bytes from both builds"

echo "package checks passed: $(basename "$deb"), $(basename "$rdeb"), $(basename "$tgz")"
