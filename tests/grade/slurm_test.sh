#!/usr/bin/env bash
# The README's Slurm recipe on a real one-node cluster: munged, slurmctld and
# slurmd started here with a generated configuration, private state folders,
# a private munge socket and free ports (so that two clusters on one machine
# never meet); the shipped script graded the class as a job array of parts,
# then a job depending on it ran --report-only. The merged grades.csv must
# equal one local run's but for the time column. Every daemon started here
# is stopped on the way out.
#   slurm_test.sh VEXEL_GRADE STUDENT_RUN_FOLDER SOLUTION_GLSL_FOLDER SOURCE_FOLDER
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  # The daemons must run as root (slurmd starts the tasks as their user).
  echo "SKIP: the Slurm test starts slurmctld and slurmd, which needs root"
  exit 77
fi
grade=$(realpath "$1") run=$(realpath "$2") glsl=$(realpath "$3") source=$(realpath "$4")
source "$(dirname "$0")/class_fixture.sh"

work=$(mktemp -d)
# munged runs as the munge user, which must reach its folder.
chmod 755 "$work"
stop() {
  set +e
  # Only this test's jobs: the cluster is its own.
  [ -e "$work/slurmctld.pid" ] && timeout 20 scancel -u root 2>/dev/null
  for pidfile in "$work/slurmd.pid" "$work/slurmctld.pid" "$work/munge/munged.pid"; do
    [ -s "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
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

# munge with a key, socket and state of its own.
mkdir -p "$work/munge"
mungekey -c -k "$work/munge/munge.key"
chown -R munge:munge "$work/munge"
chmod 755 "$work/munge"
runuser -u munge -- /usr/sbin/munged --socket="$work/munge/socket" \
  --key-file="$work/munge/munge.key" --pid-file="$work/munge/munged.pid" \
  --log-file="$work/munge/munged.log" --seed-file="$work/munge/munged.seed" ||
  fail "munged did not start"

# Two free ports, picked by the kernel.
read -r ctld_port slurmd_port < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')
node=$(hostname -s)
export SLURM_CONF=$work/slurm.conf
cat >"$SLURM_CONF" <<CONF
ClusterName=vexeltest
SlurmctldHost=$node
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge/socket
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SlurmUser=root
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmdSpoolDir=$work/slurmd
StateSaveLocation=$work/state
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
ReturnToService=2
NodeName=$node CPUs=$(nproc) State=UNKNOWN
PartitionName=debug Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
mkdir -p "$work/slurmd" "$work/state"
/usr/sbin/slurmctld -f "$SLURM_CONF" || fail "slurmctld did not start"
/usr/sbin/slurmd -f "$SLURM_CONF" || fail "slurmd did not start"
node_idle() { [ "$(sinfo -h -n "$node" -o %t 2>/dev/null)" = idle ]; }
wait_for 60 node_idle || fail "the node did not become idle: $(sinfo 2>&1)"

batch=$work/class
make_class "$batch" "$run" "$glsl"
# A long deadline: a loaded machine must not turn a grade into "timed-out".
small=(--views 1 --size 110x120 --timeout 300)
"$grade" "${small[@]}" --jobs 2 --out "$work/local" "$batch" || fail "the local run failed"

# The README's lines as a teacher types them, in a folder of the test's own
# (the task tables land where sbatch runs), with the grader on the PATH;
# only the first line, the folders and the number of parts, is the test's.
recipe=$(readme_block "$source/README.md" "export VEXEL_CLASS=") || fail "no Slurm recipe"
mkdir -p "$work/bin"
ln -s "$grade" "$work/bin/vexel-grade"
ln -s "$source/contrib" "$work/contrib"
export PATH=$work/bin:$PATH VEXEL_GRADE_OPTIONS="${small[*]}"
export VEXEL_CLASS=$batch VEXEL_OUT=$work/cluster parts=2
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

if ! diff <(grades_without_time "$work/local/grades.csv") \
  <(grades_without_time "$work/cluster/grades.csv"); then
  fail "the grades of the Slurm array differ from one local run's"
fi
echo "ok: the Slurm array's merged grades equal one local run's"
cat "$work/cluster/grades.csv"
