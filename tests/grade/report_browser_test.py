#!/usr/bin/env python3
"""Opens the grading report in a real headless browser and checks what a
teacher would see: one row per submission, in name order, with its status in
words and three pictures that decode; every submission's page with its
cases; every link leading to a file inside the report; and no request leaving
the folder.

usage: report_browser_test.py REPORT_FIXTURE_TOOL
With VEXEL_REPORT_SCREENSHOT=FILE it also writes a screenshot of a small
batch's report there (the one in docs/grading.md and the README).
"""
import html.parser
import json
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import urllib.parse

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"

# The browser's own background services (updates, time, accounts). Their
# requests happen whatever page is open; any other host is the page's.
BROWSER_SERVICE_HOSTS = (".google.com", ".googleapis.com", ".gstatic.com")

# Replaces nothing in the page: appended to a copy beside it, it waits for
# every picture to finish and writes down how wide each one decoded.
CHECK_SCRIPT = """<script>
function check() {
  const images = [...document.images];
  if (images.some(i => !i.complete)) return setTimeout(check, 50);
  for (const i of images) i.setAttribute("data-natural-width", i.naturalWidth);
  document.body.setAttribute("data-checked", "yes");
}
addEventListener("load", check);
</script>
"""

failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


class Proxy:
    """A proxy the browser must send every network request to; it records
    each one and answers none."""

    def __init__(self):
        self.requests = []
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            conn.settimeout(2)
            try:
                self.requests.append(conn.recv(1024).split(b"\r\n")[0].decode("latin-1"))
            except OSError:
                self.requests.append("(no request line)")
            conn.close()

    def page_requests(self):
        out = []
        for line in self.requests:
            parts = line.split()
            target = parts[1] if len(parts) > 1 else line
            host = urllib.parse.urlsplit(target if "//" in target else "//" + target).hostname or ""
            if not host.endswith(BROWSER_SERVICE_HOSTS):
                out.append(line)
        return out


def chromium(proxy, *args):
    profile = tempfile.mkdtemp(prefix="vexel-chromium-")
    try:
        command = [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                   "--no-first-run", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", "--disable-extensions",
                   "--user-data-dir=" + profile, "--proxy-server=127.0.0.1:%d" % proxy.port,
                   "--proxy-bypass-list=<-loopback>", *args]
        return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              timeout=90, check=True).stdout.decode("utf-8")
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def dump_checked(proxy, page):
    """The page as the browser built it, each <img> carrying the width it
    decoded to."""
    variant = page.with_name(".check-" + page.name)
    variant.write_text(page.read_text("utf-8").replace("</body>", CHECK_SCRIPT + "</body>"),
                       "utf-8")
    try:
        return chromium(proxy, "--window-size=1400,6000", "--virtual-time-budget=20000",
                        "--dump-dom", variant.as_uri())
    finally:
        variant.unlink()


