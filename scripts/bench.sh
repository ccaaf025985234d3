#!/usr/bin/env bash
# Builds the benchmarks in Release and runs each one under a private Xvfb
# server. Every benchmark prints its own ratios, measured side by side.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
build="$top/build-bench"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEXEL_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$top/run"
for b in "$build"/bench/*Bench; do
  echo "== $(basename "$b")"
  xvfb-run -a -s "-screen 0 1280x1024x24" "$b" "$@"
done
