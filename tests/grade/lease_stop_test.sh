#!/usr/bin/env bash
# A part of a class stopped (as by Ctrl-Z, a sleeping laptop or a
# suspended cluster job) for longer than its lease, on "another node" (a PID
# namespace and host name of its own), while the other part runs into the
# same report folder and takes its folders for a dead run's. When it goes
# on, it either finishes its part or ends with a message that names the
# cause; it never removes or damages anything outside its own run folder:
# the teacher's file beside the report folder and the report's earlier
# results survive, and the class merges to one local run's grades. Needs
# root for the namespaces; skipped, and said so, otherwise.
#   lease_stop_test.sh VEXEL_GRADE STUDENT_RUN_FOLDER SOLUTION_GLSL_FOLDER
set -euo pipefail
grade=$(realpath "$1") run=$(realpath "$2") glsl=$(realpath "$3")
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: a PID and UTS namespace of its own (unshare) needs root"
  exit 77
fi
if ! unshare --pid --fork --mount-proc --uts true 2>/dev/null; then
  echo "skipped: this machine refuses unshare --pid --fork --mount-proc --uts"
  exit 77
fi
source "$(dirname "$0")/class_fixture.sh"
work=$(mktemp -d)
other=
stopped=()
# The stopped part's processes, and those it made: every one of them, as a
# terminal's Ctrl-Z stops its whole job.
tree() {
  local pid=$1 child
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do tree "$child"; done
}
cleanup() {
  [ ${#stopped[@]} -eq 0 ] || kill -CONT "${stopped[@]}" 2>/dev/null || true
  [ -z "$other" ] || kill "$other" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
batch=$work/class
make_class "$batch" "$run" "$glsl"
options=(--views 1 --size 110x120 --timeout 300 --jobs 1)
"$grade" "${options[@]}" --out "$work/local" "$batch" >/dev/null || true

# The report folder holds the class's earlier results, and the teacher
# keeps a file beside it.
out=$work/shared
cp -r "$work/local" "$out"
echo "keep me" >"$work/teacher.txt"
earlier=$(cd "$out" && find . -name result.json | sort)

export TMPDIR=$work/tmp VEXEL_GRADE_LEASE_SECONDS=2
mkdir -p "$TMPDIR"
# Part 1 on the other node grades its students again (--force), so it
# puts results in place as it goes.
unshare --pid --fork --mount-proc --uts sh -c 'hostname other-node; exec "$@"' sh \
  "$grade" "${options[@]}" --force --out "$out" --part 1/2 "$batch" >"$work/part1.txt" 2>&1 &
other=$!
# Stopped while a worker of its grades a student.
for _ in $(seq 1200); do
  [ -n "$(find "$out" -maxdepth 2 -path '*/.vexel-grade-run-*/new-*' 2>/dev/null)" ] && break
  sleep 0.05
done
mapfile -t stopped < <(tree "$other")
kill -STOP "${stopped[@]}"
echo "stopped: ${stopped[*]}"
# Beyond its lease, the other part runs and takes its folders.
sleep 5
status2=0
"$grade" "${options[@]}" --force --out "$out" --part 2/2 "$batch" >"$work/part2.txt" 2>&1 ||
  status2=$?
kill -CONT "${stopped[@]}"
stopped=()
status1=0
wait "$other" || status1=$?
other=
echo "--- part 1 (stopped, exit $status1)"
cat "$work/part1.txt"
echo "--- part 2 (exit $status2)"
cat "$work/part2.txt"
fail=0
[ "$(cat "$work/teacher.txt")" = "keep me" ] || { echo "FAIL: the file beside the report folder is gone" >&2; fail=1; }
now=$(cd "$out" && find . -name result.json | sort)
[ "$now" = "$earlier" ] || { echo "FAIL: results lost: $(comm -23 <(echo "$earlier") <(echo "$now"))" >&2; fail=1; }
[ "$status2" -eq 0 ] || [ "$status2" -eq 2 ] || { echo "FAIL: part 2 ended with $status2" >&2; fail=1; }
# The stopped part finished its students, or said why it could not.
if [ "$status1" -ne 0 ] && [ "$status1" -ne 2 ]; then
  if ! grep -q "another run took this run for dead" "$work/part1.txt"; then
    echo "FAIL: part 1 ended with $status1 and did not say why" >&2
    fail=1
  fi
fi
# Every student has a result; run again, the stopped part grades what it
# left, and the class is one local run's.
"$grade" "${options[@]}" --out "$out" --part 1/2 "$batch" >/dev/null 2>&1 || true
"$grade" --report-only --out "$out" >/dev/null 2>&1 || true
if ! diff <(grades_without_time "$work/local/grades.csv") <(grades_without_time "$out/grades.csv"); then
  echo "FAIL: the merged grades differ from one local run's" >&2
  fail=1
fi
leftover=$(find "$out" "$TMPDIR" -maxdepth 1 -name '*vexel-grade-run-*')
[ -z "$leftover" ] || { echo "FAIL: left behind: $leftover" >&2; fail=1; }
[ "$fail" -eq 0 ] || exit 1
echo "ok: a part stopped beyond its lease ended cleanly (exit $status1) and harmed nothing outside its folder"
