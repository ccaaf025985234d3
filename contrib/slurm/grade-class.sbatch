#!/usr/bin/env bash
# Grades a class on a Slurm cluster as a job array: task K of N grades the
# K-th of N parts of the class (by a hash of each submission's name, so
# tasks that start hours apart still share the class out exactly) with
# one vexel-grade run, so the driver starts and the reference is drawn once
# per task, not once per student. The tasks write into one report folder,
# on a file system every node sees; the class page and grades.csv are built
# once, after the array, by a job that depends on it:
#
#   job=$(sbatch --parsable contrib/slurm/grade-class.sbatch)
#   sbatch --dependency=afterany:$job --wrap 'vexel-grade --report-only --out /shared/grade-report'
#
# The number of tasks is the array's size: change "--array" below, or give
# "sbatch --array=1-20 ..." (always 1-N, or 0-(N-1)). The variables below
# are the ones a teacher sets, here or in the environment of sbatch (which
# passes it on to the tasks).
#SBATCH --job-name=vexel-grade
#SBATCH --array=1-8
#SBATCH --cpus-per-task=2
#SBATCH --output=vexel-grade-%A_%a.out

# The folder whose sub-folders are the students' submissions.
: "${VEXEL_CLASS:=/shared/homework}"
# The report folder, the same path on every node.
: "${VEXEL_OUT:=/shared/grade-report}"
# Further options, the same for every task, e.g. "--reference sample_ward".
: "${VEXEL_GRADE_OPTIONS:=}"
# The grader, when it is not on the PATH of the nodes.
: "${VEXEL_GRADE:=vexel-grade}"
set -uo pipefail

if [ -z "${SLURM_ARRAY_TASK_ID:-}" ] || [ -z "${SLURM_ARRAY_TASK_COUNT:-}" ]; then
  echo "grade-class.sbatch: run it as a job array (sbatch --array=1-N $0)" >&2
  exit 1
fi
part=$((SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN + 1))
read -r -a options <<<"$VEXEL_GRADE_OPTIONS"
# Each task grades its slice with as many workers as it was given cores.
exec "$VEXEL_GRADE" --jobs "${SLURM_CPUS_PER_TASK:-1}" --part "$part/$SLURM_ARRAY_TASK_COUNT" \
  --out "$VEXEL_OUT" "${options[@]}" "$VEXEL_CLASS"
