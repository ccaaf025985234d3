#!/usr/bin/env bash
# Draws the program's icons with its own drawing code and writes them into
# packaging/icons/ (48x48 and 256x256), where the install rules take them
# from. Builds the renderer in Release (build-icons/) and runs it on a
# private Xvfb server with Mesa's software renderer, from an empty folder
# so that the built-in solution shaders are the ones drawn with.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
build="$top/build-icons"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEXEL_TESTS=ON -DVEXEL_SANITIZE=OFF \
  >/dev/null
cmake --build "$build" -j"$(nproc)" --target make_icons
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/tests/make_icons" "$top/packaging/icons"
