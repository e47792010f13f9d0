#!/usr/bin/env bash
# Runs a test program on an X server of its own. A program that drives the
# pointer through the X server needs a screen where no other program's
# window is mapped over its own while it clicks: the tests that run beside it
# open theirs on the shared display.
#   own_display.sh PROGRAM [ARGS...]
set -uo pipefail
if ! command -v Xvfb >/dev/null || [[ -z "${DISPLAY:-}" ]]; then exec "$@"; fi
numberFile="$(mktemp "${TMPDIR:-/tmp}/torvisk-display.XXXXXX")"
# The server picks a free display itself and writes its number when ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberFile" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$numberFile"' EXIT
for _ in $(seq 300); do
  [[ -s "$numberFile" ]] && grep -q $'\n' "$numberFile" && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
number="$(tr -dc 0-9 <"$numberFile")"
if [[ -z "$number" ]]; then
  echo "own_display.sh: Xvfb gave no display number" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
