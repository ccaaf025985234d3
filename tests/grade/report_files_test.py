#!/usr/bin/env python3
"""Reads the report's files back with Python's own parsers: "grades.csv"
with the csv module (folder names with a comma, a double quote, a space, a
line break, letters beyond ASCII and a spreadsheet formula), and the course platform's results
file with the json module, for a passing, a failing and a non-compiling
submission; and a result the grader's writer made of escape bytes and bytes
that are not UTF-8.

usage: report_files_test.py REPORT_FIXTURE_TOOL
"""
import csv
import json
import math
import os
import pathlib
import subprocess
import sys
import tempfile

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def share(value):
    return "" if value is None else value


def as_written(name):
    # A name a spreadsheet would take for a formula gets a leading apostrophe.
    return "'" + name if name[:1] in ("=", "+", "-", "@", "\t", "\r") else name


def check_csv(root):
    results = []
    for folder in os.listdir(root):
        path = root / folder / "result.json"
        try:
            result = json.loads(path.read_bytes())
        except (OSError, ValueError):
            continue
        results.append((result["name"].encode(), folder.encode(), result))
    results.sort(key=lambda r: r[:2])
    with open(root / "grades.csv", newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f, strict=True))
    check(rows[0] == ["name", "status", "cases_passed", "cases_total", "worst_share",
                      "mean_share", "worst_share_shape", "worst_share_floor", "seconds",
                      "points", "score", "message", "finding", "late", "source"],
          "header %r" % rows[0])
    check(len(rows) == len(results) + 1, "%d rows for %d results" % (len(rows) - 1, len(results)))
    for row, (_, _, r) in zip(rows[1:], results):
        check(row[0] == as_written(r["name"]) and row[1] == r["status"], "row %r for %r" % (row, r["name"]))
        check(int(row[2]) == r["cases_passed"] and int(row[3]) == r["cases_total"],
              "%r: cases %r" % (r["name"], row[2:4]))
        for text, value in ((row[4], r["worst_share"]), (row[5], r["mean_share"]),
                            (row[6], r["worst_share_shape"]), (row[7], r["worst_share_floor"])):
            check((text == "" and value is None) or
                  (value is not None and math.isclose(float(text), value, abs_tol=1e-6)
                   and len(text.partition(".")[2]) <= 6),
                  "%r: share %r, expected %r" % (r["name"], text, value))
        check(math.isclose(float(row[8]), r["seconds"], abs_tol=0.005), "%r: time %r" % (r["name"], row[8]))
        check(row[11] == as_written(r["message"]), "%r: message %r" % (r["name"], row[11]))
        points = r["settings"].get("case_points") or []
        if points and all(p is not None for p in points):
            passed = sum(c["points"] for c in r["cases"] if c["passed"])
            if r["cases"] and r["cases_passed"] == r["cases_total"]:
                passed = sum(points)
            check(math.isclose(float(row[9]), sum(points), abs_tol=1e-4) and
                  math.isclose(float(row[10]), passed, abs_tol=1e-4),
                  "%r: points %r, score %r" % (r["name"], row[9], row[10]))
        else:
            check(row[9] == "" and row[10] == "", "%r: points without case points" % r["name"])
        first = r["findings"][0]["ingredient"] if r.get("findings") else ""
        check(row[12] == first, "%r: finding %r, expected %r" % (r["name"], row[12], first))
        check(row[13] == ("yes" if r.get("late") else "no"), "%r: late %r" % (r["name"], row[13]))
        check(row[14] == as_written(r["path"]), "%r: source %r" % (r["name"], row[14]))
    names = [row[0] for row in rows[1:]]
    for hostile in ("a, b", 'quote "me"', "space name", "Zoë Ångström", "two\nlines",
                    "'=HYPERLINK(\"x\")"):
        check(hostile in names, "%r not read back from the CSV" % hostile)
    print("grades.csv: %d rows read back" % (len(rows) - 1))


def platform(tool, root, folder, points):
    out = root / "platform.json"
    subprocess.run([tool, "platform", str(root / folder / "result.json"), str(points), str(out)],
                   check=True, timeout=60)
    return json.loads(out.read_bytes())


