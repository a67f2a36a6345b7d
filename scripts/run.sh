#!/usr/bin/env bash
# Installs what is needed, builds the plug-in, installs the bundle into ~/.vst3 and plays a
# synthesised drum track through it with the project's own host.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" -DZOLT_COPY_TO_VST3=ON
bundle="$HOME/.vst3/KESTOVAR ZOLT.vst3"
[ -d "$bundle" ] || { echo "run: the bundle was not installed into ~/.vst3" >&2; exit 1; }
out="$here/build/zolt-host-output.wav"
"$here/build/host/zolt-host" --plugin "$bundle" --out "$out"
echo "$out"
