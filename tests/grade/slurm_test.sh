#!/usr/bin/env bash
# The manual's Slurm recipe (docs/clusters.md) on a real one-node cluster of the test's own
# (see slurm_cluster.sh): the shipped script graded the class as a job array
# of parts, then a job depending on it ran --report-only. The merged grades.csv must
# equal one local run's but for the time column. Every daemon started here
# is stopped on the way out. With NODES 2, the cluster has two nodes whose
# processes cannot see each other's (see slurm_cluster.sh): the array's two
# tasks run one on each at once, into one report folder and one $TMPDIR,
# with leases short enough to run out if they were not renewed.
#   slurm_test.sh VEXEL_GRADE STUDENT_RUN_FOLDER SOLUTION_GLSL_FOLDER SOURCE_FOLDER [NODES]
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  # The daemons must run as root (slurmd starts the tasks as their user).
  echo "SKIP: the Slurm test starts slurmctld and slurmd, which needs root"
  exit 77
fi
grade=$(realpath "$1") run=$(realpath "$2") glsl=$(realpath "$3") source=$(realpath "$4")
nodes=${5:-1}
source "$(dirname "$0")/class_fixture.sh"
source "$(dirname "$0")/slurm_cluster.sh"

work=$(mktemp -d)
stop() {
  set +e
  stop_cluster "$work"
  rm -rf "$work"
}
trap stop EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.log "$work"/*.out; do
    [ -f "$log" ] && { echo "--- $log"; tail -n 30 "$log"; }
  done >&2
  exit 1
}
# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1
  shift
  local until=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $until ] || return 1
    sleep 0.5
  done
}

start_cluster "$work" "$nodes" || fail "the cluster did not start"

batch=$work/class
make_class "$batch" "$run" "$glsl"
# A long deadline: a loaded machine must not turn a grade into "timed-out".
small=(--views 1 --size 110x120 --timeout 300)
"$grade" "${small[@]}" --jobs 2 --out "$work/local" "$batch" || fail "the local run failed"

# The page's lines as a teacher types them, in a folder of the test's own
# (the task tables land where sbatch runs), with the grader on the PATH;
# only the first line, the folders and the number of parts, is the test's.
recipe=$(doc_block "$source/docs/clusters.md" "export VEXEL_CLASS=") || fail "no Slurm recipe"
mkdir -p "$work/bin"
ln -s "$grade" "$work/bin/vexel-grade"
ln -s "$source/contrib" "$work/contrib"
export PATH=$work/bin:$PATH VEXEL_GRADE_OPTIONS="${small[*]}"
export VEXEL_CLASS=$batch VEXEL_OUT=$work/cluster parts=2
if [ "$nodes" -eq 2 ]; then
  # sbatch passes the environment on to the tasks.
  export TMPDIR=$work/shared-tmp VEXEL_GRADE_LEASE_SECONDS=3
  mkdir -p "$TMPDIR"
fi
cd "$work"
timeout 120 bash -euc "$recipe" || fail "the recipe's commands failed"
queue_empty() { [ -z "$(squeue -h 2>/dev/null)" ]; }
# Within ctest's limit for the test, so the daemons are always stopped here.
wait_for $((750 - SECONDS)) queue_empty || fail "the jobs did not finish in time: $(squeue 2>&1)"
# Every job of this private cluster: the array's two tasks and the reports.
codes=$(scontrol show job 2>/dev/null | grep -o ' ExitCode=[0-9:]*' || true)
[ "$(grep -c 'ExitCode=0:0$' <<<"$codes")" -eq 3 ] && [ "$(wc -l <<<"$codes")" -eq 3 ] ||
  fail "the jobs ended with:$codes"
cat "$work"/vexel-grade-*.out
if [ "$nodes" -eq 2 ]; then
  ran=$(scontrol show job 2>/dev/null | grep -o ' NodeList=node-[ab]' | sort -u | wc -l)
  [ "$ran" -eq 2 ] || fail "the tasks did not run on both nodes"
  ! grep -q "the run stopped" "$work"/vexel-grade-*.out || fail "a task lost its run folders"
fi

if ! diff <(grades_without_time "$work/local/grades.csv") \
  <(grades_without_time "$work/cluster/grades.csv"); then
  fail "the grades of the Slurm array differ from one local run's"
fi
echo "ok: the Slurm array's merged grades equal one local run's"
cat "$work/cluster/grades.csv"
