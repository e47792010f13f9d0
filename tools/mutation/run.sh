#!/usr/bin/env bash
# Plants each fault of faults.txt, one at a time, in scratch copies of the
# tree, builds, runs the fast tests and reports the faults no test caught.
# A tool to check the suite by hand, not part of CI.
#
#   tools/mutation/run.sh [-j WORKERS] [-L LABELS] [-k] [NAME...]
#
#   -j  copies worked in parallel, each with its own build folder (default 3;
#       the cores are shared out between them)
#   -L  ctest labels to run (default 'unit|render'; 'gui' needs DISPLAY)
#   -k  keep the scratch folder
#   NAME  only these faults
#
# The copies are of the working tree's tracked and new files, made under
# $TMPDIR (or /tmp) and built once; after that each fault costs an
# incremental build of what its file reaches and the tests up to the first
# failure. A fault whose script no longer changes its file is reported as
# "not applied", one that does not compile as "does not build": fix the
# list. Exit status 1 when a fault survived.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
list="$root/tools/mutation/faults.txt"
workers=3
labels='unit|render'
keep=""
while getopts "j:L:k" opt; do
  case "$opt" in
    j) workers="$OPTARG" ;;
    L) labels="$OPTARG" ;;
    k) keep=1 ;;
    *) sed -n '2,14p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

# name|file|script, trimmed, in list order.
mapfile -t faults < <(grep -v '^[[:space:]]*#' "$list" | grep -v '^[[:space:]]*$' |
  awk -F' [|] ' '{ n=$1; f=$2; s=$0; sub(/^[^|]*[|] [^|]*[|] /, "", s); gsub(/^ +| +$/, "", n); gsub(/^ +| +$/, "", f); print n "\t" f "\t" s }')
if [[ $# -gt 0 ]]; then
  wanted=" $* "
  kept=()
  for line in "${faults[@]}"; do [[ "$wanted" == *" ${line%%$'\t'*} "* ]] && kept+=("$line"); done
  faults=("${kept[@]}")
fi
[[ ${#faults[@]} -gt 0 ]] || { echo "no faults to plant" >&2; exit 2; }
(( workers > ${#faults[@]} )) && workers=${#faults[@]}
cores=$(nproc)
share=$(( cores / workers )); (( share < 1 )) && share=1

scratch="$(mktemp -d "${TMPDIR:-/tmp}/torvisk-mutation.XXXXXX")"
# Open to other users: some tests run the copy's program as the user nobody.
chmod 755 "$scratch"
cleanup() { [[ -n "$keep" ]] && echo "scratch kept in $scratch" || rm -rf "$scratch"; }
trap cleanup EXIT
echo "planting ${#faults[@]} faults with $workers copies of $share cores each in $scratch"

# The copies share one emscripten cache: the tree's own when it has one,
# else one built once in the scratch folder.
emcache="$root/build/emcache"
[[ -d "$emcache" ]] || emcache="$scratch/emcache"

# One copy of the tree for each worker, built once, with the unchanged
# tree's tests passing (otherwise every fault would look caught).
prepare() {
  local w="$1" src="$scratch/src$1" build="$scratch/build$1"
  mkdir -p "$src"
  (cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$src" 2>/dev/null)
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVISK_EM_CACHE="$emcache" \
    >"$scratch/log$w.configure" 2>&1 &&
    cmake --build "$build" -j "$share" >"$scratch/log$w.build" 2>&1 &&
    (cd "$build" && ctest -L "$labels" -j "$share" >"$scratch/log$w.baseline" 2>&1)
}
for w in $(seq 1 "$workers"); do prepare "$w" & done
failed=0
for w in $(seq 1 "$workers"); do wait -n || failed=1; done
if (( failed )); then
  echo "the unchanged tree does not build or pass its tests in a copy; see $scratch/log*" >&2
  keep=1
  exit 2
fi

# Worker w takes faults w, w + workers, ...; one line of results each.
plant() {
  local w="$1" src="$scratch/src$1" build="$scratch/build$1" i name file script result start
  for ((i = w - 1; i < ${#faults[@]}; i += workers)); do
    IFS=$'\t' read -r name file script <<<"${faults[$i]}"
    start=$SECONDS
    cp "$src/$file" "$scratch/pristine$w"
    if ! sed -i -e "$script" "$src/$file" 2>"$scratch/$name.sed" || cmp -s "$src/$file" "$scratch/pristine$w"; then
      result="not applied"
    elif ! cmake --build "$build" -j "$share" >"$scratch/$name.build" 2>&1; then
      result="does not build"
    else
      (cd "$build" && ctest -L "$labels" -j "$share" --stop-on-failure --timeout 300 >"$scratch/$name.tests" 2>&1)
      local caught
      caught=$(grep -oE '[0-9]+ - [A-Za-z0-9_]+ \(' "$scratch/$name.tests" | sed -E 's/^[0-9]+ - //; s/ \($//' |
        sort -u | paste -sd, -)
      if [[ -n "$caught" ]]; then result="caught by $caught"; else result="SURVIVED"; fi
    fi
    cp "$scratch/pristine$w" "$src/$file"
    printf '%s\t%s\t%s\t%ss\n' "$name" "$file" "$result" "$((SECONDS - start))" >>"$scratch/results$w"
    printf '  %-32s %s\n' "$name" "$result"
  done
}
for w in $(seq 1 "$workers"); do plant "$w" & done
wait

echo
printf '| %s | %s | %s | %s |\n' fault file result time
printf '|---|---|---|---|\n'
survived=0
for line in "${faults[@]}"; do
  name="${line%%$'\t'*}"
  r=$(cat "$scratch"/results* | awk -F'\t' -v n="$name" '$1 == n')
  IFS=$'\t' read -r _ file result secs <<<"$r"
  printf '| %s | %s | %s | %s |\n' "$name" "$file" "${result:-no result}" "$secs"
  [[ "$result" == caught* ]] || survived=1
done
exit "$survived"
