#!/usr/bin/env bash
# Installs what is missing, builds the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test under a private Xvfb server
# (Mesa's llvmpipe renders; no GPU needed).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
build="$top/build-test"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVEXEL_TESTS=ON -DVEXEL_BENCH=ON \
  -DVEXEL_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

# System libraries (fontconfig through Xft, GLib/GTK, Mesa) keep allocations
# until exit; the suppressions name only those libraries.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export XDG_DATA_HOME=$(mktemp -d)
export XDG_RUNTIME_DIR=$XDG_DATA_HOME
export LIBGL_ALWAYS_SOFTWARE=1
# Render on the calling thread and keep no shader cache: no Mesa worker
# threads are left running when a test process exits, which is when the
# leak checker stops every thread to look at its stack.
export LP_NUM_THREADS=0
export MESA_SHADER_CACHE_DISABLE=true
cd "$build"
# A test that hangs fails after five minutes under its own name; the GL
# tests set the same limit for themselves.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 300 -j"$(nproc)" "$@"
