#!/usr/bin/env bash
# A batch split as between machines, into one output folder, then one
# --report-only, gives the same grades.csv as one run over the whole batch
# (but for the time column): split by folders, and split by --part, whose
# runs leave the class reports to --report-only.
#   split_merge_test.sh VEXEL_GRADE STUDENT_RUN_FOLDER SOLUTION_GLSL_FOLDER
set -euo pipefail
grade=$1 run=$2 glsl=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
batch=$work/batch
source "$(dirname "$0")/class_fixture.sh"
make_class "$batch" "$run" "$glsl"
# A long deadline: a loaded machine must not turn a grade into "timed-out".
options=(--views 1 --size 110x120 --jobs 2 --timeout 300)

"$grade" "${options[@]}" --out "$work/whole" "$batch"
"$grade" "${options[@]}" --out "$work/split" "$batch/ada" "$batch/bo, jr"
"$grade" "${options[@]}" --out "$work/split" "$batch/chloé" "$batch/dan" "$batch/eve"
"$grade" --report-only --out "$work/split"

# Parts by each submission's own name: together the class, once each.
"$grade" "${options[@]}" --out "$work/parts" --part 1/2 "$batch" >"$work/part1.txt"
"$grade" "${options[@]}" --out "$work/parts" --part 2/2 "$batch" >"$work/part2.txt"
cat "$work/part1.txt" "$work/part2.txt"
graded() { tail -n +2 "$1" | cut -d' ' -f1 | sort | tr '\n' ' '; }
both=$( (graded "$work/part1.txt" && graded "$work/part2.txt") | tr ' ' '\n' | grep -v '^$' |
  sort | tr '\n' ' ')
[ "$both" = "ada bo, chloé dan eve " ] || { echo "FAIL: the parts hold $both" >&2; exit 1; }
if [ -e "$work/parts/grades.csv" ] || [ -e "$work/parts/index.html" ] ||
  [ -n "$(find "$work/parts" -mindepth 2 -name index.html)" ]; then
  echo "FAIL: a part run wrote class reports" >&2
  exit 1
fi
# A part beyond the class's size is no error: a job array may have more
# tasks than a class has students (none of the five falls in part 4/7).
"$grade" "${options[@]}" --out "$work/parts" --part 4/7 "$batch" | grep -q "holds no submission"
"$grade" --report-only --out "$work/parts"

# A student who arrives between two tasks' starts moves nobody else: part
# 1/2 of the grown class is part 1/2 as it was, and perhaps the newcomer.
cp -r "$work/parts" "$work/grown"
mkdir "$batch/fay" && cp "$run/shader.vert" "$run/shader.frag" "$batch/fay/"
"$grade" "${options[@]}" --out "$work/grown" --part 1/2 "$batch" >"$work/grown1.txt"
"$grade" "${options[@]}" --out "$work/grown" --part 2/2 "$batch" >"$work/grown2.txt"
for k in 1 2; do
  before=$(graded "$work/part$k.txt") after=$(graded "$work/grown$k.txt" | sed 's/fay //')
  [ "$before" = "$after" ] || { echo "FAIL: part $k/2 was $before, is $after" >&2; exit 1; }
done
grep -q "^fay " "$work/grown1.txt" "$work/grown2.txt" || { echo "FAIL: fay graded nowhere" >&2; exit 1; }
rm -r "$batch/fay"
# A part that died: the merge names the students with no result.
rm -r "$work/grown/dan" "$work/grown/eve"
status=0
"$grade" --report-only --out "$work/grown" 2>"$work/merge.err" || status=$?
cat "$work/merge.err"
[ "$status" -eq 2 ] || { echo "FAIL: the merge of a class with gaps ended with $status" >&2; exit 1; }
grep -q "2 students of the class have no result: dan, eve" "$work/merge.err" ||
  { echo "FAIL: the merge did not name the students with no result" >&2; exit 1; }

for merged in split parts; do
  if ! diff <(grades_without_time "$work/whole/grades.csv") \
    <(grades_without_time "$work/$merged/grades.csv"); then
    echo "FAIL: the grades merged from the $merged runs differ from one run's" >&2
    exit 1
  fi
  [ -f "$work/$merged/index.html" ] || { echo "FAIL: no index.html in $merged" >&2; exit 1; }
done
rows=$(grades_without_time "$work/split/grades.csv" | wc -l)
[ "$rows" -eq 6 ] || { echo "FAIL: $rows lines in grades.csv" >&2; exit 1; }
echo "ok: grades split by folders and by parts, then merged, equal one run's"
cat "$work/parts/grades.csv"
