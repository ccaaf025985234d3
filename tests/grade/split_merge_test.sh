#!/usr/bin/env bash
# A batch split in two, as between two machines: two vexel-grade runs over
# the halves into one output folder, then one --report-only, give the same
# grades.csv as one run over the whole batch (but for the time column).
#   split_merge_test.sh VEXEL_GRADE STUDENT_RUN_FOLDER SOLUTION_GLSL_FOLDER
set -euo pipefail
grade=$1 run=$2 glsl=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
batch=$work/batch
mkdir -p "$batch/ada" "$batch/bo, jr" "$batch/chloé" "$batch/dan"
cp "$run/shader.vert" "$run/shader.frag" "$batch/ada/"
cp "$glsl/sample_shader.vert" "$batch/bo, jr/shader.vert"
cp "$glsl/sample_shader.frag" "$batch/bo, jr/shader.frag"
cp "$run/shader.vert" "$run/shader.frag" "$batch/chloé/"
echo "this is not GLSL" >>"$batch/chloé/shader.frag"
cp "$run/shader.vert" "$batch/dan/"
options=(--views 1 --size 110x120 --jobs 2)

"$grade" "${options[@]}" --out "$work/whole" "$batch"
"$grade" "${options[@]}" --out "$work/split" "$batch/ada" "$batch/bo, jr"
"$grade" "${options[@]}" --out "$work/split" "$batch/chloé" "$batch/dan"
"$grade" --report-only --out "$work/split"

without_time() {
  python3 -c '
import csv, sys
for row in csv.reader(open(sys.argv[1], newline="", encoding="utf-8")):
    print(row[:-1])' "$1"
}
if ! diff <(without_time "$work/whole/grades.csv") <(without_time "$work/split/grades.csv"); then
  echo "FAIL: the merged grades differ from one run's" >&2
  exit 1
fi
rows=$(without_time "$work/split/grades.csv" | wc -l)
[ "$rows" -eq 5 ] || { echo "FAIL: $rows lines in grades.csv" >&2; exit 1; }
[ -f "$work/split/index.html" ] || { echo "FAIL: no index.html after --report-only" >&2; exit 1; }
echo "ok: split and merged grades equal one run's"
cat "$work/split/grades.csv"
