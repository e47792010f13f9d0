#!/usr/bin/env bash
# Installs the Debian packages Torvisk needs to build, run and test, if any
# is missing. Safe to run again. (The npm packages of web/package-lock.json
# are installed into the build folder by the build itself.)
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config git
      libgtest-dev libfltk1.3-dev libgl-dev libglu1-mesa-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
      libx11-dev libxtst-dev libstb-dev zlib1g-dev libpng-dev fonts-urw-base35
      xvfb xauth x11-utils xdotool imagemagick desktop-file-utils
      clang libclang-rt-14-dev
      libcairo2-dev libfontconfig-dev ffmpeg poppler-utils libxml2-utils
      python3-dev pybind11-dev python3-numpy python3-pytest python3-matplotlib python3-mpmath locales
      python3-pandas python3-venv mypy jupyter-nbconvert python3-ipykernel
      slurmctld slurmd slurm-client munge
      nodejs chromium emscripten)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Debian's npm is a package of its own; a node that brings its own npm (as
# some node packages from outside Debian do) would conflict with it.
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  # munge's installer makes its key by switching to the munge user, which
  # fails where that user cannot reach / (a root folder made with mode 0700,
  # as some container and chroot tools make it). Making the key first, as
  # root and the way the installer would (1024 random bytes, mode 0400),
  # lets the package configure the same way everywhere; the tests start
  # their own munged with a key of their own.
  if [[ " ${missing[*]} " == *" munge "* && ! -e /etc/munge/munge.key ]]; then
    $SUDO install -d -m 0700 /etc/munge
    $SUDO sh -c 'umask 0377 && head -c 1024 /dev/urandom > /etc/munge/munge.key'
  fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
