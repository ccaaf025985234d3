#!/usr/bin/env bash
# A class graded on a one-node Slurm cluster started here (the tests' own
# recipe, see tests/grade/slurm_cluster.sh) as the manual says (docs/clusters.md): the shipped
# script as a job array of two parts, then the reports as a job that
# depends on it. Its total time, from the first sbatch to the last job's
# end, against one local run of the same class on the same machine with
# --jobs set to the cores. Only shown: the array's tasks each ask for two
# cores, so on this two-core node they run one after the other, and what
# the figure shows is what the cluster's scheduling and the extra driver
# start-ups, reference drawings and report rebuild cost.
# Prints "RESULT grade_slurm_vs_local_total_time <median> - <lowest>
# <highest>", as the other benchmarks do. Needs root, as the cluster does.
#   slurm_bench.sh VEXEL_GRADE SOURCE_FOLDER [BLOCKS]
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the Slurm benchmark starts slurmctld and slurmd, which needs root"
  exit 0
fi
grade=$(realpath "$1") source=$(realpath "$2") blocks=${3:-3}
source "$source/tests/grade/slurm_cluster.sh"
source "$source/tests/grade/class_fixture.sh"

work=$(mktemp -d)
trap 'stop_cluster "$work"; rm -rf "$work"' EXIT
start_cluster "$work"

# The batch GradeBench grades: 40 copies of the shipped student pair.
class=$work/class
for i in $(seq -w 0 39); do
  mkdir -p "$class/student$i"
  cp "$source/run/shader.vert" "$source/run/shader.frag" "$class/student$i/"
done
recipe=$(doc_block "$source/docs/clusters.md" "export VEXEL_CLASS=")
mkdir -p "$work/bin"
ln -s "$grade" "$work/bin/vexel-grade"
ln -s "$source/contrib" "$work/contrib"
export PATH=$work/bin:$PATH VEXEL_CLASS=$class parts=2
cd "$work"

now() { date +%s.%N; }
since() { awk -v a="$(now)" -v b="$1" 'BEGIN { print a - b }'; }
ratios=()
for b in $(seq "$blocks"); do
  rm -rf "$work/local" "$work/cluster"
  begin=$(now)
  vexel-grade --jobs "$(nproc)" --out "$work/local" "$class" >/dev/null
  local_time=$(since "$begin")

  export VEXEL_OUT=$work/cluster
  begin=$(now)
  bash -euc "$recipe" >/dev/null
  # Until the array and the reports' job have left the queue.
  while [ -n "$(squeue -h 2>/dev/null)" ]; do sleep 0.1; done
  cluster_time=$(since "$begin")
  [ -s "$work/cluster/grades.csv" ] || {
    echo "the Slurm run wrote no grades.csv" >&2
    exit 1
  }
  printf '40 submissions: one local run %.1f s, Slurm array of %d parts and reports %.1f s\n' \
    "$local_time" "$parts" "$cluster_time"
  ratios+=("$(awk -v a="$cluster_time" -v b="$local_time" 'BEGIN { print a / b }')")
done
printf '%s\n' "${ratios[@]}" | sort -g | awk '{ v[NR] = $1 } END {
  m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "RESULT grade_slurm_vs_local_total_time %.3f - %.3f %.3f\n", m, v[1], v[NR] }'
