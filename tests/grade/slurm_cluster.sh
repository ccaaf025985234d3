# Sourced by what runs work on a one-node Slurm cluster of its own: munged,
# slurmctld and slurmd started with a generated configuration, private
# state folders, a private munge socket and free ports (so that two clusters
# on one machine never meet). Needs root: slurmd starts the tasks as their
# user.
#   start_cluster WORK   starts it, its files under WORK, and exports
#                        SLURM_CONF; fails with a message if it cannot
#   stop_cluster WORK    cancels its jobs and stops every daemon it started

start_cluster() {
  local work=$1
  # munged runs as the munge user, which must reach its folder.
  chmod 755 "$work"
  mkdir -p "$work/munge"
  mungekey -c -k "$work/munge/munge.key"
  chown -R munge:munge "$work/munge"
  chmod 755 "$work/munge"
  runuser -u munge -- /usr/sbin/munged --socket="$work/munge/socket" \
    --key-file="$work/munge/munge.key" --pid-file="$work/munge/munged.pid" \
    --log-file="$work/munge/munged.log" --seed-file="$work/munge/munged.seed" || {
    echo "munged did not start" >&2
    return 1
  }

  # Two free ports, picked by the kernel.
  local ctld_port slurmd_port
  read -r ctld_port slurmd_port < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')
  cluster_node=$(hostname -s)
  export SLURM_CONF=$work/slurm.conf
  cat >"$SLURM_CONF" <<CONF
ClusterName=vexeltest
SlurmctldHost=$cluster_node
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
NodeName=$cluster_node CPUs=$(nproc) State=UNKNOWN
PartitionName=debug Nodes=$cluster_node Default=YES MaxTime=INFINITE State=UP
CONF
  mkdir -p "$work/slurmd" "$work/state"
  /usr/sbin/slurmctld -f "$SLURM_CONF" || {
    echo "slurmctld did not start" >&2
    return 1
  }
  /usr/sbin/slurmd -f "$SLURM_CONF" || {
    echo "slurmd did not start" >&2
    return 1
  }
  local until=$((SECONDS + 60))
  until [ "$(sinfo -h -n "$cluster_node" -o %t 2>/dev/null)" = idle ]; do
    if [ $SECONDS -ge $until ]; then
      echo "the node did not become idle: $(sinfo 2>&1)" >&2
      return 1
    fi
    sleep 0.5
  done
}

stop_cluster() {
  local work=$1 pidfile pid
  # Only this cluster's jobs: the cluster is its own.
  [ -e "$work/slurmctld.pid" ] && timeout 20 scancel -u root 2>/dev/null
  for pidfile in "$work/slurmd.pid" "$work/slurmctld.pid" "$work/munge/munged.pid"; do
    [ -s "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  return 0
}
