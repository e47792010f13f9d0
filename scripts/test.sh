#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. The window tests need
# an X server: one is started here (Xvfb) unless TORVISK_TEST_DISPLAY names one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TORVISK_BUILD_DIR:-$root/build}"
"$root/scripts/deps.sh"
# CI keeps the warning count at 0 by building with warnings as errors.
werror=()
[[ -n "${CI:-}" ]] && werror=(-DTORVISK_WERROR=ON)
"$root/scripts/build.sh" "${werror[@]}"

xvfb_pid=""
cleanup() { [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [[ -n "${TORVISK_TEST_DISPLAY:-}" ]]; then
  export DISPLAY="$TORVISK_TEST_DISPLAY"
else
  for n in $(seq 90 140); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      [[ -e /tmp/.X11-unix/X$n ]] && break
      sleep 0.1
    done
    if kill -0 "$xvfb_pid" 2>/dev/null; then export DISPLAY=":$n"; break; fi
    xvfb_pid=""
  done
  [[ -n "$xvfb_pid" ]] || { echo "could not start Xvfb" >&2; exit 1; }
fi
export LIBGL_ALWAYS_SOFTWARE=1
# Every test program runs its tests in a new random order each time, so that
# no test can come to lean on another having run first. A failing run prints
# its seed; GTEST_RANDOM_SEED=<seed> repeats that order.
export GTEST_SHUFFLE="${GTEST_SHUFFLE:-1}"

# The unit and render tests once more in a build with AddressSanitizer,
# LeakSanitizer and UndefinedBehaviorSanitizer (skip with TORVISK_NO_SANITIZE=1).
if [[ -z "${TORVISK_NO_SANITIZE:-}" && $# -eq 0 ]]; then
  # It shares the main build's emscripten cache (the page's system libraries
  # are the same either way).
  TORVISK_BUILD_DIR="$build-sanitize" "$root/scripts/build.sh" -DTORVISK_SANITIZE=ON -DTORVISK_EM_CACHE="$build/emcache" "${werror[@]}"
  (
    cd "$build-sanitize"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
    export LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # Mesa unloads its driver before the leak check runs, leaving the driver's
    # own allocations with no module to match the suppressions against;
    # loading it up front keeps it mapped to the end.
    driver=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
    if [[ -e "$driver" ]]; then export LD_PRELOAD="$(gcc -print-file-name=libasan.so) $driver"; fi
    ctest --output-on-failure -j "$(nproc)" -L 'unit|render'
  )
fi

cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
