#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it from the run
# folder (the folder holding its shader files, "checkers.png" and "curves/").
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j"$(nproc)"
if [ -z "${DISPLAY:-}" ]; then
  echo "No X display: set DISPLAY, or run under xvfb-run, to see the window." >&2
  exit 1
fi
cd "$top/run"
exec "$top/build/app/vexel" "$@"
