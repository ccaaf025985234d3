#!/usr/bin/env python3
"""A class archive cut short, as an interrupted download leaves it, graded.

Two forms, written by Python's zipfile as course sites and the zip tool
write them: a zip of the students' zips (stored, as the zip tool stores a
zip), and a deflated zip of the students' folders. Each is cut in the
middle of the third student. The real grader grades the two students
before the cut, names the third as not read, says the archive is damaged
in words, and exits 2.

    damaged_archive_test.py VEXEL_GRADE STUDENT_RUN_FOLDER SOLUTION_GLSL_FOLDER
"""
import csv
import io
import random
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

grade, run, glsl = sys.argv[1:4]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


solution = {n: (Path(glsl) / ("sample_" + n)).read_bytes() for n in ("shader.vert", "shader.frag")}
options = ["--views", "1", "--shapes", "Sphere", "--size", "110x120", "--jobs", "2",
           "--timeout", "300", "--no-diagnosis", "--run", run]
students = ["ada", "bo", "cy", "di"]


def zip_of(files, compression):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", compression) as z:
        for name, content in files:
            z.writestr(name, content)
    return data.getvalue()


def student_files(name):
    # A screenshot that does not compress, so a cut lands in a student.
    noise = random.Random(name).randbytes(30000)
    return [(name + "/shader.vert", solution["shader.vert"]),
            (name + "/shader.frag", solution["shader.frag"]),
            (name + "/screenshot.png", noise)]


forms = {
    "zips.zip": zip_of([("class/%s.zip" % n, zip_of(student_files(n), zipfile.ZIP_STORED))
                        for n in students], zipfile.ZIP_STORED),
    "folders.zip": zip_of([("class/" + path, content) for n in students
                           for path, content in student_files(n)], zipfile.ZIP_DEFLATED),
}

with tempfile.TemporaryDirectory() as work:
    for name, whole in forms.items():
        # In the middle of cy's screenshot, or of cy's zip.
        at = whole.find(b"cy/screenshot.png") + 2000
        cut = Path(work) / name
        cut.write_bytes(whole[:at])
        out = Path(work) / ("out-" + name)
        done = subprocess.run([grade, *options, "--out", str(out), str(cut)],
                              capture_output=True, text=True)
        print(done.stdout + done.stderr)
        check(done.returncode == 2, "%s: exit status %d, not 2" % (name, done.returncode))
        check("cy's work could not be read whole" in done.stderr, name + ": cy is not named")
        check("is damaged (cut short, or corrupted)" in done.stderr,
              name + ": the archive is not called damaged")
        check("failed (" not in done.stderr, name + ": libarchive's words reach the teacher")
        page = (out / "index.html").read_text(encoding="utf-8")
        check("cy&#39;s work could not be read whole" in page, name + ": the page does not name cy")
        rows = list(csv.DictReader(open(out / "grades.csv", newline="", encoding="utf-8")))
        check(sorted((r["name"], r["status"]) for r in rows) == [("ada", "passed"), ("bo", "passed")],
              name + ": grades.csv holds %s" % [(r["name"], r["status"]) for r in rows])

if failures:
    sys.exit(1)
print("ok")