def check_platform(tool, root):
    by_status = {}
    for folder in sorted(os.listdir(root)):
        try:
            result = json.loads((root / folder / "result.json").read_bytes())
        except (OSError, ValueError):
            continue
        by_status.setdefault(result["status"], (folder, result))
    for status, points in (("passed", 100), ("failed", 30), ("compile-error", 100)):
        folder, result = by_status[status]
        got = platform(tool, root, folder, points)
        label = "%s (%s)" % (status, folder)
        for key, kind in (("score", (int, float)), ("max_score", (int, float)),
                          ("execution_time", (int, float)), ("output", str), ("tests", list)):
            check(isinstance(got.get(key), kind), "%s: %r is %r" % (label, key, got.get(key)))
        check(got["max_score"] == points, "%s: max_score %r" % (label, got["max_score"]))
        check(math.isclose(got["execution_time"], result["seconds"]), "%s: time" % label)
        settings = result["settings"]
        cases = len(settings["shapes"]) * settings["views"]
        check(len(got["tests"]) == cases, "%s: %d tests for %d cases" % (label, len(got["tests"]), cases))
        for test in got["tests"]:
            check(set(test) == {"name", "score", "max_score", "status", "output"},
                  "%s: test fields %r" % (label, sorted(test)))
            check(math.isclose(test["max_score"], points / cases), "%s: test max_score" % label)
            check(test["status"] in ("passed", "failed"), "%s: test status" % label)
            check(test["score"] == (test["max_score"] if test["status"] == "passed" else 0),
                  "%s: test score %r" % (label, test))
            check(test["output"] != "", "%s: test without output" % label)
        passed = sum(1 for t in got["tests"] if t["status"] == "passed")
        check(math.isclose(got["score"], points * passed / cases, abs_tol=1e-9),
              "%s: score %r for %d of %d" % (label, got["score"], passed, cases))
        names = [t["name"] for t in got["tests"]]
        check(names == ["%s, view %d" % (s, v) for s in settings["shapes"]
                        for v in range(1, settings["views"] + 1)], "%s: test names %r" % (label, names))
        if status == "passed":
            check(got["score"] == points, "passed: score %r" % got["score"])
        if status == "failed":
            check(0 < got["score"] < points, "failed: score %r" % got["score"])
            failing = [t for t in got["tests"] if t["status"] == "failed"]
            check(failing and "%" in failing[0]["output"] and "red" in failing[0]["output"],
                  "failed: case output %r" % (failing[:1],))
            # What the probes found heads every failed test's output, and no
            # passed one's.
            sentence = result["findings"][0]["sentence"]
            check(all(t["output"].startswith(sentence + "\n") for t in failing),
                  "failed: a failed test lacks the finding %r" % sentence)
            check(all(sentence not in t["output"] for t in got["tests"] if t["status"] == "passed"),
                  "failed: a passed test carries the finding")
        if status == "compile-error":
            check(got["score"] == 0, "compile-error: score %r" % got["score"])
            check(result["compile_log"] in got["output"], "compile-error: output lacks the log")
            check(all(t["status"] == "failed" for t in got["tests"]), "compile-error: a case passed")
        print("%s: score %r of %r, %d tests" % (label, got["score"], points, len(got["tests"])))

    # A result that cannot be read is refused, and no file is written.
    out = root / "refused.json"
    damaged = subprocess.run([tool, "platform", str(root / "damaged" / "result.json"), "100",
                              str(out)], stderr=subprocess.PIPE, timeout=60)
    check(damaged.returncode != 0 and b"result.json" in damaged.stderr and not out.exists(),
          "a damaged result: status %d, %r" % (damaged.returncode, damaged.stderr))


def check_hostile(tool, root):
    """The grader's own writer on escape bytes and bytes that are not UTF-8:
    its result and the platform file made from it read as strict JSON, the
    escape kept as a character, every invalid sequence replaced."""
    subprocess.run([tool, "hostile", str(root)], check=True, timeout=60)
    try:
        result = json.loads((root / "hostile" / "result.json").read_bytes())
        got = platform(tool, root, "hostile", 10)
    except ValueError as e:
        check(False, "hostile: not JSON: %s" % e)
        return
    name = result["name"]
    check(name.startswith("esc\x1b[2K\rpassed ") and name.endswith(" end"), "hostile name %r" % name)
    middle = name[len("esc\x1b[2K\rpassed "):-len(" end")]
    check(set(middle) <= {"\ufffd", " "} and middle.count(" ") == 3, "hostile bytes %r" % middle)
    check("\x1b]0;owned\x07\ufffd" in result["compile_log"], "hostile log %r" % result["compile_log"])
    check(result["compile_log"] in got["output"], "hostile: platform output lacks the log")
    print("hostile result: read back as %r" % name)


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="vexel-report-") as work:
        root = pathlib.Path(work)
        subprocess.run([tool, "class", work], check=True, timeout=120)
        check_csv(root)
        check_platform(tool, root)
    with tempfile.TemporaryDirectory(prefix="vexel-report-") as work:
        check_hostile(tool, pathlib.Path(work))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
