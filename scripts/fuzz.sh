#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a bounded time, one after the
# other. Usage: scripts/fuzz.sh [seconds per target, default 60] [target...]
# Targets: curve_file vault_hex image_loader polymesh gradebook (all by default).
#
# Each run starts from the committed corpus fuzz/corpus/<target>/; the inputs
# that reach new code are then merged into it (libFuzzer's -merge=1 adds only
# those, so the committed corpus stays small). A fault is reported with
# the input saved under build-fuzz-clang/artifacts/<target>/; the other
# targets still run, and the script ends with a failure.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(curve_file vault_hex image_loader polymesh gradebook)

bash "$top/scripts/setup.sh" clang
if ! command -v clang++ >/dev/null; then
  echo "clang++ with libFuzzer is needed (Debian package clang)." >&2
  exit 1
fi
build="$top/build-fuzz-clang"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVEXEL_FUZZ=ON -DVEXEL_SANITIZE=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

# The same sanitizer settings as the tests; the suppressions name only
# allocations that system libraries keep.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

failed=()
for t in "${targets[@]}"; do
  corpus="$top/fuzz/corpus/$t"
  found="$build/found/$t"
  artifacts="$build/artifacts/$t"
  rm -rf "$found" "$build/tmp"
  mkdir -p "$corpus" "$found" "$artifacts" "$build/tmp"
  echo "== $t: $seconds s"
  status=0
  TMPDIR="$build/tmp" "$build/fuzz/fuzz_$t" "$found" "$corpus" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    >"$build/$t.log" 2>&1 || status=$?
  grep -E '^(#[0-9]+ +(INITED|DONE)|stat::number_of_executed_units)' "$build/$t.log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$build/$t.log" >&2
    echo "$t found a fault: see $build/$t.log and $artifacts/" >&2
    failed+=("$t")
    continue
  fi
  TMPDIR="$build/tmp" "$build/fuzz/fuzz_$t" -merge=1 "$corpus" "$found" 2>&1 | grep -E 'MERGE-OUTER: [0-9]+ new files' || true
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Faults found by: ${failed[*]}" >&2
  exit 1
fi
