#!/usr/bin/env bash
# Hostile input and threads. Every project file, preset and loop a user opens is outside input, and
# a crash takes the whole DAW session down, so:
#   1. builds the plug-in, its tests and the fuzz targets with clang under AddressSanitizer and
#      UndefinedBehaviorSanitizer (build-asan), makes the seed corpora from the plug-in's own output,
#      and runs every fuzz target for a bounded time;
#   2. runs the whole test suite from that build;
#   3. builds the tests under ThreadSanitizer (build-tsan) and runs those that drive the audio thread
#      against the message thread.
# Any finding (a crash, a sanitizer report, a leak, a stuck or runaway input, a failing test) makes
# it exit non-zero. Fuzz findings are kept in build-asan/fuzz-findings/.
#
# Settings: ZOLT_FUZZ_SECONDS (per target, default 60), ZOLT_FUZZ_SEED (libFuzzer's random seed,
# default 1, so a run on a fresh corpus takes the same first steps everywhere; 0 picks one at random),
# ZOLT_JOBS (build jobs, default nproc).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

fuzz_seconds="${ZOLT_FUZZ_SECONDS:-60}"
fuzz_seed="${ZOLT_FUZZ_SEED:-1}"
jobs="${ZOLT_JOBS:-$(nproc)}"
asan_dir="$here/build-asan"
tsan_dir="$here/build-tsan"
supp="$here/fuzz/sanitizer"
started=$(date +%s)
failures=()

say() { printf '\n== %s (%ds)\n' "$*" "$(( $(date +%s) - started ))"; }

command -v clang++ >/dev/null || { echo "clang++ is missing: run scripts/setup.sh" >&2; exit 1; }
runtime_dir="$(clang++ -print-runtime-dir)"
[ -f "$runtime_dir/libclang_rt.fuzzer-x86_64.a" ] || { echo "libFuzzer is missing: run scripts/setup.sh" >&2; exit 1; }
"$here/scripts/fetch-font.sh" >/dev/null

# One build folder per sanitizer, each linking its runtime statically.
# clang 14 does not predefine GCC's __SANITIZE_ADDRESS__ / __SANITIZE_THREAD__, which code that
# must step aside under a sanitizer (a test replacing malloc) looks for: the macro is given here.
configure() { # dir sanitizers macro extra-link-flags extra-cmake-args...
  local dir="$1" sanitizers="$2" macro="$3" link_extra="$4"
  shift 4
  local compile="-fsanitize=$sanitizers -fno-omit-frame-pointer -D$macro=1 -DJUCE_CHECK_MEMORY_LEAKS=0"
  local link="-fsanitize=$sanitizers $link_extra"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    "-DCMAKE_C_FLAGS=$compile" "-DCMAKE_CXX_FLAGS=$compile" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
    "-DCMAKE_EXE_LINKER_FLAGS=$link" "-DCMAKE_SHARED_LINKER_FLAGS=$link" "-DCMAKE_MODULE_LINKER_FLAGS=$link" \
    -DZOLT_BUILD_BENCH=OFF "$@" >/dev/null
}

build() { # dir log targets...
  local dir="$1" log="$2"
  shift 2
  if ! cmake --build "$dir" -j"$jobs" "$@" >"$log" 2>&1; then
    grep -E "error|FAILED" "$log" | head -40 >&2
    echo "build failed; the whole log is $log" >&2
    exit 1
  fi
}

# One allocation above 2 GiB is a size read from hostile input, never a loop or a render the plug-in
# makes (the longest render is 1 GiB): it is reported like any other finding.
# intercept_tls_get_addr=0: clang 14's runtime takes a module's dynamic thread-local block that
# malloc happened to place 16 bytes past a page boundary for an old glibc layout, reads a start and
# length out of the allocator's own header, and the leak scan at exit dies on that range ("Tracer
# caught signal 11", "LeakSanitizer has encountered a fatal error") in whichever hosted test got
# the unlucky address. Without the interception the blocks are still scanned, as heap reached from
# each thread's own storage.
export ASAN_OPTIONS="intercept_tls_get_addr=0:max_allocation_size_mb=2048:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1:suppressions=$supp/asan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"

