#!/usr/bin/env python3
"""The grader's manual page lists the options `vexel-grade --help` prints,
option by option and both ways: every option of the help is in the page's
OPTIONS section, every option of that section is in the help, and each
takes the same value (DIR, FILE, K/N, ...) or none in both. The same holds
for the table of options of the manual's page on grading, when given.

usage: grade_man_options_test.py VEXEL_GRADE MAN_PAGE [GRADING_PAGE]
"""
import re
import subprocess
import sys

# "  --out DIR           report folder": the option, then its value when
# the next word is a placeholder (capitals: DIR, WxH, K/N).
HELP_OPTION = re.compile(r"^  (--[a-z][a-z-]*)(?: ([A-Z][A-Za-z/]*))?(?: |$)")


def help_options(program):
    run = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=60)
    if run.returncode != 0:
        sys.exit("%s --help ended with status %d" % (program, run.returncode))
    options = {}
    for line in run.stdout.split("\n"):
        match = HELP_OPTION.match(line)
        if match:
            options[match.group(1)] = match.group(2) or ""
    return options


def man_options(page):
    """The options of the page's OPTIONS section: each .TP is followed by
    its option, as `.B \\-\\-force` or `.BI \\-\\-out " DIR"`."""
    lines = open(page, encoding="utf-8").read().split("\n")
    options, inside = {}, False
    for i, line in enumerate(lines):
        if line.startswith(".SH"):
            inside = line.strip() == ".SH OPTIONS"
        if not inside or line != ".TP" or i + 1 == len(lines):
            continue
        tag = lines[i + 1]
        match = re.match(r'^\.B[IR]? +(\S+)(?: +"\s*([^"]*)")?\s*$', tag)
        if not match:
            sys.exit("%s:%d: an option's tag that is not `.B --name` or `.BI --name \" VALUE\"`: %s"
                     % (page, i + 2, tag))
        name = match.group(1).replace("\\-", "-")
        options[name] = (match.group(2) or "").replace("\\-", "-").strip()
    return options


def table_options(page):
    """The options of the page's "## Options" table: each row starts with
    the option and its value in one code span, | `--out DIR` | ..."""
    options, inside = {}, False
    for line in open(page, encoding="utf-8").read().split("\n"):
        if line.startswith("#"):
            inside = line.strip() == "## Options"
        match = re.match(r"^\| `(--[a-z][a-z-]*)(?: ([^`]+))?` \|", line)
        if inside and match:
            options[match.group(1)] = match.group(2) or ""
    return options


def compare(said, documented, where):
    problems = []
    for name in sorted(set(said) | set(documented)):
        if name not in documented:
            problems.append("%s is in --help but not in %s" % (name, where))
        elif name not in said:
            problems.append("%s is in %s but not in --help" % (name, where))
        elif said[name] != documented[name]:
            problems.append("%s takes %r in --help but %r in %s"
                            % (name, said[name] or "no value", documented[name] or "no value",
                               where))
    print("%d options in --help, %d in %s" % (len(said), len(documented), where))
    return problems


def main(program, page, grading=None):
    said = help_options(program)
    if not said:
        sys.exit("no option found in %s --help" % program)
    problems = compare(said, man_options(page), "the man page")
    if grading:
        problems += compare(said, table_options(grading), "the grading page's options")
    for problem in problems:
        print(problem)
    print("%d problems" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
