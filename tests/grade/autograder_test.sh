#!/usr/bin/env bash
# Runs contrib/autograder/run_autograder in a temporary folder laid out as a
# course platform lays out /autograder (submission/, results/) and reads the
# results file it leaves with Python's json module.
#   autograder_test.sh RUN_AUTOGRADER stub REPORT_FIXTURE_TOOL STUB_GRADER
#     the script's own work: the submission found inside a handed-in
#     folder, the options passed on, and a results file that says why when
#     the grader cannot grade at all;
#   autograder_test.sh RUN_AUTOGRADER real VEXEL_GRADE STUDENT_RUN_FOLDER
#     the real grader on the shipped student pair (Phong, so some cases
#     fail against the Blinn-Phong solution).
set -euo pipefail
script=$1 mode=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export AUTOGRADER_ROOT=$work/autograder
mkdir -p "$AUTOGRADER_ROOT/submission/handin folder" "$AUTOGRADER_ROOT/results"
check() {  # check PYTHON_EXPRESSION: evaluated with r = the results file
  python3 - "$AUTOGRADER_ROOT/results/results.json" "$1" <<'PY'
import json, math, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
if not eval("(" + sys.argv[2] + ")"):
    sys.exit("FAIL: %s\nresults: %s" % (sys.argv[2], json.dumps(r, indent=1)[:2000]))
PY
}

if [ "$mode" = stub ]; then
  export FAKE_GRADE_FIXTURE=$3 FAKE_GRADE_ARGS=$work/args VEXEL_GRADE=$4
  echo "void main() {}" >"$AUTOGRADER_ROOT/submission/handin folder/shader.frag"
  VEXEL_POINTS=30 VEXEL_GRADE_OPTIONS="--reference sample_ward --views 2" bash "$script"
  check 'r["max_score"] == 30 and 0 < r["score"] < 30 and len(r["tests"]) == 2'
  expected=(--out --results-json "$AUTOGRADER_ROOT/results/results.json" --points 30
    --reference sample_ward --views 2 "$AUTOGRADER_ROOT/submission/handin folder")
  mapfile -t args <"$work/args"
  # The output folder is a fresh temporary one; the rest exactly as given.
  if [ "${#args[@]}" -ne 11 ] || [ "${args[*]:0:1}" != --out ] ||
    [ "${args[*]:2}" != "${expected[*]:1}" ]; then
    echo "FAIL: grader called with: ${args[*]}" >&2
    exit 1
  fi
  if [ -e "${args[1]}" ]; then
    echo "FAIL: the temporary output folder ${args[1]} was left behind" >&2
    exit 1
  fi
  echo "ok: nested submission found, options passed on"

  # Without a total of its own, the script leaves the cases file's points
  # alone: no --points reaches the grader.
  VEXEL_GRADE_OPTIONS="--cases assignment.toml" bash "$script"
  mapfile -t args <"$work/args"
  if [[ " ${args[*]} " == *" --points "* ]]; then
    echo "FAIL: --points passed without VEXEL_POINTS: ${args[*]}" >&2
    exit 1
  fi
  check 'r["max_score"] == 5 and r["score"] == 2.5'
  echo "ok: the cases file's points are kept when no total is given"

  FAKE_GRADE_FAILS=1 bash "$script"
  check 'r["score"] == 0 and r["max_score"] == 100 and r["tests"] == [] and "status 3" in r["output"]
         and "\ttab \"quoted\" \\ back" in r["output"]'
  echo "ok: a grader that cannot grade leaves a results file that says why"
else
  grade=$3
  cp "$4/shader.vert" "$4/shader.frag" "$AUTOGRADER_ROOT/submission/handin folder/"
  VEXEL_GRADE=$grade VEXEL_GRADE_OPTIONS="--views 1 --size 110x120" bash "$script"
  check 'r["max_score"] == 100 and 0 <= r["score"] < 100 and len(r["tests"]) == 11
         and all(t["status"] in ("passed", "failed") for t in r["tests"])
         and any(t["status"] == "failed" for t in r["tests"])
         and math.isclose(sum(t["max_score"] for t in r["tests"]), 100)'
  echo "ok: the real grader's results file"
fi
