#!/usr/bin/env python3
"""A course site's downloads graded as they come, and its gradebooks filled.

Both layouts of a download (a folder per student and kind of hand-in, and a
flat folder of prefixed files, the latter handed in as one class archive)
are graded by the real grader; each student is one row named after the
student with the site's id. Then both kinds of grading sheet are filled:
read back with Python's csv, only the grade cells have changed, and every
other byte is as it was. A student with no verdict (timed out) or graded
twice keeps the cell the sheet had, with status 2; sheets separated by
semicolons or tabs, in UTF-16, are written back in their own form; a value
that cannot be read is refused with its place; the report folder fills its
sheet again when a grade changes. The feedback folder holds an entry per student,
named as the site's bulk upload takes it back.

    course_site_test.py VEXEL_GRADE STUDENT_RUN_FOLDER SOLUTION_GLSL_FOLDER
"""
import csv
import io
import json
import os
import shutil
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


def read(path):
    return Path(path).read_bytes()


student = {n: read(Path(run) / n) for n in ("shader.vert", "shader.frag")}
solution = {n: read(Path(glsl) / ("sample_" + n)) for n in ("shader.vert", "shader.frag")}
options = ["--views", "1", "--shapes", "Sphere", "--size", "110x120", "--jobs", "2",
           "--timeout", "300", "--run", run]


def grader(*args):
    done = subprocess.run([grade, *options, *args], capture_output=True, text=True)
    print(done.stdout + done.stderr)
    return done


def results(out):
    found = {}
    for folder in sorted(os.listdir(out)):
        path = Path(out) / folder / "result.json"
        if path.exists():
            result = json.loads(path.read_bytes())
            found[result["name"]] = result
    return found


def feedback(out):
    return sorted(os.listdir(Path(out) / "feedback"))


