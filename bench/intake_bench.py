#!/usr/bin/env python3
"""A course site's class archive against the same class already unpacked.

200 students each hand in a zip of their shader pair and a 3 MB screenshot
(bytes that do not compress). The grader is timed from its start to its
first graded row, given the class archive (A) and given the folder it
unpacks to, a zip per student (B), in alternating blocks; and the bytes
in its $TMPDIR are sampled while it takes the class archive up to that
row (the class listed, the first student unpacked and graded), the peak
set against twice one student's unpacked shaders plus the class
archive's own listing (its entries' names).

Prints, as the other benchmarks do,
  RESULT intake_first_row_archive_vs_folder <median> <=1.2 <lowest> <highest>
  RESULT intake_peak_tmp_vs_budget <median> <=1 <lowest> <highest>

    intake_bench.py VEXEL_GRADE RUN_FOLDER [BLOCKS]
"""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import zipfile
from pathlib import Path

grade, run = sys.argv[1:3]
blocks = int(sys.argv[3]) if len(sys.argv) > 3 else 3
students = 200
shaders = {n: (Path(run) / n).read_bytes() for n in ("shader.vert", "shader.frag")}


def tree_bytes(folder):
    total = 0
    for root, dirs, files in os.walk(folder):
        for name in files:
            try:
                total += os.lstat(os.path.join(root, name)).st_size
            except OSError:
                pass
    return total


def first_row(path, tmp, out, sample=None):
    """Seconds from the start to the first graded row; the peak of `sample`."""
    env = dict(os.environ, TMPDIR=str(tmp))
    start = time.monotonic()
    process = subprocess.Popen([grade, "--views", "1", "--shapes", "Sphere", "--size", "55x60",
                                "--jobs", "1", "--force", "--out", str(out), "--run", run,
                                str(path)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               env=env, text=True)
    peak = [0]
    done = threading.Event()

    def watch():
        while not done.is_set():
            peak[0] = max(peak[0], tree_bytes(tmp))
            time.sleep(0.05)

    watcher = threading.Thread(target=watch) if sample else None
    if watcher:
        watcher.start()
    seconds = None
    # The class is listed and each student unpacked as it is graded: the
    # rest of the class is not waited for.
    for line in process.stdout:
        if not line.startswith("SUBMISSION"):
            seconds = time.monotonic() - start
            process.send_signal(signal.SIGINT)
            break
    process.wait()
    done.set()
    if watcher:
        watcher.join()
    return seconds, peak[0]


with tempfile.TemporaryDirectory() as work:
    work = Path(work)
    folder = work / "class"
    folder.mkdir()
    for i in range(students):
        with zipfile.ZipFile(folder / ("student%03d.zip" % i), "w", zipfile.ZIP_DEFLATED) as z:
            for name, text in shaders.items():
                z.writestr("hw3/" + name, text)
            z.writestr("hw3/screenshot.png", os.urandom(3 << 20))
    archive = work / "submissions.zip"
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_STORED) as z:
        for entry in sorted(folder.iterdir()):
            z.write(entry, "submissions/" + entry.name)
        listing = sum(len(info.filename) for info in z.infolist())
    budget = 2 * sum(len(text) for text in shaders.values()) + listing
    ratios, peaks = [], []
    for block in range(blocks):
        # A TMPDIR of its own for each run: what one leaves is not the next one's.
        tmp = [work / ("tmp-%d-%s" % (block, side)) for side in "ab"]
        for t in tmp:
            t.mkdir()
        a, peak = first_row(archive, tmp[0], work / "out-a", sample=True)
        b, _ = first_row(folder, tmp[1], work / "out-b")
        print("block %d: archive %.2f s, folder %.2f s, peak %d bytes in TMPDIR (budget %d)"
              % (block + 1, a, b, peak, budget))
        ratios.append(a / b)
        peaks.append(peak / budget)
    for name, values, target in (("intake_first_row_archive_vs_folder", ratios, "<=1.2"),
                                 ("intake_peak_tmp_vs_budget", peaks, "<=1")):
        print("RESULT %s %.3f %s %.3f %.3f" % (name, statistics.median(values), target,
                                             min(values), max(values)))
