#!/usr/bin/env bash
# Builds the benchmarks in Release and runs each one under a private Xvfb
# server. Every benchmark measures each ratio as the median of alternating
# blocks (A, B, A, B, ...) and prints a line
#   RESULT <name> <median> <target> <lowest block> <highest block>
# for each; this script gathers those into one table and writes it, with the
# date and the machine, to bench/RESULTS.md. A target "<=x" or ">=x" is a
# goal; "-" marks a figure that is only shown. The script fails when a
# benchmark fails or a median misses its target, after writing the table.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
build="$top/build-bench"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEXEL_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cd "$top/run"
failed=()
for b in "$build"/bench/*Bench; do
  echo "== $(basename "$b")" | tee -a "$log"
  xvfb-run -a -s "-screen 0 1280x1024x24" "$b" "$@" 2>&1 | tee -a "$log" || failed+=("$(basename "$b")")
done
# The cluster recipe on a one-node Slurm cluster of its own (root only).
echo "== slurm_bench.sh" | tee -a "$log"
bash "$top/bench/slurm_bench.sh" "$build/grade/vexel-grade" "$top" 2>&1 | tee -a "$log" ||
  failed+=(slurm_bench.sh)

# A course site's class archive against the same class unpacked.
echo "== intake_bench.py" | tee -a "$log"
python3 "$top/bench/intake_bench.py" "$build/grade/vexel-grade" "$top/run" 2>&1 | tee -a "$log" ||
  failed+=(intake_bench.py)

# What each figure is, by its RESULT name.
choices=("None" "Student Shader" "Solution Shader (textureless)" "Shader Difference"
  "Solution Shader with texture" "Spotlight Shader" "Cartoon Shader"
  "Ashikhmin Anisotropic Shader" "Ward Anisotropic Shader" "Schlick Shader"
  "Diffraction Shader" "Cook-Torrance Shader" "Cook-Torrance Shader w/ Schlick"
  "Environment Mapped Shader" "MipMapped Texture Shader" "Stencil Shader"
  "Perlin Cloud Shader" "Perlin Animated Effect Shader")
describe() {
  case $1 in
    frame_view_vs_bare_glx) echo "view frame / bare GLX loop (550x600)" ;;
    cylinder_*_vs_bare_loop | sphere_*_vs_bare_loop)
      local shape=${1%%_*} rest=${1#*_}
      echo "$shape, ${rest%%_*} quality / bare immediate-mode loop" ;;
    glsl_*_vs_sample_shader)
      local p=${1#glsl_}
      echo "GLSL ${p%_vs_sample_shader} / sample_shader (64x64 sphere)" ;;
    scene_choice_*_vs_bare_loop)
      local n=${1#scene_choice_}
      echo "scene \"${choices[${n%%_*}]}\" / bare loop, same program" ;;
    difference_vs_student_frame) echo "\"Shader Difference\" frame / \"Student Shader\" frame" ;;
    difference_peak_rss_after_vs_before) echo "peak RSS after / before 500 difference frames, median of three windows" ;;
    cipher_cfb_vs_openssl_tables) echo "CRijndael CFB throughput / OpenSSL AES-128-CFB (tables)" ;;
    vault_decryption_vs_scene_load) echo "deciphering the whole vault / one scene load" ;;
    revolution_rebuild_vs_prebuilt) echo "Revolution, 2,000-point curve rebuilt / prebuilt mesh" ;;
    polymesh_record_vs_fprintf) echo "polymesh record / plain fprintf loop, same bytes" ;;
    difference_vs_student_frame_high) echo "\"Shader Difference\" frame / \"Student Shader\" frame, High quality" ;;
    difference_vs_student_frame_teapot) echo "\"Shader Difference\" frame / \"Student Shader\" frame, teapot" ;;
    startup_first_frame_vs_trivial) echo "exec to first frame: vexel / trivial FLTK GL window" ;;
    grade_one_submission_vs_bare_loop) echo "vexel-grade, one submission (21 cases) / bare loop, same frames" ;;
    grade_one_submission_vs_bare_loop_with_pictures) echo "vexel-grade, one submission / bare loop, same frames and same pictures" ;;
    grade_batch_jobs1_vs_jobs2) echo "vexel-grade, 40 submissions: --jobs 1 / --jobs 2" ;;
    grade_batch_one_core_vs_two) echo "vexel-grade, 40 submissions: --jobs 1 on one core / --jobs 2 on two" ;;
    grade_submissions_per_minute_per_core) echo "vexel-grade submissions per minute per core (built-in cases, batch of 40)" ;;
    grade_builtin_cases_vs_start_cases) echo "vexel-grade, one submission: built-in cases / the start scene's 21 cases" ;;
    grade_builtin_cases_seconds_per_submission) echo "vexel-grade, one submission, built-in cases: seconds" ;;
    grade_builtin_cases_submissions_per_minute_one_core) echo "vexel-grade, built-in cases: submissions per minute on one core" ;;
    grade_batch_per_minute_per_core) echo "vexel-grade, batch of 20 with the built-in cases, --jobs 2: submissions per minute per core" ;;
    grade_batch_vs_bare_student_frames) echo "vexel-grade, batch of 20, time per core / bare loop on one core drawing only the student's frames, writing nothing" ;;
    grade_batch_vs_in_process) echo "vexel-grade, batch of 20: submissions per minute per core / the same graded in one process on one core" ;;
    grade_batch_shared_vs_redrawn_reference) echo "vexel-grade, 40 submissions: reference frames once per run / --redraw-reference" ;;
    grade_one_submission_shared_vs_student_only_bare_loop) echo "vexel-grade, one submission, reference frames of the run / bare loop drawing only the student's frames, same pictures" ;;
    grade_failing_with_vs_without_diagnosis) echo "vexel-grade, one failing submission, built-in cases: with the diagnosis / without" ;;
    grade_passing_with_vs_without_diagnosis) echo "vexel-grade, one passing submission, built-in cases: with the diagnosis / without (no probe drawn)" ;;
    intake_first_row_archive_vs_folder) echo "vexel-grade, class archive of 200 zips with 3 MB screenshots: time to the first row / the same class unpacked" ;;
    intake_peak_tmp_vs_budget) echo "vexel-grade, that class archive: peak bytes in TMPDIR / (2 x one student's shaders + the archive's listing)" ;;
    removal_10000_siblings_vs_rm_rf) echo "removing 10,000 sibling folders (in memory): the grader's tree remover / rm -rf" ;;
    removal_per_folder_10000_vs_1000_siblings) echo "the grader's tree remover, cost per folder: 10,000 siblings / 1,000" ;;
    grade_slurm_vs_local_total_time) echo "vexel-grade, 40 submissions: Slurm array of 2 parts, then reports / one local run (total time, one 2-core node)" ;;
    *) echo "$1" ;;
  esac
}
# "ok" when the median meets its target ("<=x" or ">=x"), "-" for a figure
# that is only shown (target "-"), else "MISS".
verdict() {
  awk -v r="$1" -v t="$2" 'BEGIN {
    if (t == "-") { print "-"; exit }
    op = substr(t, 1, 2); v = substr(t, 3) + 0
    print ((op == "<=" && r <= v) || (op == ">=" && r >= v)) ? "ok" : "MISS" }'
}

table=$(mktemp)
trap 'rm -f "$log" "$table"' EXIT
misses=0
count=0
shown=0
while read -r _ name ratio target lowest highest _; do
  v=$(verdict "$ratio" "$target")
  case $v in
    ok) count=$((count + 1)) ;;
    -) shown=$((shown + 1)) ;;
    *) count=$((count + 1)) misses=$((misses + 1)) ;;
  esac
  printf '| %s | %s | %s – %s | %s | %s |\n' "$(describe "$name")" "$ratio" "${lowest:-?}" \
    "${highest:-?}" "$target" "$v" >>"$table"
done < <(grep '^RESULT ' "$log")

renderer=$(xvfb-run -a -s "-screen 0 1280x1024x24" glxinfo -B 2>/dev/null |
  sed -n 's/^OpenGL renderer string: //p' || true)
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
{
  echo "# Benchmark results"
  echo
  echo "Written by \`scripts/bench.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'):" \
    "$(nproc) cores ($cpu), ${renderer:-llvmpipe} under Xvfb, Release build."
  echo "Every ratio is the median of alternating blocks (A, B, A, B, ...) of the two sides"
  echo "in one run, so a burst of load from elsewhere spoils one pair of blocks rather"
  echo "than one side; the lowest and the highest block ratio stand beside it. Each"
  echo "benchmark's own output explains its pair."
  echo "Targets: the frame, GLSL, cipher, Revolution and polymesh ones are the goals set"
  echo "when those parts were built; the difference frame (all three) at most 2.2 student"
  echo "frames, its floor being the two passes; primitives and shader choices against"
  echo "their bare loops (1.10) and start-up against a trivial toolkit OpenGL program"
  echo "(1.50) are the goals set with this report; the vault's share of a load at most a"
  echo "tenth (what a person notices is the pause of a load, and a tenth of it is a few"
  echo "milliseconds); peak memory over 500 difference frames must not grow (the 64 kB"
  echo "the benchmark allows); the grader at most 1.25 times a bare loop that draws the"
  echo "same frames and writes the same pictures, and a batch at least 1.7 times faster"
  echo "on two cores than on one; a submission graded with the built-in cases at most"
  echo "2.5 times one graded with the start scene's 21 cases alone; a worker using the"
  echo "run's reference frames at most 1.3 times a bare loop that draws only the"
  echo "student's frames and writes the same pictures, and a batch of 40 with the"
  echo "reference frames drawn once per run at most 0.65 of one drawing them for every"
  echo "submission; a failing submission graded with the diagnosis at most 1.8 times"
  echo "one graded without it, and a passing one at most 1.02 times (it draws no probe);"
  echo "a course site's class archive of 200 zips at most 1.2 times the same class"
  echo "unpacked to its first graded row, its peak in \$TMPDIR at most twice one"
  echo "student's shaders plus the archive's listing; a batch with the built-in cases"
  echo "at least 90 submissions a minute per core (a class of 500 in under 3 minutes on"
  echo "two cores), at most 1.15 times, per core, a bare loop that draws only the"
  echo "student's frames and writes nothing, and per core at least 0.9 of the same"
  echo "submissions graded in one process."
  echo "The grader against a bare loop that writes no pictures"
  echo "and --jobs 1 against --jobs 2 on the same two cores are shown without a target,"
  echo "and so is the Slurm run against a local one"
  echo "(docs/developing.md's benchmark section says why)."
  echo
  if [ "$shown" -gt 0 ]; then
    echo "$((count - misses)) of $count figures meet their targets; $shown more are only shown."
  else
    echo "$((count - misses)) of $count figures meet their targets."
  fi
  [ ${#failed[@]} -eq 0 ] || echo "These benchmarks failed and are missing: ${failed[*]}."
  echo
  echo "| Figure | Median | Blocks, lowest – highest | Target | |"
  echo "|---|---|---|---|---|"
  cat "$table"
  # What a class costs, from the batch's rate with the built-in cases.
  rate=$(awk '$2 == "grade_submissions_per_minute_per_core" { print $3 }' <(grep '^RESULT ' "$log"))
  if [ -n "$rate" ]; then
    echo
    awk -v r="$rate" -v n="$(nproc)" 'BEGIN {
      printf "A class of 500 with the built-in cases, at %.1f submissions a minute per core:", r
      printf " %.0f core-minutes, so about %.0f minutes on this %d-core machine.\n", 500 / r, 500 / r / n, n }'
  fi
  # The stage-by-stage profile the figures above are explained by.
  echo
  cat "$top/bench/PROFILE.md"
} >"$top/bench/RESULTS.md"

echo
echo "== Summary ($((count - misses)) of $count figures meet their targets)"
printf '%-66s %9s %21s %8s %5s\n' "figure" "median" "lowest – highest" "target" ""
sed 's/^| //; s/ |$//' "$table" |
  awk -F ' [|] ' '{printf "%-66s %9s %21s %8s %5s\n", $1, $2, $3, $4, $5}'
echo "Written to bench/RESULTS.md"
status=0
if [ ${#failed[@]} -gt 0 ]; then
  echo "These benchmarks failed: ${failed[*]}" >&2
  status=1
fi
if [ "$misses" -gt 0 ]; then
  echo "$misses figures miss their targets" >&2
  status=1
fi
exit $status
