#!/usr/bin/env bash
# The audio callback's cost beside three open-source effects doing its three jobs, measured in one go:
# the callback benchmark (the defaults with a starter loop, and CHAOS 95 with the clean loop under MIX;
# 48 kHz stereo, 64-sample blocks, 100 000 blocks each) and Calf Reverb, Calf Vintage Delay and Calf
# Saturator under lv2bench (64-sample blocks, 960 000 frames = 20 s at 48 kHz), each as a share of one
# core, with the ratios. Also the DRAG WAV render time.
#
# Usage: bench/compare-with-calf.sh [build folder]   (default: build; configured here when missing)
# ZOLT_CALF_RUNS sets how many times each Calf effect runs (the median counts; default 5).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
runs="${ZOLT_CALF_RUNS:-5}"

source "$here/scripts/apt-packages.sh"
install_missing_packages --quiet calf-plugins lilv-utils

if [ ! -f "$build/CMakeCache.txt" ]; then
  "$here/scripts/fetch-font.sh" >/dev/null
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target zolt_bench_process -j4 >/dev/null

frames=960000
seconds=$(python3 -c "print($frames / 48000.0)")
calf=(Reverb VintageDelay Saturator)
declare -A calfShare
for name in "${calf[@]}"; do
  uri="http://calf.sourceforge.net/plugins/$name"
  times=()
  for ((k = 0; k < runs; ++k)); do
    t=$(lv2bench -b 64 -n "$frames" "$uri" 2>/dev/null | awk -v u="$uri" '$2 == u { print $1 }')
    [ -n "$t" ] || { echo "lv2bench gave no time for $uri" >&2; exit 1; }
    times+=("$t")
  done
  calfShare[$name]=$(printf '%s\n' "${times[@]}" | sort -g | awk -v s="$seconds" '{ v[NR] = $1 } END { print 100 * v[int((NR + 1) / 2)] / s }')
done

json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$build/bench/zolt_bench_process" --benchmark_filter='processBlockCost/(defaults|chaos95)/64|dragWavRender' \
  --benchmark_format=json >"$json" 2>/dev/null

python3 - "$json" "${calfShare[Reverb]}" "${calfShare[VintageDelay]}" "${calfShare[Saturator]}" <<'EOF'
import json, sys
results = {b["name"].split("/")[1] if b["name"].startswith("processBlockCost") else "dragWav": b
           for b in json.load(open(sys.argv[1]))["benchmarks"]}
reverb, delay, saturator = (float(v) for v in sys.argv[2:5])
calf = reverb + delay + saturator
print("Share of one core (median block), 48 kHz stereo, 64-sample blocks")
for key, label in (("defaults", "KESTOVAR ZOLT, defaults, starter loop"), ("chaos95", "KESTOVAR ZOLT, CHAOS 95, clean loop under MIX")):
    b = results[key]
    print(f"  {label:48s} {b['median_pct_of_core']:6.3f} %   worst of 100 000 blocks: "
          f"{b['worst_block_pct_of_budget']:.1f} % of its budget ({b['worst_cpu_pct_of_budget']:.1f} % by CPU time)")
print(f"  {'Calf Reverb':48s} {reverb:6.3f} %")
print(f"  {'Calf Vintage Delay':48s} {delay:6.3f} %")
print(f"  {'Calf Saturator':48s} {saturator:6.3f} %")
print(f"  {'the three Calf effects together':48s} {calf:6.3f} %")
print("Ratios to the three Calf effects together")
for key in ("defaults", "chaos95"):
    print(f"  {key:48s} {results[key]['median_pct_of_core'] / calf:6.3f}")
if "dragWav" in results:
    b = results["dragWav"]
    unit = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}[b.get("time_unit", "ms")]
    print(f"DRAG WAV, two bars at 120 BPM with fills, DRIVE and sends, file written: {b['real_time'] * unit:.1f} ms")
EOF
