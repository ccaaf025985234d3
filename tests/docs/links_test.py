#!/usr/bin/env python3
"""Every relative link and picture of the README and the manual (docs/*.md)
leads somewhere: the file exists inside the repository, an anchor names a
heading of its page as the repository's web view makes anchors, and no link
is absolute (it would work on one machine only). Every picture in docs/ is
shown by some page, and every row of a table has its header's cells (a
bare "|" in a cell, even in code, splits it on the web view). Reads text
only: a fraction of a second.

usage: links_test.py SOURCE_DIR
"""
import os
import re
import sys

LINK = re.compile(r"!?\[(?:[^\]\[]|\[[^\]]*\])*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")


def prose(text, spans=False):
    """The page without its code blocks and, unless `spans`, its code spans,
    where brackets are code, not links."""
    out, fenced = [], False
    for line in text.split("\n"):
        if line.lstrip().startswith("```"):
            fenced = not fenced
            out.append("")
            continue
        out.append("" if fenced else line if spans else re.sub(r"`[^`]*`", "``", line))
    return out


def anchors(path):
    """The anchors of a page's headings: the text of a code span kept,
    lower case, punctuation dropped, spaces made hyphens, and -1, -2 added
    to repeats."""
    seen, found = {}, set()
    for line in prose(open(path, encoding="utf-8").read(), spans=True):
        match = HEADING.match(line)
        if not match:
            continue
        slug = re.sub(r"[^\w\- ]", "", match.group(2).lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        found.add(slug if count == 0 else "%s-%d" % (slug, count))
    return found


def table_rows(page, source):
    """Rows whose cells are not as many as their table's header's."""
    problems, header = [], None
    for number, line in enumerate(prose(open(page, encoding="utf-8").read(), spans=True), 1):
        if not line.startswith("|"):
            header = None
            continue
        cells = len(re.split(r"(?<!\\)\|", line.strip())) - 2
        if header is None:
            header = cells
        elif cells != header:
            problems.append("%s:%d: a row of %d cells in a table of %d"
                            % (os.path.relpath(page, source), number, cells, header))
    return problems


def main(source):
    source = os.path.realpath(source)
    docs = os.path.join(source, "docs")
    pages = [os.path.join(source, "README.md")] + sorted(
        os.path.join(docs, name) for name in os.listdir(docs) if name.endswith(".md"))
    problems, shown = [], set()
    for page in pages:
        problems += table_rows(page, source)
        here = os.path.dirname(page)
        for number, line in enumerate(prose(open(page, encoding="utf-8").read()), 1):
            for target in LINK.findall(line):
                where = "%s:%d: %s" % (os.path.relpath(page, source), number, target)
                if re.match(r"^[a-z]+:", target):
                    continue  # a web address or mail: not ours to check offline
                if target.startswith("/"):
                    problems.append(where + ": absolute; link relative to the page")
                    continue
                path, _, anchor = target.partition("#")
                file = os.path.realpath(os.path.join(here, path)) if path else page
                if not (file + os.sep).startswith(source + os.sep):
                    problems.append(where + ": leads out of the repository")
                elif not os.path.exists(file):
                    problems.append(where + ": no such file")
                elif anchor and (not file.endswith(".md") or anchor not in anchors(file)):
                    problems.append(where + ": no heading with that anchor")
                shown.add(file)
    for name in sorted(os.listdir(docs)):
        if name.endswith(".png") and os.path.join(docs, name) not in shown:
            problems.append("docs/%s: no page shows it" % name)
    for problem in problems:
        print(problem)
    print("%d pages checked, %d problems" % (len(pages), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
