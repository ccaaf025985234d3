#!/usr/bin/env python3
"""What a run removes, run by the real grader.

- A relative $TMPDIR is where the run's private folders go, as an absolute
  path: workers change their folder, and a relative one would lead nowhere.
- A student's zip of 9,999 empty folders (within the archive limits) costs
  its row no more than a plain student's: its unpacked folder is removed
  at the cost of `rm -rf` and beside the batch, so the students after it
  are graded on, and nothing of it is left behind. Before, the removal
  took minutes on the batch's own loop; the run's deadline below is a
  guard against that, many times what the grade takes.

    removal_test.py VEXEL_GRADE STUDENT_RUN_FOLDER SOLUTION_GLSL_FOLDER
"""
import json
import os
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

grade, run, glsl = (os.path.abspath(a) for a in sys.argv[1:4])
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


student = {n: (Path(run) / n).read_bytes() for n in ("shader.vert", "shader.frag")}
solution = {n: (Path(glsl) / ("sample_" + n)).read_bytes() for n in ("shader.vert", "shader.frag")}
options = ["--views", "1", "--shapes", "Sphere", "--size", "64x64", "--jobs", "1",
           "--timeout", "300", "--run", run]


def grader(cwd, env, *args):
    try:
        done = subprocess.run([grade, *options, *args], capture_output=True, text=True,
                              cwd=cwd, env=env, timeout=400)
    except subprocess.TimeoutExpired:
        check(False, "the run did not end within 400 s")
        return None
    print(done.stdout + done.stderr)
    return done


def statuses(out):
    found = {}
    if not os.path.isdir(out):
        return found
    for folder in sorted(os.listdir(out)):
        path = Path(out) / folder / "result.json"
        if path.exists():
            result = json.loads(path.read_bytes())
            found[result["name"]] = result["status"]
    return found


def leftovers(*folders):
    return [name for folder in folders if os.path.isdir(folder)
            for name in os.listdir(folder) if "vexel-grade-run-" in name]


def write_folder(folder, files):
    folder.mkdir(parents=True)
    for name, data in files.items():
        (folder / name).write_bytes(data)


with tempfile.TemporaryDirectory() as work:
    work = Path(work)
    env = dict(os.environ)

    # A relative $TMPDIR.
    env["TMPDIR"] = "reltmp"
    (work / "reltmp").mkdir()
    write_folder(work / "ada", solution)
    done = grader(work, env, "--out", "out-one", "ada")
    if done:
        check(done.returncode == 0, f"relative TMPDIR: exit {done.returncode}")
        check(statuses(work / "out-one") == {"ada": "passed"},
              f"relative TMPDIR: {statuses(work / 'out-one')}")
        check(leftovers(work / "reltmp", work / "out-one") == [],
              f"relative TMPDIR: left behind {leftovers(work / 'reltmp', work / 'out-one')}")

    # A class whose first student's zip holds 9,999 empty folders.
    env["TMPDIR"] = str(work / "tmp")
    (work / "tmp").mkdir()
    klass = work / "class"
    klass.mkdir()
    with zipfile.ZipFile(klass / "ada.zip", "w", zipfile.ZIP_DEFLATED) as z:
        # Within the limits, each folder counting as an entry and an inode.
        for name, data in solution.items():
            z.writestr(name, data)
        for i in range(9999):
            z.writestr(f"{i:04}/", b"")
    write_folder(klass / "bo", student)
    write_folder(klass / "cy", solution)
    done = grader(work, env, "--out", str(work / "out"), str(klass))
    if done:
        check(done.returncode in (0, 2), f"wide zip: exit {done.returncode}")
        found = statuses(work / "out")
        check(found == {"ada": "passed", "bo": "failed", "cy": "passed"}, f"wide zip: {found}")
        check(leftovers(work / "tmp", work / "out") == [],
              f"wide zip: left behind {leftovers(work / 'tmp', work / 'out')}")

if failures:
    sys.exit(1)
print("ok: a relative TMPDIR works; a zip of 9,999 folders is graded and removed beside the batch")
