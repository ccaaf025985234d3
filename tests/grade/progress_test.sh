#!/usr/bin/env bash
# The progress line on a terminal while one slow submission runs on after
# the others: it shows how long that one has been grading, never a time
# left that it has already outrun ("00:00 left").
#   progress_test.sh VEXEL_GRADE RUN_FOLDER
set -euo pipefail
grade=$1 run=$2
command -v script >/dev/null || { echo "no script(1) to give the grader a terminal"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/class/fast" "$work/class/slow"
cp "$run/shader.vert" "$run/shader.frag" "$work/class/fast/"
cp "$run/shader.vert" "$work/class/slow/"
# Forty nested sines, 60,000 times a pixel: far longer than the timeout.
python3 - "$work/class/slow/shader.frag" <<'PY'
import sys
body = "x + 1.0"
for _ in range(40):
    body = "sin(%s)" % body
open(sys.argv[1], "w").write("void main() {\n  float x = gl_FragCoord.x;\n"
                             "  for (int i = 0; i < 60000; ++i) x = %s;\n"
                             "  gl_FragColor = vec4(x, 0.0, 0.0, 1.0);\n}\n" % body)
PY
printf -v command '%q ' "$grade" --run "$run" --cases "$run/cases/start.toml" --shapes sphere \
  --views 1 --size 64x64 --timeout 8 --jobs 2 --out "$work/out" "$work/class"
TMPDIR=$work timeout 300 script -qec "$command" "$work/typescript" >/dev/null || true
lines=$(tr '\r' '\n' <"$work/typescript")
if ! grep -q "1/2 done, one still grading after [0-9]* s (the timeout is 8 s)" <<<"$lines"; then
  echo "FAIL: no line for the slow submission's own time:" >&2
  grep -a "done" <<<"$lines" >&2 || true
  exit 1
fi
if grep -q "[01]/2 done, 00:00 left" <<<"$lines"; then
  echo "FAIL: a time left the slow submission had outrun:" >&2
  grep -a "done" <<<"$lines" >&2
  exit 1
fi
echo "ok: progress names the slow submission's time"
