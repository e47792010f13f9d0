#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time.
# usage: run_fuzzers.sh <source root> <work dir> [seconds per target]
set -euo pipefail
src="$1"
work="$2"
secs="${3:-20}"
mkdir -p "$work"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$src/src")
model=("$src/src/base/number_text.cpp"
       "$src/src/model/helix.cpp" "$src/src/model/strands.cpp" "$src/src/model/contact.cpp" "$src/src/model/series.cpp"
       "$src/src/model/picture_settings.cpp" "$src/src/model/view_rotation.cpp" "$src/src/model/rope_numbers.cpp"
       "$src/src/model/rope.cpp"
       "$src/src/geometry/mz3d.cpp" "$src/src/geometry/rotations.cpp")
declare -A extra=(
  [fuzz_text_readers]=""
  [fuzz_params_args]="$src/src/cli/params_cmd.cpp $src/src/cli/options.cpp"
)
for extra_series in "$src"/tests/fuzz/fuzz_*.cpp; do
  name="$(basename "$extra_series" .cpp)"
  [[ -v "extra[$name]" ]] || extra[$name]=""
done
status=0
for name in "${!extra[@]}"; do
  # shellcheck disable=SC2086
  clang++ "${flags[@]}" "$src/tests/fuzz/$name.cpp" "${model[@]}" ${extra[$name]} -o "$work/$name"
  mkdir -p "$work/corpus_$name"
  if ! "$work/$name" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      "$work/corpus_$name" "$src/tests/fuzz/seeds" >"$work/$name.log" 2>&1; then
    echo "FAIL $name"; tail -40 "$work/$name.log"; status=1
  else
    echo "ok   $name: $(grep -E 'stat::number_of_executed_units' "$work/$name.log" | awk '{print $2}') runs"
  fi
done
exit $status