#==============================================================================
say "AddressSanitizer + UndefinedBehaviorSanitizer build (with the fuzz targets)"
configure "$asan_dir" "address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link \
  -fsanitize-coverage-ignorelist=$supp/coverage-ignore.txt" __SANITIZE_ADDRESS__ "" \
  -DZOLT_FUZZ=ON
build "$asan_dir" "$asan_dir/hardening-build.log"

say "fuzzing: seed corpora"
seeds="$asan_dir/fuzz-seeds"
findings="$asan_dir/fuzz-findings"
rm -rf "$findings"
mkdir -p "$findings"
"$asan_dir/fuzz/zolt_fuzz_seeds" "$seeds"

say "fuzzing: every target for ${fuzz_seconds}s, side by side"
pids=()
targets=()
while read -r target; do
  [ -n "$target" ] || continue
  name="${target#zolt_fuzz_}"
  corpus="$asan_dir/fuzz-corpus/$name"   # grows over local runs; seeds are read alongside
  mkdir -p "$corpus"
  dict=()
  case "$name" in
    state) dict=(-dict="$seeds/state.dict") ;;
    loopfile_*) dict=(-dict="$seeds/loopfile.dict") ;;
  esac
  seed_dir="$seeds/$name"
  mkdir -p "$seed_dir"
  "$asan_dir/fuzz/$target" -max_total_time="$fuzz_seconds" -seed="$fuzz_seed" -timeout=20 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/$name-" "${dict[@]}" \
    "$corpus" "$seed_dir" >"$findings/$name.log" 2>&1 &
  pids+=($!)
  targets+=("$name")
done <"$asan_dir/fuzz-targets.txt"

for i in "${!pids[@]}"; do
  name="${targets[$i]}"
  status=0
  wait "${pids[$i]}" || status=$?
  runs=$(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' "$findings/$name.log" | grep -o '[0-9]*$' || true)
  if [ "$status" -eq 0 ]; then
    printf '  %-18s %10s runs, nothing found\n' "$name" "${runs:-?}"
  else
    printf '  %-18s %10s runs, FOUND (exit %d): %s\n' "$name" "${runs:-?}" "$status" "$findings/$name.log"
    grep -m3 -E "ERROR|BROKEN|runtime error|Test unit written" "$findings/$name.log" | sed 's/^/      /' || true
    failures+=("fuzz $name")
  fi
done

say "test suite under AddressSanitizer + UndefinedBehaviorSanitizer"
# All but the Ardour session test: Ardour is not built with the sanitizers, so it cannot load a
# module that is (and its own heap faults would be reported as the plug-in's). The Linux suite
# runs it with the ordinary build.
if ! (cd "$asan_dir" && xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
      ctest -j"$(nproc)" -E '^InArdour\.' --timeout 900 --output-on-failure >"$asan_dir/hardening-tests.log" 2>&1); then
  grep -E "tests passed|\*\*\*Failed|Failed|ERROR: AddressSanitizer|runtime error|LeakSanitizer|Tracer caught" \
    "$asan_dir/hardening-tests.log" | head -40 || true
  failures+=("tests under ASan+UBSan")
fi
tail -n 3 "$asan_dir/hardening-tests.log"

#==============================================================================
# The tests that run a real audio thread against the message thread (by name).
race_tests='AudioThread|Concurren|CrossThread|Race|WhileAudio'
say "ThreadSanitizer build"
configure "$tsan_dir" "thread" __SANITIZE_THREAD__ ""
build "$tsan_dir" "$tsan_dir/hardening-build.log" --target zolt_processor_tests zolt_editor_tests

say "audio thread against message thread under ThreadSanitizer"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp"
if ! (cd "$tsan_dir" && xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
      ctest -R "$race_tests" --no-tests=error -j"$(nproc)" --timeout 900 --output-on-failure \
      >"$tsan_dir/hardening-tests.log" 2>&1); then
  grep -E "tests passed|Failed|WARNING: ThreadSanitizer|SUMMARY" "$tsan_dir/hardening-tests.log" | head -40 || true
  failures+=("tests under TSan")
fi
tail -n 3 "$tsan_dir/hardening-tests.log"

#==============================================================================
say "done"
if [ ${#failures[@]} -gt 0 ]; then
  printf 'hardening found problems in: %s\n' "${failures[*]}"
  exit 1
fi
echo "hardening: nothing found"