class Page(html.parser.HTMLParser):
    """Rows, cells, images, links and headings of a page."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.rows, self.images, self.links, self.headings, self.elements = [], [], [], [], []
        self.body_attrs, self.text, self.styles = {}, [], []
        self.in_tbody = self.in_style = self.in_results = False
        self.cell = self.anchor = None
        self.heading = None
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.elements.append(tag)
        for name in ("href", "src", "srcset", "action", "poster", "data", "background"):
            if a.get(name) is not None:
                self.links.append(a[name])
        if tag == "body":
            self.body_attrs = a
        if tag == "style":
            self.in_style = True
        if tag == "table":
            self.in_results = a.get("class") == "results"
        if tag == "tbody" and self.in_results:
            self.in_tbody = True
        if tag == "tr" and self.in_tbody:
            self.rows.append({"cells": [], "images": [], "anchor": None})
        if tag == "a" and self.in_tbody and self.rows[-1]["anchor"] is None:
            self.anchor = []
        if tag == "td" and self.in_tbody:
            self.cell = []
            self.rows[-1]["cells"].append(self.cell)
        if tag == "img":
            self.images.append(a)
            if self.in_tbody and self.rows:
                self.rows[-1]["images"].append(a)
        if tag == "h2":
            self.heading = []
        if a.get("style"):
            self.styles.append(a["style"])

    def handle_endtag(self, tag):
        if tag == "a" and self.anchor is not None:
            self.rows[-1]["anchor"] = "".join(self.anchor)
            self.anchor = None
        if tag == "tbody":
            self.in_tbody = False
        if tag == "td":
            self.cell = None
        if tag == "style":
            self.in_style = False
        if tag == "h2" and self.heading is not None:
            self.headings.append("".join(self.heading))
            self.heading = None

    def handle_data(self, data):
        self.text.append(data)
        if self.anchor is not None:
            self.anchor.append(data)
        if self.cell is not None:
            self.cell.append(data)
        if self.heading is not None:
            self.heading.append(data)
        if self.in_style:
            self.styles.append(data)


def cell_text(cell):
    return "".join(cell)


def read_results(root):
    """The results as the grader wrote them, read by Python's own JSON
    reader: the readable ones sorted by name then folder (byte order), and
    the folders whose file could not be used."""
    readable, unreadable = [], []
    for folder in sorted(os.listdir(root)):
        path = root / folder / "result.json"
        if not path.is_file():
            continue
        try:
            result = json.loads(path.read_bytes())
            if result.get("format") != 1 or result.get("complete") is not True:
                raise ValueError("incomplete")
            readable.append((folder, result))
        except ValueError:
            unreadable.append(folder)
    readable.sort(key=lambda fr: (fr[1]["name"].encode(), fr[0].encode()))
    return readable, unreadable


def check_links(root):
    """Every page in the report: no script, no style sheet or font from
    elsewhere, and every link a relative one to a file inside the report."""
    real_root = os.path.realpath(root)
    pages = [root / "index.html"] + sorted(root.glob("*/index.html"))
    for page in pages:
        parsed = Page(page.read_text("utf-8"))
        for tag in ("script", "link", "iframe", "object", "embed", "base"):
            if tag in parsed.elements:
                fail("%s has a <%s> element" % (page, tag))
        for style in parsed.styles:
            if "url(" in style or "@import" in style:
                fail("%s loads something from its style: %r" % (page, style[:80]))
        for link in parsed.links:
            parts = urllib.parse.urlsplit(link)
            if parts.scheme or parts.netloc or link.startswith("/"):
                fail("%s links outside the report: %r" % (page, link))
                continue
            target = os.path.realpath(page.parent / urllib.parse.unquote(parts.path))
            if not (target + os.sep).startswith(real_root + os.sep) or not os.path.isfile(target):
                fail("%s: %r does not lead to a file in the report" % (page, link))
    return len(pages)


def percent(share):
    """A share as the pages write it: "1.23 %", "< 0.01 %"."""
    value = share * 100
    if 0 < value < 0.005:
        return "< 0.01 %"
    text = ("%.2f" % value).rstrip("0").rstrip(".")
    return text + " %"


def check_worst_case_figures(name, row, result):
    """Every figure of a row comes from one case, the pictured worst one,
    named by region; the score is the points of the cases passed."""
    cells = [cell_text(c) for c in row["cells"]]
    cases = result["cases"]
    if cases:
        worst = max(cases, key=lambda c: c["share_case"])  # the first of the largest
        if cells[7] != worst["name"]:
            fail("%r: worst case %r, expected %r" % (name, cells[7], worst["name"]))
        channels = "red %sgreen %sblue %s" % tuple(percent(s) for s in worst["share"])
        if cells[3] != channels:
            fail("%r: channels %r, expected %r (the worst case's)" % (name, cells[3], channels))
        regions = "shape %s, floor %s" % (percent(worst["share_shape"]), percent(worst["share_floor"]))
        if cells[4] != regions:
            fail("%r: regions %r, expected %r" % (name, cells[4], regions))
    points = result["settings"].get("case_points") or []
    if points and all(p is not None and p >= 0 for p in points):
        total = sum(points)
        score = total if result["cases_passed"] == result["cases_total"] and cases else \
            sum(c["points"] for c in cases if c["passed"])
        expected = "%s of %s" % (("%.2f" % score).rstrip("0").rstrip("."),
                                 ("%.2f" % total).rstrip("0").rstrip("."))
        if cells[5] != expected:
            fail("%r: score %r, expected %r" % (name, cells[5], expected))
    elif cells[5] != "n/a":
        fail("%r: a score %r without points" % (name, cells[5]))


def check_index(proxy, root, readable, unreadable):
    page = Page(dump_checked(proxy, root / "index.html"))
    if page.body_attrs.get("data-checked") != "yes":
        fail("the class page's pictures did not finish loading")
    names = [row["anchor"] for row in page.rows]
    expected = [result["name"] for _, result in readable]
    if names != expected:
        fail("rows %r, expected %r" % (names, expected))
    for row, (folder, result) in zip(page.rows, readable):
        name = result["name"]
        status = cell_text(row["cells"][1])
        if not status.startswith(result["status"].replace("-", " ")):
            fail("%r: status %r, expected %r" % (name, status, result["status"]))
        passed = cell_text(row["cells"][2])
        if passed != "%d of %d" % (result["cases_passed"], result["cases_total"]):
            fail("%r: cases passed %r" % (name, passed))
        check_worst_case_figures(name, row, result)
        widths = [int(i.get("data-natural-width", "0")) for i in row["images"]]
        if result["cases"]:
            if len(widths) != 3 or min(widths) <= 0:
                fail("%r: thumbnails decoded to widths %r" % (name, widths))
            alts = [i.get("alt") for i in row["images"]]
            if alts != ["student", "reference", "difference"]:
                fail("%r: thumbnails %r" % (name, alts))
        elif widths:
            fail("%r: pictures shown for a submission with no case drawn" % name)
    text = "".join(page.text)
    if "Difference pictures light a colour channel" not in text or "cyan for green and blue" not in text:
        fail("the class page does not say what the difference picture's colours mean")
    for folder in unreadable:
        if folder not in text:
            fail("the unreadable result %r is not mentioned" % folder)
    print("class page: %d rows, %d pictures decoded" %
          (len(page.rows), sum(1 for i in page.images if int(i.get("data-natural-width", 0)) > 0)))


def check_findings(page, text, folder, findings):
    """The findings come above the cases, the likeliest first, each with its
    sentence, and the first with its probe's three pictures."""
    if page.headings[:1] != ["What to look at"]:
        fail("%r: the findings do not come before the cases: %r" % (folder, page.headings))
    at = [text.find(f["sentence"]) for f in findings]
    if min(at) < 0 or at != sorted(at):
        fail("%r: the findings' sentences, in order, are not on the page" % folder)
    if text.find(findings[-1]["sentence"]) > text.find(page.headings[1]):
        fail("%r: a finding below the first case" % folder)
    for f in findings:
        if f.get("mistake") and text.find("(" + f["mistake"] + ")") < 0:
            fail("%r: the known mistake %r is not named beside its word" % (folder, f["mistake"]))
    evidence = findings[0]["evidence"][0]
    shown = [urllib.parse.unquote(i.get("src", "")) for i in page.images[:3]]
    if shown != [evidence["student"], evidence["reference"], evidence["difference"]]:
        fail("%r: the first pictures are %r, not the first finding's probe" % (folder, shown))


