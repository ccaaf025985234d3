#!/usr/bin/env bash
# The manual's GNU parallel recipe (docs/clusters.md) with this machine as the only host (no
# ssh): the class graded in parts, then --report-only; the merged grades.csv
# must equal one local run's but for the time column.
#   parallel_test.sh VEXEL_GRADE STUDENT_RUN_FOLDER SOLUTION_GLSL_FOLDER SOURCE_FOLDER
set -euo pipefail
grade=$(realpath "$1") run=$(realpath "$2") glsl=$(realpath "$3") source=$(realpath "$4")
source "$(dirname "$0")/class_fixture.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# parallel keeps its state under its home folder: a private one, so that
# runs at the same time never share it.
export PARALLEL_HOME=$work/parallel-home

batch=$work/class
make_class "$batch" "$run" "$glsl"
small=(--views 1 --size 110x120 --timeout 300)
"$grade" "${small[@]}" --jobs 2 --out "$work/local" "$batch"

# The recipe calls vexel-grade by name: a stand-in on the PATH passes the
# small cases on (the options are read wherever they stand).
mkdir -p "$work/bin"
printf '#!/bin/sh\nexec "%s" "$@" %s\n' "$grade" "${small[*]}" >"$work/bin/vexel-grade"
chmod +x "$work/bin/vexel-grade"
export PATH=$work/bin:$PATH
recipe=$(doc_block "$source/docs/clusters.md" "class=")
# Three parts of a class of five: sizes 2, 2 and 1.
export class=$batch out=$work/parallel hosts=: parts=3 options="--tolerance 0"
cd "$work"
# Each part's table comes out whole, as parallel groups a job's output.
timeout 600 bash -euc "$recipe"

if ! diff <(grades_without_time "$work/local/grades.csv") \
  <(grades_without_time "$work/parallel/grades.csv"); then
  echo "FAIL: the grades of the parallel parts differ from one local run's" >&2
  exit 1
fi
echo "ok: the parallel parts' merged grades equal one local run's"
cat "$work/parallel/grades.csv"
