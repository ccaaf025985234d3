#!/usr/bin/env bash
# Regenerates shaders/shaders.cpp, the enciphered copy of the shader sources
# that is compiled into the program, through the program's own load path:
# builds the vault-building program, starts it on a private X server in a
# scratch copy of run/ (which holds the student pair) with the solution
# programs of shaders/glsl/ added, waits until it has written "shaders.cpp"
# after its first load, closes it and copies the file into the source tree.
# Commit the result.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
build="$top/build-make-vault"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target vexel-vault
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$top/run/." "$work/"
cp "$top"/shaders/glsl/*.vert "$top"/shaders/glsl/*.frag "$work/"
rm -f "$work/shaders.cpp"
sources=$(find "$work" -maxdepth 1 \( -name '*.vert' -o -name '*.frag' \) | wc -l)

# The file is complete once it exists and the program no longer holds it
# open; the program keeps running (it is the normal workbench) until closed.
session='
cd "$2"
"$1" &
pid=$!
for _ in $(seq 1200); do
  if [ -f shaders.cpp ] && ! ls -l /proc/$pid/fd 2>/dev/null | grep -q "/shaders.cpp$"; then
    kill $pid
    wait $pid || true
    exit 0
  fi
  if ! kill -0 $pid 2>/dev/null; then
    echo "make-vault: the program ended without writing shaders.cpp" >&2
    exit 1
  fi
  sleep 0.1
done
kill $pid
echo "make-vault: no shaders.cpp after two minutes (did the first load fail?)" >&2
exit 1
'
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$session" make-vault \
  "$build/app/vexel-vault" "$work"
# Every source the scene loads is recorded; fewer entries than sources means
# a program was never loaded.
count=$(grep -o 'SHADER_COUNT = [0-9]*' "$work/shaders.cpp" | grep -o '[0-9]*$')
if [ "$count" != "$sources" ]; then
  echo "make-vault: $count entries for $sources shader sources; shaders/shaders.cpp left as it was" >&2
  exit 1
fi
cp "$work/shaders.cpp" "$top/shaders/shaders.cpp"
echo "shaders/shaders.cpp: SHADER_COUNT = $count"