def check_finding_counts(proxy, root, readable):
    """The class page counts the first findings over the class."""
    counts = {}
    for _, result in readable:
        if result.get("findings"):
            first = result["findings"][0]["ingredient"]
            counts[first] = counts.get(first, 0) + 1
    text = "".join(Page(dump_checked(proxy, root / "index.html")).text)
    if not counts:
        fail("the fixture has no findings")
    for ingredient, count in counts.items():
        line = "%s: %d student%s" % (ingredient, count, "" if count == 1 else "s")
        if line not in text:
            fail("the class page does not count %r" % line)
    print("class page: findings counted %r" % counts)


def check_submission_pages(proxy, root, readable):
    # One page with every case drawn and one that did not compile.
    failed = next((fr for fr in readable if fr[1]["status"] == "failed"), None)
    broken = next((fr for fr in readable if fr[1]["status"] == "compile-error"), None)
    for folder, result in (failed, broken):
        page = Page(dump_checked(proxy, root / folder / "index.html"))
        cases = result["cases"]
        findings = result.get("findings", [])
        if len(page.headings) != len(cases) + (1 if result["compile_log"] else 0) + (1 if findings else 0):
            fail("%r: headings %r" % (folder, page.headings))
        # The first finding's probe pictures beside the cases' own.
        probe = 3 if findings and findings[0]["evidence"][0].get("student") else 0
        widths = [int(i.get("data-natural-width", "0")) for i in page.images]
        pictures = sum(4 if c.get("signed_difference") else 3 for c in cases) + probe
        if len(widths) != pictures or (widths and min(widths) != result["settings"]["width"]):
            fail("%r: pictures decoded to widths %r" % (folder, widths))
        text = "".join(page.text)
        if cases and "white for all three" not in text:
            fail("%r: no legend for the difference pictures" % folder)
        if findings:
            check_findings(page, text, folder, findings)
        if result["compile_log"] and result["compile_log"] not in text:
            fail("%r: the compile log is not on the page" % folder)
        print("%r: %d cases, %d pictures at full size" % (folder, len(cases), len(widths)))


def screenshot(tool, proxy, target):
    with tempfile.TemporaryDirectory(prefix="vexel-report-shot-") as work:
        subprocess.run([tool, "batch", work, "6", "550", "600"], check=True, timeout=300,
                       stdout=subprocess.DEVNULL)
        chromium(proxy, "--window-size=1400,1000", "--hide-scrollbars",
                 "--screenshot=" + os.path.abspath(target), (pathlib.Path(work) / "index.html").as_uri())
        print("screenshot written to", target)


def main():
    tool = sys.argv[1]
    proxy = Proxy()
    with tempfile.TemporaryDirectory(prefix="vexel-report-") as work:
        root = pathlib.Path(work) / "report"
        root.mkdir()
        subprocess.run([tool, "class", str(root)], check=True, timeout=120)
        readable, unreadable = read_results(root)
        if not readable or not unreadable:
            fail("the fixture lacks readable or unreadable results")
        print("%d pages checked for links" % check_links(root))
        check_index(proxy, root, readable, unreadable)
        check_submission_pages(proxy, root, readable)
        check_finding_counts(proxy, root, readable)
    if os.environ.get("VEXEL_REPORT_SCREENSHOT"):
        screenshot(tool, proxy, os.environ["VEXEL_REPORT_SCREENSHOT"])
    leaving = proxy.page_requests()
    if leaving:
        fail("requests left the folder: %r" % leaving)
    print("%d requests seen by the proxy, all the browser's own" % len(proxy.requests)
          if not leaving else "")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
