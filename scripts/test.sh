#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
cd "$here/build"
# Window tests need an X server; everything else runs headless either way. -noreset everywhere:
# by default Xvfb resets whenever its last client leaves, and the reset drops a test process that
# connected in that moment (it dies of SIGPIPE writing its connection setup, or finds no display).
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j"$(nproc)" --timeout 600

# CTest gives every test a process of its own. Each test program also runs once as one whole
# process, as a developer runs it, so a test that leans on what an earlier one left (or on running
# alone) fails here.
failed=()
for program in "$here"/build/tests/zolt_*_tests; do
  echo "$(basename "$program"), all tests in one process:"
  timeout 1200 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$program" --gtest_brief=1 || failed+=("$(basename "$program")")
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "test: failed as one process: ${failed[*]}" >&2
  exit 1
fi

# The Windows x64 VST3 from the same sources, cross-built with MinGW-w64 and tested under Wine.
"$here/scripts/test-windows.sh"

# Hostile input and threads: fuzzing, the suite under AddressSanitizer + UBSan, the audio-thread
# tests under ThreadSanitizer. Any finding fails the run.
"$here/scripts/test-hardening.sh"
