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

# Halves of a class in folders of their own, graded one after the other
# into one report folder: together the class. Graded again, a half
# replaces only its own students, so one removed from it leaves the class.
names() { python3 -c '
import csv, sys
print(" ".join(sorted(r["name"] + "=" + r["status"] for r in csv.DictReader(open(sys.argv[1], encoding="utf-8")))))' "$1"; }
mkdir -p "$work/h1/good" "$work/h1/phong" "$work/h2/broken" "$work/h2/empty"
cp "$glsl/sample_shader.vert" "$work/h1/good/shader.vert"
cp "$glsl/sample_shader.frag" "$work/h1/good/shader.frag"
cp "$run/shader.vert" "$run/shader.frag" "$work/h1/phong/"
echo "grade by Friday" >"$work/h1/notes.txt"
printf 'this is not GLSL\n' >"$work/h2/broken/shader.vert"
cp "$work/h2/broken/shader.vert" "$work/h2/broken/shader.frag"
"$grade" "${options[@]}" --out "$work/halves" "$work/h1" >/dev/null
"$grade" "${options[@]}" --out "$work/halves" "$work/h2" >/dev/null || true
got=$(names "$work/halves/grades.csv")
[ "$got" = "broken=compile-error empty=missing-files good=passed phong=failed" ] ||
  { echo "FAIL: two halves give $got" >&2; exit 1; }
grep -q "h1/notes.txt: neither a folder nor an archive" "$work/halves/index.html" ||
  { echo "FAIL: the second half's run forgot what the first half holds" >&2; exit 1; }
mv "$work/h1/phong" "$work/h1/late"
"$grade" "${options[@]}" --out "$work/halves" "$work/h1" >/dev/null
got=$(names "$work/halves/grades.csv")
[ "$got" = "broken=compile-error empty=missing-files good=passed late=failed" ] ||
  { echo "FAIL: a half graded again gives $got" >&2; exit 1; }
rm "$work/h1/notes.txt"
"$grade" "${options[@]}" --out "$work/halves" "$work/h1" >/dev/null
if grep -q "h1/notes.txt" "$work/halves/index.html"; then
  echo "FAIL: a file removed from a half is still named" >&2
  exit 1
fi

# Each part keeps its own list of what is not graded, and the merge names
# every part's: here a link each student's archive holds, left out as the
# archive is unpacked, ann's in part 1/2 and cat's in part 2/2.
mkdir -p "$work/linked"
for who in ann cat; do
  python3 - "$work/linked/$who.zip" "$run" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name in ("shader.vert", "shader.frag"):
        z.write(sys.argv[2] + "/" + name, name)
    link = zipfile.ZipInfo("notes")
    link.create_system = 3
    link.external_attr = 0o120777 << 16
    z.writestr(link, "/etc/passwd")
PY
done
"$grade" "${options[@]}" --out "$work/linked-out" --part 1/2 "$work/linked" >/dev/null 2>&1
"$grade" "${options[@]}" --out "$work/linked-out" --part 2/2 "$work/linked" >/dev/null 2>&1
"$grade" --report-only --out "$work/linked-out" 2>/dev/null
for who in ann cat; do
  grep -q "linked/$who.zip/notes: a link, left out" "$work/linked-out/index.html" ||
    { echo "FAIL: the merge forgot $who's left-out link" >&2; exit 1; }
done

# One student's work graded again into the class's report folder is that
# student: by site id for a course site's folder, by name for a folder
# holding only the student's archive. Only that row changes, and the sheet
# follows; a student of no row is added, and the terminal says so.
site=$work/site
for who in "John Smith_10234" "Ann Lee_10235" "Bo Ma_10236"; do
  mkdir -p "$site/${who}_assignsubmission_file_"
  cp "$run/shader.vert" "$run/shader.frag" "$site/${who}_assignsubmission_file_/"
done
printf 'Identifier,Full name,Grade,Maximum Grade\r\nParticipant 10234,John Smith,,10\r\nParticipant 10235,Ann Lee,,10\r\nParticipant 10236,Bo Ma,,10\r\n' >"$work/sheet.csv"
"$grade" "${options[@]}" --out "$work/again" --gradebook "$work/sheet.csv" "$site" >/dev/null 2>&1 || true
again=$work/resubmitted/"John Smith_10234_assignsubmission_file_"
mkdir -p "$again"
cp "$glsl/sample_shader.vert" "$again/shader.vert"
cp "$glsl/sample_shader.frag" "$again/shader.frag"
"$grade" "${options[@]}" --out "$work/again" --gradebook "$work/sheet.csv" "$again" >/dev/null
got=$(names "$work/again/grades.csv")
[ "$got" = "Ann Lee (10235)=failed Bo Ma (10236)=failed John Smith (10234)=passed" ] ||
  { echo "FAIL: one site folder graded again gives $got" >&2; exit 1; }
grep -q "^Participant 10234,John Smith,10,10" "$work/again/gradebook-filled.csv" ||
  { echo "FAIL: the sheet did not follow" >&2; cat "$work/again/gradebook-filled.csv" >&2; exit 1; }
mkdir -p "$work/only/dan"
cp "$glsl/sample_shader.vert" "$work/only/dan/shader.vert"
cp "$glsl/sample_shader.frag" "$work/only/dan/shader.frag"
(cd "$work/only" && python3 -c 'import shutil; shutil.make_archive("dan", "zip", ".", "dan")')
rm -r "$work/only/dan"
cp -r "$work/whole" "$work/dan-again"
"$grade" "${options[@]}" --out "$work/dan-again" "$work/only" >/dev/null
got=$(names "$work/dan-again/grades.csv")
[ "$got" = "ada=failed bo, jr=passed chloé=compile-error dan=passed eve=failed" ] ||
  { echo "FAIL: one student's archive graded again gives $got" >&2; exit 1; }
mkdir -p "$work/zed"
cp "$run/shader.vert" "$run/shader.frag" "$work/zed/"
"$grade" "${options[@]}" --out "$work/dan-again" "$work/zed" >/dev/null 2>"$work/zed.err"
grep -q "zed is none of the class's students (by site id or name): added as a new row" \
  "$work/zed.err" || { echo "FAIL: a new student is not said" >&2; cat "$work/zed.err" >&2; exit 1; }
[ "$(names "$work/dan-again/grades.csv" | wc -w)" -eq 7 ] ||
  { echo "FAIL: the new student is not a row" >&2; exit 1; }

echo "ok: grades split by folders and by parts, then merged, equal one run's"
cat "$work/parts/grades.csv"
