#!/usr/bin/env python3
"""The grader's manual page lists the options `vexel-grade --help` prints,
option by option and both ways: every option of the help is in the page's
OPTIONS section, every option of that section is in the help, and each
takes the same value (DIR, FILE, K/N, ...) or none in both.

usage: grade_man_options_test.py VEXEL_GRADE MAN_PAGE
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


def main(program, page):
    said, documented = help_options(program), man_options(page)
    if not said:
        sys.exit("no option found in %s --help" % program)
    problems = []
    for name in sorted(set(said) | set(documented)):
        if name not in documented:
            problems.append("%s is in --help but not in the man page" % name)
        elif name not in said:
            problems.append("%s is in the man page but not in --help" % name)
        elif said[name] != documented[name]:
            problems.append("%s takes %r in --help but %r in the man page"
                            % (name, said[name] or "no value", documented[name] or "no value"))
    for problem in problems:
        print(problem)
    print("%d options in --help, %d in the man page, %d problems"
          % (len(said), len(documented), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