def grades(out):
    with open(Path(out) / "grades.csv", newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    return {row["name"]: row for row in rows}


with tempfile.TemporaryDirectory() as work:
    work = Path(work)

    # The folder form: files inside the student's folder, possibly in a
    # sub-folder; an online-text hand-in beside it; a student whose files
    # make no pair; the flat form of the same site; anonymous marking.
    site = work / "assignment-1"
    john_folder = site / "John Smith_10234_assignsubmission_file_"
    john = john_folder / "hw3"
    john.mkdir(parents=True)
    for name, text in solution.items():
        (john / name).write_bytes(text)
    online = site / "John Smith_10234_assignsubmission_onlinetext_"
    online.mkdir()
    (online / "onlinetext.html").write_text("<p>see my files</p>")
    lone = site / "Participant_20001_assignsubmission_file_"
    lone.mkdir()
    (lone / "shader.vert").write_bytes(student["shader.vert"])
    (lone / "screenshot.png").write_bytes(b"\x89PNG not really")
    for name, text in student.items():
        (site / ("Ann Lee_10235_assignsubmission_file_" + name)).write_bytes(text)

    out1 = work / "report-1"
    done = grader("--out", str(out1), str(site))
    check(done.returncode == 0, "folder form: exit status %d" % done.returncode)
    found = results(out1)
    check(sorted(found) == ["Ann Lee (10235)", "John Smith (10234)", "Participant (20001)"],
          "folder form: students %r" % sorted(found))
    if len(found) == 3:
        check(found["John Smith (10234)"]["status"] == "passed", "John Smith passes")
        check(found["John Smith (10234)"]["site_id"] == "10234", "John Smith's id")
        check(found["Ann Lee (10235)"]["status"] == "failed", "Ann Lee is graded")
        missing = found["Participant (20001)"]
        check(missing["status"] == "missing-files" and "shader.frag is missing" in missing["message"]
              and "screenshot.png" in missing["message"],
              "a lone file names what was found: %r" % missing["message"])
    page = (out1 / "index.html").read_text(encoding="utf-8")
    check("an online-text hand-in, not graded" in page, "the online-text folder is named")
    # The feedback goes back in folders named as the download's.
    folders = ["Ann Lee_10235_assignsubmission_file_", "John Smith_10234_assignsubmission_file_",
               "Participant_20001_assignsubmission_file_"]
    check(feedback(out1) == folders, "folder form: feedback entries %r" % feedback(out1))
    check(all((out1 / "feedback" / f / "feedback.html").is_file() for f in folders),
          "folder form: a page in each feedback folder")

    # The worksheet of the folder form, with a byte order mark, quoting
    # and CRLF line ends; and the gradebook of the flat form, with its
    # points row, a student with no submission, LF line ends.
    worksheet = ("\ufeffIdentifier,Full name,Email address,Status,Grade,Maximum Grade,"
                 "Grade can be changed,Last modified (submission),Online text,"
                 "Last modified (grade),Feedback comments\r\n"
                 "Participant 10234,\"Smith, John\",john@example.org,Submitted for grading,,"
                 "10.00,Yes,\"Monday, 3 March 2025, 10:00 AM\",,-,\r\n"
                 "Participant 10235,Ann Lee,ann@example.org,Submitted for grading,\"\","
                 "20.00,Yes,\"Monday, 3 March 2025, 11:00 AM\",,-,\"Keep going, \"\"Ann\"\"\"\r\n"
                 "Participant 20001,Participant,p@example.org,Submitted for grading,,10.00,"
                 "Yes,-,,-,\r\n"
                 "Participant 30000,Nobody Here,nobody@example.org,No submission,,10.00,Yes,"
                 "-,,-,\r\n")
    sheet1 = work / "worksheet.csv"
    sheet1.write_bytes(worksheet.encode("utf-8"))
    gradebook = ("Student,ID,SIS User ID,SIS Login ID,Section,Homework 3 (4411),Quiz 1 (4412)\n"
                 "    Points Possible,,,,,25.00,5.00\n"
                 "\"Smith, John\",10234,s1,jsmith,Section A,,4.00\n"
                 "\"Lee, Ann\",10235,s2,alee,Section A,,5.00\n"
                 "\"Doe, Jane\",10236,s3,jdoe,Section A,3.00,2.00\n"
                 "\"Roe, Rick\",10237,s4,rroe,Section A,,1.00\n"
                 "\"Student, Test\",99999,,,Section A,,\n")
    sheet2 = work / "gradebook.csv"
    sheet2.write_bytes(gradebook.encode("utf-8"))

    def filled(out, sheet, *more):
        before = read(sheet)
        done = subprocess.run([grade, "--report-only", "--out", str(out), "--gradebook",
                               str(sheet), *more], capture_output=True, text=True)
        print(done.stdout + done.stderr)
        check(done.returncode == 0, "--gradebook %s: exit status %d" % (sheet.name, done.returncode))
        check(read(sheet) == before, "the sheet itself is never written")
        path = out / "gradebook-filled.csv"
        return (read(path) if path.exists() else b""), done.stderr

    def cells(data):
        return list(csv.reader(io.StringIO(data.decode("utf-8-sig"), newline="")))

    def changed(before, after):
        a, b = cells(before), cells(after)
        check(len(a) == len(b), "the rows stay")
        return {(i, j): b[i][j] for i in range(min(len(a), len(b)))
                for j in range(max(len(a[i]), len(b[i])))
                if (a[i][j] if j < len(a[i]) else None) != (b[i][j] if j < len(b[i]) else None)}

    # The worksheet against the folder form's report.
    data, said = filled(out1, sheet1)
    check(data.startswith(b"\xef\xbb\xbf"), "the byte order mark stays")
    diff = changed(worksheet.encode("utf-8"), data)
    check(diff == {(1, 4): "10", (2, 4): "0", (3, 4): "0"}, "worksheet cells changed: %r" % diff)
    # Every byte but those cells' as it was: the quoted cell stays quoted.
    expected = (worksheet.replace("Submitted for grading,,10.00,Yes,\"Monday",
                                  "Submitted for grading,10,10.00,Yes,\"Monday")
                .replace("Submitted for grading,\"\",", "Submitted for grading,\"0\",")
                .replace("Submitted for grading,,10.00,Yes,-", "Submitted for grading,0,10.00,Yes,-"))
    check(data == expected.encode("utf-8"), "no other byte of the worksheet changed: %r" % data)
    check("Ann Lee (10235)" not in said and "Nobody Here (30000) is in the sheet with no submission"
          in said, "the unmatched rows are said: %r" % said)
    page = (out1 / "index.html").read_text(encoding="utf-8")
    check("Nobody Here (30000)" in page, "the class page names the sheet's unmatched students")

    # The same worksheet as a spreadsheet program saves it in a locale with
    # a decimal comma, John's grade typed in by hand. John's grade timed
    # out: his cell keeps what it had, he is named, and the status is 2.
    worksheet_de = ("Identifier;Full name;Grade;Maximum Grade\r\n"
                    "Participant 10234;Smith, John;7,5;10,00\r\n"
                    "Participant 10235;Ann Lee;;20,00\r\n"
                    "Participant 20001;Participant;;10,00\r\n")
    sheet3 = work / "worksheet-de.csv"
    sheet3.write_bytes(worksheet_de.encode("utf-8"))
    john = out1 / "John Smith (10234)" / "result.json"
    kept = read(john)
    john.write_text(json.dumps(dict(json.loads(kept), status="timed-out")))
    for sheet, expected in (
            (sheet1, worksheet.replace("Submitted for grading,\"\",", "Submitted for grading,\"0\",")
             .replace("Submitted for grading,,10.00,Yes,-", "Submitted for grading,0,10.00,Yes,-")),
            (sheet3, worksheet_de.replace(";;20,00", ";0;20,00").replace(";;10,00", ";0;10,00"))):
        done = subprocess.run([grade, "--report-only", "--out", str(out1), "--gradebook",
                               str(sheet)], capture_output=True, text=True)
        print(done.stdout + done.stderr)
        check(done.returncode == 2, "%s, a student timed out: exit status %d"
              % (sheet.name, done.returncode))
        check("Smith, John (10234): timed-out" in done.stderr,
              "%s: the timed-out student is named" % sheet.name)
        data = read(out1 / "gradebook-filled.csv")
        check(data == expected.encode("utf-8"),
              "%s: only verdicts fill the sheet: %r" % (sheet.name, data))
    # A run cut short before John had a result: the same.
    john.unlink()
    done = subprocess.run([grade, "--report-only", "--out", str(out1)], capture_output=True,
                          text=True)
    check(done.returncode == 2 and "Smith, John (10234): no result" in done.stderr,
          "a student with no result: %d %r" % (done.returncode, done.stderr))
    check(b"Participant 10234;Smith, John;7,5;10,00\r\n" in read(out1 / "gradebook-filled.csv"),
          "a student with no result keeps the sheet's cell")
    # John graded again: the reports rebuilt fill the kept sheet again.
    john.write_bytes(kept)
    done = subprocess.run([grade, "--report-only", "--out", str(out1)], capture_output=True,
                          text=True)
    check(done.returncode == 0, "the class graded: exit status %d" % done.returncode)
    check(b"Participant 10234;Smith, John;10;10,00\r\n" in read(out1 / "gradebook-filled.csv"),
          "the filled sheet follows a re-grade: %r" % read(out1 / "gradebook-filled.csv"))

    # Other forms a spreadsheet program saves: each is read, and written
    # back in its own form; a value that cannot be read is refused with
    # its place in the file.
    def utf16(text):
        return b"\xff\xfe" + text.encode("utf-16-le")

    forms = [
        ("unicode.txt", utf16("Identifier\tFull name\tGrade\tMaximum Grade\r\n"
                              "Participant 10234\tSmith, John \U0001f600\t\t10.00\r\n"
                              "Participant 20001\tParticipant\t\t10.00"),
         utf16("Identifier\tFull name\tGrade\tMaximum Grade\r\n"
               "Participant 10234\tSmith, John \U0001f600\t10\t10.00\r\n"
               "Participant 20001\tParticipant\t0\t10.00"), None),
        ("na.csv", b"Identifier,Grade,Maximum Grade\nParticipant 10234,,n/a\n", None,
         "na.csv:2:20: the \"Maximum Grade\" \"n/a\" is not a number of points"),
        ("short.csv", b"Identifier,Grade,Maximum Grade\nParticipant 10234,,10\n"
                      b"Participant 20001,\n", None,
         "short.csv:3:19: the row ends after 2 of the header's 3 columns"),
    ]
    for name, sheet, expected, refused in forms:
        (work / name).write_bytes(sheet)
        done = subprocess.run([grade, "--report-only", "--out", str(out1), "--gradebook",
                               str(work / name)], capture_output=True, text=True)
        print(done.stdout + done.stderr)
        if refused:
            check(done.returncode == 1 and refused in done.stderr,
                  "%s is refused: %d %r" % (name, done.returncode, done.stderr))
        else:
            check(done.returncode == 0, "%s: exit status %d" % (name, done.returncode))
            data = read(out1 / "gradebook-filled.csv")
            check(data == expected, "%s written back in its own form: %r" % (name, data))

    # Two downloads of the assignment given together: John is in both, and
    # which counts is the teacher's call.
    again = work / "assignment-1-again"
    shutil.copytree(john_folder, again / john_folder.name)
    out3 = work / "report-3"
    done = grader("--out", str(out3), "--gradebook", str(sheet1), str(site), str(again))
    check(done.returncode == 2, "graded twice: exit status %d" % done.returncode)
    check("graded more than once, left as it was: Smith, John (10234)" in done.stderr,
          "the student graded twice is named")
    check(b"Participant 10234,\"Smith, John\",john@example.org,Submitted for grading,,"
          in read(out3 / "gradebook-filled.csv"), "the cell of a student graded twice is left")

    # The flat form, as one class archive: a late hand-in, a file uploaded
    # again (the newest wins), a student whose files make no pair.
    flat = {
        "smithjohn_10234_555_shader.vert": solution["shader.vert"],
        "smithjohn_10234_555_shader.frag": solution["shader.frag"],
        "leeann_LATE_10235_556_shader.vert": solution["shader.vert"],
        "leeann_LATE_10235_556_shader.frag": b"this is not GLSL\n",
        "leeann_LATE_10235_557_shader-1.frag": solution["shader.frag"],
        "doejane_10236_558_shader.vert": student["shader.vert"],
        "doejane_10236_558_notes.txt": b"I ran out of time",
    }
    archive = work / "submissions.zip"
    with zipfile.ZipFile(archive, "w") as z:
        for name, text in flat.items():
            z.writestr("submissions/" + name, text)
    out2 = work / "report-2"
    done = grader("--out", str(out2), str(archive))
    check(done.returncode == 0, "flat form: exit status %d" % done.returncode)
    found = results(out2)
    check(sorted(found) == ["doejane (10236)", "leeann (10235)", "smithjohn (10234)"],
          "flat form: students %r" % sorted(found))
    rows = grades(out2)
    if len(found) == 3:
        check(found["leeann (10235)"]["status"] == "passed", "the newest upload wins")
        check(found["leeann (10235)"]["late"] is True, "the late mark is in result.json")
        check(found["smithjohn (10234)"]["late"] is False, "on time is not late")
        check(found["doejane (10236)"]["status"] == "missing-files" and
              "notes.txt" in found["doejane (10236)"]["message"],
              "no pair: %r" % found["doejane (10236)"]["message"])
        check(rows["leeann (10235)"]["late"] == "yes" and rows["smithjohn (10234)"]["late"] == "no",
              "the late column")
        check(rows["smithjohn (10234)"]["source"].startswith(str(archive)), "the source column")
    # The feedback goes back as one page per student, named by the prefix
    # the site gave the student's files (the newest upload's).
    pages = ["doejane_10236_558_feedback.html", "leeann_LATE_10235_557_feedback.html",
             "smithjohn_10234_555_feedback.html"]
    check(feedback(out2) == pages, "flat form: feedback entries %r" % feedback(out2))
    check("late" in (out2 / "index.html").read_text(encoding="utf-8"), "the page marks late")
    check("an older upload, replaced by leeann_LATE_10235_557_shader-1.frag"
          in (out2 / "index.html").read_text(encoding="utf-8"), "the older upload is named")

    data, said = filled(out2, sheet2, "--grade-column", "Homework 3 (4411)")
    diff = changed(gradebook.encode("utf-8"), data)
    check(diff == {(2, 5): "25", (3, 5): "25", (4, 5): "0"}, "gradebook cells changed: %r" % diff)
    check(data.count(b"\r") == 0 and b"    Points Possible,,,,,25.00,5.00\n" in data,
          "line ends and the points row stay")
    check("Roe, Rick (10237) is in the sheet with no submission" in said, "Rick Roe is said")
    # A sheet of that kind without the column named.
    done = subprocess.run([grade, "--report-only", "--out", str(out2), "--gradebook", str(sheet2)],
                          capture_output=True, text=True)
    check(done.returncode == 1 and "--grade-column" in done.stderr,
          "the column must be named: %r" % done.stderr)

    # The same command again (a run resumed) keeps the sheet to fill.
    done = grader("--out", str(out1), str(site))
    check("sheet" in json.loads(read(out1 / "class.json"))["gradebook"] and
          "out of date" not in (out1 / "index.html").read_text(encoding="utf-8"),
          "the class graded again keeps its sheet")

    # The run's own class: a second assignment graded into the first
    # report folder lists its own students, and names the others. The
    # first one's sheet is not filled from the second's grades: the page
    # says it is out of date.
    first = read(out1 / "gradebook-filled.csv")
    done = grader("--out", str(out1), str(archive))
    check(read(out1 / "gradebook-filled.csv") == first, "another class fills no kept sheet")
    check("gradebook-filled.csv is out of date" in (out1 / "index.html").read_text(encoding="utf-8"),
          "the page says the filled sheet is out of date")
    page = (out1 / "index.html").read_text(encoding="utf-8")
    check(sorted(grades(out1)) == ["doejane (10236)", "leeann (10235)", "smithjohn (10234)"],
          "grades.csv lists the run's class only")
    check("not in this class" in page and "John Smith (10234)" in page.split("not in this class")[1],
          "earlier results are named as not in this class")
    check(feedback(out1) == pages, "the feedback holds the run's class only: %r" % feedback(out1))

    # A zip made on a system with a legacy code page: its name "M\x81ller"
    # is no UTF-8, and the student is still in every report and the sheet.
    legacy = work / "legacy.zip"
    with zipfile.ZipFile(legacy, "w") as z:
        for name, text in solution.items():
            z.writestr("M?ller_123_assignsubmission_file_/" + name, text)
        for name, text in student.items():
            z.writestr("Ann Lee_124_assignsubmission_file_/" + name, text)
    legacy.write_bytes(read(legacy).replace(b"M?ller", b"M\x81ller"))
    out3 = work / "report-legacy"
    done = grader("--out", str(out3), str(legacy))
    check(done.returncode == 0, "legacy names: exit status %d" % done.returncode)
    rows = grades(out3)
    check(sorted(rows) == ["Ann Lee (124)", "M\ufffdller (123)"], "legacy names: rows %r" % sorted(rows))
    page = (out3 / "index.html").read_text(encoding="utf-8")
    check("not in this class" not in page and "M\ufffdller (123)" in page,
          "legacy names: the class page lists the student")
    sheet3 = work / "legacy-sheet.csv"
    sheet3.write_bytes(b"Identifier,Full name,Grade,Maximum Grade\r\n"
                       b"Participant 123,M\xfcller,,10\r\nParticipant 124,Ann Lee,,10\r\n")
    data, said = filled(out3, sheet3)
    check(data == b"Identifier,Full name,Grade,Maximum Grade\r\n"
                  b"Participant 123,M\xfcller,10,10\r\nParticipant 124,Ann Lee,0,10\r\n",
          "legacy names: the sheet is filled by site id: %r" % data)

if failures:
    sys.exit("%d failures" % len(failures))
print("course-site downloads graded and gradebooks filled")
