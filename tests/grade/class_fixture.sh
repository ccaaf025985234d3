# Sourced by the tests that grade a class in parts: a small class with a
# submission of each kind, and grades.csv read back without its time column.

# make_class FOLDER STUDENT_RUN_FOLDER SOLUTION_GLSL_FOLDER
# Five submissions in name order: the shipped student pair (fails), the
# solution itself (passes, and its name needs quoting in CSV), a shader that
# does not compile, one with a file missing, and the student pair again.
make_class() {
  local batch=$1 run=$2 glsl=$3
  mkdir -p "$batch/ada" "$batch/bo, jr" "$batch/chloé" "$batch/dan" "$batch/eve"
  cp "$run/shader.vert" "$run/shader.frag" "$batch/ada/"
  cp "$glsl/sample_shader.vert" "$batch/bo, jr/shader.vert"
  cp "$glsl/sample_shader.frag" "$batch/bo, jr/shader.frag"
  cp "$run/shader.vert" "$run/shader.frag" "$batch/chloé/"
  echo "this is not GLSL" >>"$batch/chloé/shader.frag"
  cp "$run/shader.vert" "$batch/dan/"
  cp "$run/shader.vert" "$run/shader.frag" "$batch/eve/"
}

# grades_without_time GRADES_CSV: every row but its time ("seconds") field.
grades_without_time() {
  python3 -c '
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="", encoding="utf-8")))
time = rows[0].index("seconds")
for row in rows:
    print(row[:time] + row[time + 1:])' "$1"
}

# doc_block PAGE FIRST_WORDS: the lines of the manual page's "sh" code block
# whose first line starts with FIRST_WORDS, that first line left out (it
# sets the folders and sizes, which a test sets for itself). Fails when
# there is no such block, so an edit of the page cannot quietly skip a test.
doc_block() {
  python3 - "$1" "$2" <<'PY'
import sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
for i, line in enumerate(lines):
    if line == "```sh" and lines[i + 1].startswith(sys.argv[2]):
        end = lines.index("```", i + 1)
        print("\n".join(lines[i + 2:end]))
        sys.exit(0)
sys.exit("no sh block in %s starts with %r" % (sys.argv[1], sys.argv[2]))
PY
}
