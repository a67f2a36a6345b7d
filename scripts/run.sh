#!/usr/bin/env bash
# Installs what is needed, builds the plug-in, installs both bundles ("KESTOVAR ZOLT.vst3", the
# reduced edition, and "KESTOVAR.vst3", the full one) into ~/.vst3 and plays a synthesised drum
# track through the reduced edition with the project's own host.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" -DZOLT_COPY_TO_VST3=ON
for installed in "KESTOVAR ZOLT.vst3" "KESTOVAR.vst3"; do
  [ -d "$HOME/.vst3/$installed" ] || { echo "run: $installed was not installed into ~/.vst3" >&2; exit 1; }
done
bundle="$HOME/.vst3/KESTOVAR ZOLT.vst3"
out="$here/build/zolt-host-output.wav"
"$here/build/host/zolt-host" --plugin "$bundle" --out "$out"
echo "$out"
