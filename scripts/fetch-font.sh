#!/usr/bin/env bash
# Fetches the embedded UI typeface into build-deps/ (not committed).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dest="$here/build-deps/font"
ttf="$dest/node_modules/@expo-google-fonts/fira-sans-condensed/600SemiBold/FiraSansCondensed_600SemiBold.ttf"
if [ ! -f "$ttf" ]; then
  mkdir -p "$dest"
  (cd "$dest" && npm install --no-audit --no-fund --silent @expo-google-fonts/fira-sans-condensed >/dev/null)
fi
[ -f "$ttf" ] || { alt=$(find "$dest/node_modules" -name 'FiraSansCondensed_600SemiBold.ttf' | head -1); [ -n "$alt" ] && ttf="$alt"; }
[ -f "$ttf" ] || { echo "fetch-font: typeface not found" >&2; exit 1; }
echo "$ttf"
