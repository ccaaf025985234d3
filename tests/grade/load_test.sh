#!/usr/bin/env bash
# A class graded with the default limits on an idle machine, then again
# while eight busy processes per core run beside it: the same statuses,
# for the limit counts the processor time a student's grading takes, not
# the wall time a loaded machine stretches it to. A program far too slow
# is still stopped, within the wall-clock backstop.
#   load_test.sh VEXEL_GRADE STUDENT_RUN_FOLDER SOLUTION_GLSL_FOLDER
# Every busy loop ends by itself (timeout) should this script be killed
# outright, and is killed when it ends.
set -euo pipefail
grade=$1 run=$2 glsl=$3
work=$(mktemp -d)
busy=()
cleanup() {
  if [ ${#busy[@]} -gt 0 ]; then kill "${busy[@]}" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
export TMPDIR=$work

# Two correct students and two with mistakes (the shipped student pair).
batch=$work/batch
mkdir -p "$batch/ann" "$batch/bea" "$batch/cal" "$batch/dee"
for s in ann cal; do
  cp "$glsl/sample_shader.vert" "$batch/$s/shader.vert"
  cp "$glsl/sample_shader.frag" "$batch/$s/shader.frag"
done
for s in bea dee; do cp "$run/shader.vert" "$run/shader.frag" "$batch/$s/"; done
printf '\n// my own\n' >>"$batch/dee/shader.frag"

statuses() {
  python3 - "$1" <<'PY'
import glob, json, sys
for f in sorted(glob.glob(sys.argv[1] + "/*/result.json")):
    j = json.load(open(f, encoding="utf-8"))
    print(j["name"], j["status"])
PY
}
seconds() {
  python3 - "$1" <<'PY'
import glob, json, sys
for f in sorted(glob.glob(sys.argv[1] + "/*/result.json")):
    j = json.load(open(f, encoding="utf-8"))
    print("  %s %s %.1f s" % (j["name"], j["status"], j["seconds"]))
PY
}

# Bounded: no grade here may take more than a few minutes, loaded or not.
run_grade() { timeout 600 "$grade" --run "$run" "$@"; }

start=$(date +%s)
run_grade --out "$work/idle" "$batch" >"$work/idle.txt" 2>&1 || {
  cat "$work/idle.txt"
  echo "FAIL: the idle run failed" >&2
  exit 1
}
idle=$(statuses "$work/idle")
echo "idle ($(($(date +%s) - start)) s):"
seconds "$work/idle"
expected=$'ann passed\nbea failed\ncal passed\ndee failed'
[ "$idle" = "$expected" ] || { echo "FAIL: idle statuses: $idle" >&2; exit 1; }

cores=$(nproc)
for _ in $(seq $((8 * cores))); do
  timeout 900 bash -c 'while :; do :; done' &
  busy+=($!)
done
sleep 1

start=$(date +%s)
status=0
run_grade --out "$work/loaded" "$batch" >"$work/loaded.txt" 2>&1 || status=$?
loaded=$(statuses "$work/loaded")
echo "under $((8 * cores)) busy processes on $cores cores ($(($(date +%s) - start)) s):"
seconds "$work/loaded"
if [ "$loaded" != "$idle" ] || [ "$status" != 0 ]; then
  cat "$work/loaded.txt"
  echo "FAIL: under load the statuses are (exit $status):" >&2
  echo "$loaded" >&2
  exit 1
fi

# 60,000 rounds of forty nested sines per pixel (llvmpipe cuts a loop that
# never ends short, so the work is in the loop's body): under the same
# load, stopped at its 2 s of processor time, or at the latest at the
# backstop, thirty times that in wall time.
slow=$work/slow-class/zed
mkdir -p "$slow"
cp "$run/shader.vert" "$slow/"
python3 - "$slow/shader.frag" <<'PY'
import sys
body = "x + 1.0"
for _ in range(40):
    body = "sin(" + body + ")"
open(sys.argv[1], "w").write(
    "void main() {\n  float x = gl_FragCoord.x;\n"
    "  for (int i = 0; i < 60000; ++i) x = " + body + ";\n"
    "  gl_FragColor = vec4(x, 0.0, 0.0, 1.0);\n}\n")
PY
start=$(date +%s)
status=0
run_grade --timeout 2 --views 1 --size 64x64 --out "$work/slow-out" "$slow" \
  >"$work/slow.txt" 2>&1 || status=$?
took=$(($(date +%s) - start))
echo "the slow program under load: exit $status in $took s"
seconds "$work/slow-out"
[ "$(statuses "$work/slow-out")" = "zed timed-out" ] || {
  cat "$work/slow.txt"
  echo "FAIL: the slow program is not timed-out" >&2
  exit 1
}
[ "$status" = 2 ] || { echo "FAIL: exit $status for a timed-out student" >&2; exit 1; }
grep -q -- "--retry" "$work/slow.txt" || { echo "FAIL: no next step named" >&2; exit 1; }
# Stopped within the backstop of 60 s.
python3 - "$work/slow-out/zed/result.json" <<'PY'
import json, sys
seconds = json.load(open(sys.argv[1]))["seconds"]
sys.exit(0 if seconds <= 61 else "FAIL: the slow program took %s s" % seconds)
PY
echo "PASS"
