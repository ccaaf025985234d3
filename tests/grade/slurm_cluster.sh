# Sourced by what runs work on a Slurm cluster of its own: munged,
# slurmctld and slurmd started with a generated configuration, private
# state folders, a private munge socket and free ports (so that two clusters
# on one machine never meet). Needs root: slurmd starts the tasks as their
# user. With two nodes, each node's slurmd runs in a PID and UTS namespace
# of its own under its node name, as on two machines sharing the files:
# neither node's processes can see the other's.
#   start_cluster WORK [NODES]  starts it (1 node, or 2), its files under
#                        WORK, and exports SLURM_CONF; fails with a
#                        message if it cannot
#   stop_cluster WORK    cancels its jobs and stops every daemon it started

start_cluster() {
  local work=$1 nodes=${2:-1}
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

  # Free ports, picked by the kernel.
  local ctld_port slurmd_port second_port
  read -r ctld_port slurmd_port second_port < <(python3 -c '
import socket
s = [socket.socket() for _ in range(3)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')
  cluster_node=$(hostname -s)
  local node_lines="NodeName=$cluster_node CPUs=$(nproc) State=UNKNOWN"
  local partition_nodes=$cluster_node
  if [ "$nodes" -eq 2 ]; then
    # Two cores each, as the recipe's tasks ask, whatever this machine has.
    node_lines="NodeName=node-a NodeHostname=node-a NodeAddr=127.0.0.1 Port=$slurmd_port CPUs=2 State=UNKNOWN
NodeName=node-b NodeHostname=node-b NodeAddr=127.0.0.1 Port=$second_port CPUs=2 State=UNKNOWN"
    partition_nodes=node-a,node-b
  fi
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
SlurmdPidFile=$work/slurmd-%n.pid
SlurmdSpoolDir=$work/slurmd-%n
StateSaveLocation=$work/state
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd-%n.log
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
ReturnToService=2
$node_lines
PartitionName=debug Nodes=$partition_nodes Default=YES MaxTime=INFINITE State=UP
CONF
  mkdir -p "$work/state"
  /usr/sbin/slurmctld -f "$SLURM_CONF" || {
    echo "slurmctld did not start" >&2
    return 1
  }
  if [ "$nodes" -eq 2 ]; then
    local node
    for node in node-a node-b; do
      mkdir -p "$work/slurmd-$node"
      # In the foreground as its namespace's first process: the namespace
      # lasts as long as the daemon.
      unshare --uts --pid --fork --mount-proc sh -c 'hostname "$1"; exec /usr/sbin/slurmd -D -f "$2"' \
        sh "$node" "$SLURM_CONF" >"$work/slurmd-$node.out" 2>&1 &
      echo $! >"$work/unshare-$node.pid"
    done
  else
    mkdir -p "$work/slurmd-$cluster_node"
    /usr/sbin/slurmd -f "$SLURM_CONF" || {
      echo "slurmd did not start" >&2
      return 1
    }
  fi
  local until=$((SECONDS + 60))
  until [ "$(sinfo -h -n "$partition_nodes" -o %t 2>/dev/null | sort -u)" = idle ]; do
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
  # A node's slurmd in a namespace of its own is the child of the unshare
  # started for it; the pid in its pid file is its namespace's.
  for pidfile in "$work"/unshare-*.pid; do
    [ -s "$pidfile" ] || continue
    pid=$(ps -o pid= --ppid "$(cat "$pidfile")" | tr -d ' ')
    [ -n "$pid" ] && echo "$pid" >"$pidfile.daemon"
  done
  for pidfile in "$work"/unshare-*.pid.daemon "$work/slurmd-$(hostname -s).pid" \
    "$work/slurmctld.pid" "$work/munge/munged.pid"; do
    [ -s "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  return 0
}
