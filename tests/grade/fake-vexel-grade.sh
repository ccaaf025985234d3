#!/usr/bin/env bash
# Stands in for vexel-grade in the autograder script's test: records its
# arguments, and either grades "well" (a result for the folder it was given,
# turned into the platform's file by the real report writer) or, with
# FAKE_GRADE_FAILS set, ends with status 3 and a message, writing nothing.
set -euo pipefail
printf '%s\n' "$@" >"$FAKE_GRADE_ARGS"
if [ -n "${FAKE_GRADE_FAILS:-}" ]; then
  printf 'vexel-grade: the run folder "/nowhere" has no "sample_shader.vert"\ttab "quoted" \\ back\n' >&2
  exit 3
fi
out= results= points= folder=
while [ $# -gt 0 ]; do
  case $1 in
    --out) out=$2; shift 2 ;;
    --results-json) results=$2; shift 2 ;;
    --points) points=$2; shift 2 ;;
    --*) shift 2 ;;
    *) folder=$1; shift ;;
  esac
done
[ -f "$folder/shader.frag" ] || { echo "no shaders in $folder" >&2; exit 1; }
"$FAKE_GRADE_FIXTURE" class "$out" >/dev/null
"$FAKE_GRADE_FIXTURE" platform "$out/a, b/result.json" "${points:--1}" "$results"
