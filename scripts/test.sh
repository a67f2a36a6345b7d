#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
cd "$here/build"
# Window tests need an X server; everything else runs headless either way.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$(nproc)" --timeout 600

# The Windows x64 VST3 from the same sources, cross-built with MinGW-w64 and tested under Wine.
"$here/scripts/test-windows.sh"

# Hostile input and threads: fuzzing, the suite under AddressSanitizer + UBSan, the audio-thread
# tests under ThreadSanitizer. Any finding fails the run.
"$here/scripts/test-hardening.sh"
