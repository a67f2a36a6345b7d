#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine (run as root or with sudo).
set -euo pipefail
PKGS=(
  juce-modules-source cmake ninja-build pkg-config g++
  libgtest-dev libbenchmark-dev
  zlib1g-dev libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev
  libfreetype-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libasound2-dev
  xvfb xauth imagemagick x11-apps libxtst6
  sndfile-programs
  libcurl4-gnutls-dev python3
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev ffmpeg
  clang libclang-rt-14-dev llvm
  ardour
)
# npm fetches the typeface; a machine that already has Node.js with its own npm keeps it
# (Debian's npm package conflicts with such builds).
command -v npm >/dev/null 2>&1 || PKGS+=(nodejs npm)
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/apt-packages.sh"
install_missing_packages "${PKGS[@]}"
# The UI typeface comes from npm (Fira Sans Condensed, SIL OFL); nothing of it is committed.
"$here/scripts/fetch-font.sh"
