#!/usr/bin/env bash
# Installs what bench/peer/compare.py needs besides torvisk's own packages:
# Debian's VTK for Python (the yardstick) and an X server for it to draw
# through. For the benchmark only: the tests do not need them, and
# scripts/deps.sh does not install them.
set -euo pipefail
pkgs=(python3-vtk9 xvfb)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
