#!/usr/bin/env bash
# The bash completions offer each program's own options and the accepted scale factors.
#   check-completion.sh completion-dir
set -u
dir=$1
source "$dir/plasm" || exit 1
source "$dir/unplasm" || exit 1
source "$dir/plrender" || exit 1
cd "$(mktemp -d)" || exit 1
touch page.src page.npb naplps.000 OTHER.NAP plain
mkdir sub

fail=0
# command line (last word is the one completed) | expected completions
while IFS='|' read -r line want; do
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "_${COMP_WORDS[0]}"
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  want=$(printf '%s\n' $want | sort | tr '\n' ' ')
  if [[ $got != "$want" ]]; then
    echo "completing '$line': got '$got', want '$want'"
    fail=1
  fi
done <<'CASES'
plasm -|-o -a -s - -w -7 -8 -k -u -fs -fc -fa -h
unplasm -|-o -b -v -u - -fs -fc -fa -?
plasm -f|-fs -fc -fa
plasm -fs1|-fs16 -fs128 -fs1024
unplasm -FC8|-FC8 -FC8192
plasm -fa40|-fa4096
plasm page.s|page.src
unplasm -o p|page.npb page.src plain
plasm -o -|
plrender -|-o -s -d - -t -m -a -r -e -p -x -y -l -n -q -h --help --version
plrender --|--help --version
plrender --v|--version
plrender -t|-t
plrender -ts|-tsvg
plrender -Tp|-Tpng -Tpdf
plrender -t |png svg pdf gif webp
plrender -t p|png pdf
plrender -tw|-twebp
plrender -r1|-r1200
plrender -e|-e0 -e20 -e50 -e100
plrender -x1|-x1280 -x1920
plrender -Y1|-Y1440 -Y1920
plrender -y|-y480 -y960 -y1440 -y1920 -y3072
plrender -o p|page.npb page.src plain
plrender page.n|page.npb
plrender p|page.npb plain
plrender pa|page.npb
plrender pl|plain
plrender |page.npb OTHER.NAP plain sub
plrender n|naplps.000
plrender -d |sub
plrender -D s|sub
plrender -ds|-dsub
CASES
exit $fail
