#!/usr/bin/env bash
# Installs what is missing, builds, and starts the viewer (arguments are
# passed on, so 'scripts/run.sh params 0.5' runs a subcommand).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh" >/dev/null
exec "${TORVISK_BUILD_DIR:-$root/build}/src/cli/torvisk" "$@"
