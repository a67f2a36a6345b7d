#!/usr/bin/env bash
# Cross-builds the Windows x64 VST3 and its tests with MinGW-w64 into build-win/ and runs the tests
# under Wine (inside a virtual X server, for the window tests). Installs what it needs on Debian 12.
# This tests the Windows build under Wine, not on Windows itself.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build-win"
jobs="${ZOLT_JOBS:-6}"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEPREFIX="$build/wine" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer prompts while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ "${1:-}" != "--under-x" ]; then
  # JUCE (with its host juceaide), GoogleTest's sources, MinGW-w64, Wine, and what
  # build-win-codecs.sh needs to fetch and build Debian's codec sources.
  PKGS=(juce-modules-source cmake ninja-build pkg-config libgtest-dev
        g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev libz-mingw-w64-dev
        wine wine64 dpkg-dev xvfb xauth ffmpeg)
  source "$here/scripts/apt-packages.sh"
  install_missing_packages --quiet "${PKGS[@]}"

  "$here/scripts/fetch-font.sh" >/dev/null
  deps="$(ZOLT_JOBS="$jobs" "$here/scripts/build-win-codecs.sh")"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" -DZOLT_WIN_DEPS="$deps" \
    -DZOLT_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" -j"$jobs"

  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" --under-x
fi

# A fresh Wine prefix for every run, so no test sees files an earlier run left behind.
"$wineserver" -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
# One persistent server for all test processes (each test runs as its own Windows process).
"$wineserver" -p </dev/null >/dev/null 2>&1
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$wine" wineboot -i >/dev/null 2>&1

# Point the shell folders a test uses at its own temporary home (HOME and APPDATA are set by
# every test process), so parallel tests never share the roaming, music or Desktop folder.
folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
for entry in 'AppData=%APPDATA%' 'My Music=%HOME%\Music' 'Desktop=%HOME%\Desktop' 'Personal=%HOME%\Documents'; do
  "$wine" reg add "$folders" /v "${entry%%=*}" /t REG_EXPAND_SZ /d "${entry#*=}" /f >/dev/null
done

# A crashing test prints its backtrace and ends instead of waiting on Wine's crash dialog.
"$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
export ZOLT_TEST_SHELL_FOLDERS=1

# The loop-file tests cannot start Linux's ffmpeg from Windows: a first run of them leaves the
# conversions they want in this folder (tests/library/LibraryFixtures.cpp), ffmpeg makes them here,
# and the real run takes them from there. Results are named by a hash of source and arguments, so
# the folder stays valid between runs.
conversions="$build/test-conversions"
mkdir -p "$conversions"
ZOLT_TEST_CONVERSIONS="$("$wine" winepath -w "$conversions" | tr -d '\r')"
export ZOLT_TEST_CONVERSIONS
"$wine" "$build/tests/zolt_library_tests.exe" --gtest_filter='EveryExtension/LoopFileFormats.*' >/dev/null 2>&1 || true
for request in "$conversions"/*.args; do
  [ -e "$request" ] || continue
  key="${request%.args}"
  { read -r ext; read -r args; } <"$request"
  [ -e "$key.$ext" ] && continue
  # $args is a list of ffmpeg arguments (split on blanks on purpose).
  # shellcheck disable=SC2086
  ffmpeg -hide_banner -loglevel error -y -i "$key.source.wav" $args "$key.part.$ext"
  mv "$key.part.$ext" "$key.$ext"
done

cd "$build"
# Now and then, under load, Wine fails to start a test process at all (it ends within 10 ms and
# prints nothing); such a test is run once more. A test that fails again fails the run.
ctest --output-on-failure -j"$jobs" --timeout 120 --repeat until-pass:2
