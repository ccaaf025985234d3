#!/usr/bin/env python3
"""Opens every student's feedback entry in a real headless browser, each
copied alone into a folder of its own as the student gets it from the course
site, and checks that it stands alone: the entries are named and laid out as
each course site's bulk upload takes them, every picture decodes, every link
leads into the entry itself, no request leaves it, and it holds no other
student's name and no path of the teacher's machine. The teacher's own pages
keep their way back to the class page and the folder handed in.

usage: feedback_browser_test.py REPORT_FIXTURE_TOOL
"""
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from report_browser_test import Page, Proxy, dump_checked  # noqa: E402

failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


# Result folder -> the entry its course site takes back, and whether it is
# one file with its pictures inside.
EXPECTED = {
    "Ann Lee (101)": ("Ann Lee_101_assignsubmission_file_", False),
    "Bo Chen (102)": ("Bo Chen_102_assignsubmission_file_", False),
    "Cy Moss (103)": ("Cy Moss_103_assignsubmission_file_", False),
    "leecarl (201)": ("leecarl_201_9001_feedback.html", True),
    "mayeve (202)": ("mayeve_LATE_202_9002_feedback.html", True),
    "dana": ("dana", False),
}

# A path of a machine, as a page would name one in its text.
ABSOLUTE = re.compile(r"(?<![\w.~-])/(home|tmp|root|Users|mnt|srv|var|media|opt)/")
DATA_URI = re.compile(r"data:[a-z/+.-]+;base64,[A-Za-z0-9+/=]*")


def expected_pictures(result):
    cases = result["cases"]
    findings = result.get("findings") or []
    probe = 3 if findings and findings[0]["evidence"][0].get("student") else 0
    return sum(4 if c.get("signed_difference") else 3 for c in cases) + probe


def other_names(folder, results):
    """What would show another student's work: their names as the pages
    and the sites write them."""
    names = []
    for other, result in results.items():
        if other == folder:
            continue
        names.append(result["name"])
        names.append(os.path.basename(result["path"]))
        entry = EXPECTED[other][0]
        names.append(entry[:-len("feedback.html")] if entry.endswith("feedback.html") else entry)
    return names


def check_entry(proxy, report, work, folder, result, results):
    entry, single = EXPECTED[folder]
    source = report / "feedback" / entry
    if single != source.is_file() or (not single and not source.is_dir()):
        fail("%r: the entry %r is not a %s" % (folder, entry, "file" if single else "folder"))
        return
    # The entry alone, as the student downloads it from the site.
    alone = work / folder.replace(" ", "_")
    alone.mkdir()
    if single:
        shutil.copy(source, alone / entry)
        page = alone / entry
    else:
        shutil.copytree(source, alone / entry)
        page = alone / entry / "feedback.html"
        extra = sorted(set(os.listdir(alone / entry)) - {"feedback.html"})
        if not all(name.endswith(".png") for name in extra):
            fail("%r: the entry holds more than its page and pictures: %r" % (folder, extra))
    raw = page.read_text("utf-8")
    text_only = DATA_URI.sub("data:", raw)

    parsed = Page(raw)
    for link in parsed.links:
        parts = urllib.parse.urlsplit(link)
        if parts.scheme == "data":
            if not single:
                fail("%r: a folder entry embeds a picture" % folder)
            continue
        if parts.scheme or parts.netloc or link.startswith("/") or not link:
            fail("%r links outside itself: %r" % (folder, link[:80]))
            continue
        target = os.path.realpath(page.parent / urllib.parse.unquote(parts.path))
        if single or not (target.startswith(os.path.realpath(alone) + os.sep) and
                          os.path.isfile(target)):
            fail("%r: %r does not lead to a file of the entry" % (folder, link))

    built = Page(dump_checked(proxy, page))
    if built.body_attrs.get("data-checked") != "yes":
        fail("%r: the pictures did not finish loading" % folder)
    widths = [int(i.get("data-natural-width", "0")) for i in built.images]
    if len(widths) != expected_pictures(result) or (widths and min(widths) <= 0):
        fail("%r: %d pictures, widths %r; expected %d shown" %
             (folder, len(widths), widths, expected_pictures(result)))
    shown = "".join(built.text)
    if result["name"] not in shown:
        fail("%r: the page does not name its student" % folder)
    if result["status"] != "passed" and "cases failed" not in shown and \
            result["status"] != "compile-error":
        fail("%r: the message is not on the page" % folder)
    if "All submissions" in shown:
        fail("%r: the page leads back to the class" % folder)

    for name in other_names(folder, results):
        if name in text_only:
            fail("%r: holds another student's %r" % (folder, name))
    for where in (str(report), "/home/teacher"):
        if where in text_only:
            fail("%r: names the teacher's folder %r" % (folder, where))
    found = ABSOLUTE.search(text_only)
    if found:
        fail("%r: an absolute path: %r" % (folder, text_only[found.start():found.start() + 60]))
    print("%r -> %r: %d pictures shown, stands alone" % (folder, entry, len(widths)))


def main():
    tool = sys.argv[1]
    proxy = Proxy()
    with tempfile.TemporaryDirectory(prefix="vexel-feedback-") as work:
        work = pathlib.Path(work)
        report = work / "report"
        report.mkdir()
        subprocess.run([tool, "sites", str(report)], check=True, timeout=120)
        results = {f: json.loads((report / f / "result.json").read_bytes()) for f in EXPECTED}
        entries = sorted(os.listdir(report / "feedback"))
        if entries != sorted(e for e, _ in EXPECTED.values()):
            fail("feedback entries %r" % entries)
        students = work / "students"
        students.mkdir()
        for folder, result in results.items():
            check_entry(proxy, report, students, folder, result, results)
        # The teacher's own page is as it was.
        teacher = (report / "dana" / "index.html").read_text("utf-8")
        if 'href="../index.html"' not in teacher or "/home/teacher/homework/dana" not in teacher:
            fail("the teacher's page lost its way back or the folder handed in")
    leaving = proxy.page_requests()
    if leaving:
        fail("requests left the entries: %r" % leaving)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
