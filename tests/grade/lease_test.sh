#!/usr/bin/env bash
# Two parts of a class graded into one report folder, with one $TMPDIR, as
# from two machines: one part runs in a PID namespace and under a host name
# of its own, where the other's process ids mean nothing. Each must leave
# the other's live run folders alone (their leases are renewed while they
# work: here a lease of 3 s, outlived by each part), both finish, and the
# merged grades equal one local run's. Needs root for the namespaces;
# skipped, and said so, otherwise.
#   lease_test.sh VEXEL_GRADE STUDENT_RUN_FOLDER SOLUTION_GLSL_FOLDER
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
trap '[ -z "$other" ] || kill "$other" 2>/dev/null; rm -rf "$work"' EXIT
batch=$work/class
make_class "$batch" "$run" "$glsl"
# One worker each, so a part's run takes several leases' time.
options=(--views 1 --size 110x120 --timeout 300 --jobs 1)
"$grade" "${options[@]}" --out "$work/local" "$batch" >/dev/null

export TMPDIR=$work/tmp VEXEL_GRADE_LEASE_SECONDS=3
mkdir -p "$TMPDIR"
out=$work/shared
mkdir -p "$out"
# The other node: its own process ids and host name, the same files.
unshare --pid --fork --mount-proc --uts sh -c 'hostname other-node; exec "$@"' sh \
  "$grade" "${options[@]}" --out "$out" --part 2/2 "$batch" >"$work/part2.txt" 2>&1 &
other=$!
# Its run folder exists and its lease has run once over before this part
# starts and looks at it.
for _ in $(seq 600); do
  [ -n "$(find "$out" -maxdepth 1 -name '.vexel-grade-run-*')" ] && break
  sleep 0.1
done
remote=$(find "$out" -maxdepth 1 -name '.vexel-grade-run-*')
[ -n "$remote" ] || { echo "FAIL: the other node made no run folder" >&2; exit 1; }
grep -q "^host other-node$" "$remote/owner" || { echo "FAIL: marker: $(cat "$remote/owner")" >&2; exit 1; }
sleep 4
status=0
"$grade" "${options[@]}" --out "$out" --part 1/2 "$batch" >"$work/part1.txt" 2>&1 || status=$?
wait "$other" || status2=$?
other=
cat "$work/part1.txt" "$work/part2.txt"
# Five students, some failing: 0 or 2, never the run's failure (3).
for s in "$status" "${status2:-0}"; do
  [ "$s" -eq 0 ] || [ "$s" -eq 2 ] || { echo "FAIL: a part ended with status $s" >&2; exit 1; }
done
if grep -q "the run stopped" "$work/part1.txt" "$work/part2.txt"; then
  echo "FAIL: a part lost its run folders" >&2
  exit 1
fi
"$grade" --report-only --out "$out"
if ! diff <(grades_without_time "$work/local/grades.csv") \
  <(grades_without_time "$out/grades.csv"); then
  echo "FAIL: the merged grades differ from one local run's" >&2
  exit 1
fi
leftover=$(find "$out" "$TMPDIR" -maxdepth 1 -name '*vexel-grade-run-*')
[ -z "$leftover" ] || { echo "FAIL: left behind: $leftover" >&2; exit 1; }
echo "ok: two parts in two PID namespaces kept each other's folders; merged grades equal one run's"
