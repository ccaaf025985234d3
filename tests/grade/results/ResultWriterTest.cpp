// result.json as a file: valid text whatever a folder is called, written
// whole or not at all, and recognised again by a re-run only when complete
// and graded with the same settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "../../draw/TempFolder.h"
#include "ResultJson.h"
#include "ResultWriter.h"

namespace {

// Builds a failed two-case result whose name holds quotes and a non-ASCII letter, so the tests
// below exercise escaping; view 1 passes and view 2 fails.
GradeResult sample() {
  GradeResult r;
  r.name = "Zoë \"quoted\"";
  r.path = "/tmp/Zoë";
  r.status = "failed";
  r.message = "1 of 2 cases differ";
  // A newline and a tab must be escaped in the JSON and come back as these same bytes.
  r.compileLog = "line one\nline\ttwo";
  r.settings.reference = "Ward Anisotropic Shader";
  r.settings.program = "sample_ward";
  r.settings.shapes = {"Sphere"};
  r.settings.views = GradeSettings::turns(2);
  r.casesTotal = 2;
  for (int view = 1; view <= 2; ++view) {
    CaseResult c;
    c.name = "Sphere, view " + std::to_string(view);
    c.passed = view == 1;
    // The later summary checks derive from these two figures: worst share 0.25, from the failing
    // view 2.
    c.shareCase = view == 1 ? 0 : 0.25;
    r.cases.push_back(c);
  }
  return r;
}

// Each field gets a distinct value, so a field that is dropped, misnamed or swapped with another
// shows up in the comparisons below.
TEST(ResultWriterTest, EveryFieldReadsBackAsWritten) {
  GradeResult r = sample();
  r.date = "2026-12-17T01:02:03Z";
  r.seconds = 1.5;
  r.settings.tolerance = 2.5;
  r.settings.maxShare = 0.01;
  r.settings.width = 320;
  r.settings.height = 240;
  r.settings.quality = "High";
  r.settings.version = "1.2.3";
  CaseResult& c = r.cases[1];
  c.id = "sphere-2";
  c.shape = "Sphere";
  c.view = 2;
  c.share[0] = 0.25, c.share[1] = 0.125, c.share[2] = 0.5;
  c.max[0] = 255, c.max[1] = 7, c.max[2] = 1;
  c.mean[0] = 3.5, c.mean[1] = 0.25, c.mean[2] = 0;
  // Five billion is beyond a 32-bit int, so this checks that covered survives as a 64-bit count.
  c.covered = 5000000000LL;
  c.setup = "aimed spot";
  c.shareShape = 0.5, c.shareFloor = 0.125;
  c.coveredShape = 1000, c.coveredFloor = 4000;
  c.points = 2.5;
  r.settings.maxShareFloor = 0.02;
  r.settings.caseNames = {"Sphere, view 1", "Sphere, view 2"};
  // The test expects case 0 to read back with points -1 and case 1 with 2.5, matching these
  // entries.
  r.settings.casePoints = {-1, 2.5};
  c.student = "sphere-2-student.png";
  c.reference = "sphere-2-reference.png";
  c.difference = "sphere-2-difference.png";
  ProbeEvidence cleared{"spot cone opened", "Sphere, view 2", "cleared", 0.5, 0.125, 0, 0.001,
                        "sphere-2-probe-spot-cone-opened-student.png",
                        "sphere-2-probe-spot-cone-opened-reference.png",
                        "sphere-2-probe-spot-cone-opened-difference.png"};
  // This evidence has no picture names, and the test expects its student picture to read back as
  // an empty string.
  ProbeEvidence alone{"spot light alone", "Sphere, view 2", "alone", 0.5, 0.125, 0.25, 0.0625};
  r.findings = {{"spot cone", "Your picture matches the reference when the cone is opened.",
                 {cleared}},
                {"Spot Light", "Your picture differs with the spot light alone.", {alone}}};

  GradeResult back;
  std::string error, key;
  // Passing &key also returns the grade key stored in the file, which must equal settings.key()
  // for a re-run to recognise the result.
  ASSERT_TRUE(ResultJson::parse(ResultWriter::toJson(r), back, error, &key)) << error;
  EXPECT_EQ(key, r.settings.key());
  EXPECT_EQ(back.settings.key(), r.settings.key());
  // Writing the read-back result again must give identical text, which covers every field that is
  // not compared one by one below.
  EXPECT_EQ(ResultWriter::toJson(back), ResultWriter::toJson(r));
  EXPECT_EQ(back.name, r.name);
  EXPECT_EQ(back.compileLog, r.compileLog);
  EXPECT_EQ(back.date, r.date);
  EXPECT_EQ(back.settings.version, "1.2.3");
  EXPECT_EQ(back.cases[1].covered, 5000000000LL);
  EXPECT_EQ(back.cases[1].max[1], 7);
  EXPECT_DOUBLE_EQ(back.cases[1].mean[0], 3.5);
  EXPECT_EQ(back.cases[1].difference, "sphere-2-difference.png");
  EXPECT_EQ(back.cases[1].setup, "aimed spot");
  EXPECT_EQ(back.cases[1].coveredFloor, 4000);
  EXPECT_EQ(back.cases[1].points, 2.5);
  EXPECT_EQ(back.cases[0].points, -1);
  EXPECT_EQ(back.settings.maxShareFloor, 0.02);
  EXPECT_EQ(back.settings.casePoints, (std::vector<double>{-1, 2.5}));
  ASSERT_EQ(back.findings.size(), 2u);
  EXPECT_EQ(back.findings[0].ingredient, "spot cone");
  EXPECT_EQ(back.findings[0].sentence, r.findings[0].sentence);
  ASSERT_EQ(back.findings[0].evidence.size(), 1u);
  const ProbeEvidence& e = back.findings[0].evidence[0];
  EXPECT_EQ(e.probe, "spot cone opened");
  EXPECT_EQ(e.caseName, "Sphere, view 2");
  EXPECT_EQ(e.how, "cleared");
  EXPECT_EQ(e.beforeShape, 0.5);
  EXPECT_EQ(e.afterFloor, 0.001);
  EXPECT_EQ(e.difference, "sphere-2-probe-spot-cone-opened-difference.png");
  EXPECT_EQ(back.findings[1].evidence[0].student, "");
  // Damaged findings make the file unreadable, as any damaged field does.
  std::string text = ResultWriter::toJson(r);
  // The 25 characters replaced are exactly `"ingredient": "spot cone"`, so a string field now
  // holds a number.
  text.replace(text.find("\"ingredient\": \"spot cone\""), 25, "\"ingredient\": 7");
  EXPECT_FALSE(ResultJson::parse(text, back, error));
}

// As the grader wrote result.json before its JSON went through a library:
// every such file still reads.
const char* const kEarlierResult = R"({
  "format": 1,
  "name": "Zo\u00eb",
  "path": "/tmp/Zo\u00eb",
  "status": "failed",
  "message": "1 of 2 cases differ",
  "compile_log": "",
  "settings": {"reference": "Ward Anisotropic Shader", "program": "sample_ward", "tolerance": 0, "max_share": 0.005,
               "width": 550, "height": 600, "quality": "Medium", "shapes": ["Sphere"], "views": 2,
               "version": "1.0.0", "date": "2026-12-16T12:00:00Z"},
  "grade_key": "sample_ward|Ward Anisotropic Shader|0|0.0050000000000000001|550x600|2|Medium|Sphere,",
  "seconds": 0.532,
  "cases_passed": 1,
  "cases_total": 2,
  "worst_share": 0.25,
  "mean_share": 0.125,
  "worst_case": 1,
  "cases": [
    {"name": "Sphere, view 1", "id": "sphere-1", "shape": "Sphere", "view": 1, "passed": true,
     "share": [0, 0, 0], "max": [0, 0, 0], "mean": [0, 0, 0],
     "share_case": 0, "covered": 41000,
     "student": "sphere-1-student.png", "reference": "sphere-1-reference.png", "difference": "sphere-1-difference.png"},
    {"name": "Sphere, view 2", "id": "sphere-2", "shape": "Sphere", "view": 2, "passed": false,
     "share": [0.25, 0.125, 0.0625], "max": [200, 90, 3], "mean": [1.5, 0.75, 0.03125],
     "share_case": 0.25, "covered": 40000,
     "student": "sphere-2-student.png", "reference": "sphere-2-reference.png", "difference": "sphere-2-difference.png"}
  ],
  "complete": true
}
)";

// The sample file lacks fields the newer writer adds, yet it must parse, while each damaged
// variant of it must fail with a non-empty reason.
TEST(ResultWriterTest, EarlierFilesReadAndDamagedOnesAreRefused) {
  GradeResult r;
  std::string error, key;
  ASSERT_TRUE(ResultJson::parse(kEarlierResult, r, error, &key)) << error;
  EXPECT_EQ(r.name, "Zoë");
  // Its settings read back whole (its grade key, of an older form, makes
  // the next run grade it again); the floor's limit is the shape's.
  EXPECT_EQ(key.rfind("sample_ward|Ward Anisotropic Shader|", 0), 0u) << key;
  EXPECT_EQ(r.settings.shapes, std::vector<std::string>{"Sphere"});
  ASSERT_EQ(r.settings.views.size(), 2u);
  EXPECT_EQ(r.settings.views[1].name, "view 2");
  EXPECT_EQ(r.settings.maxShareFloor, 0.005);
  EXPECT_EQ(r.settings.quality, "Medium");
  EXPECT_EQ(r.settings.version, "1.0.0");
  EXPECT_EQ(r.date, "2026-12-16T12:00:00Z");
  // The test expects index 1, the second case, whose share_case of 0.25 exceeds the first case's
  // 0.
  EXPECT_EQ(r.casesPassed(), 1);
  EXPECT_EQ(r.worstCase(), 1);
  EXPECT_EQ(r.cases[1].max[0], 200);
  EXPECT_DOUBLE_EQ(r.cases[1].mean[2], 0.03125);
  EXPECT_EQ(r.cases[0].covered, 41000);

  // A field or a structure of the wrong kind, a short channel list, another
  // format, a missing status, an unfinished file: refused with a reason,
  // never read with made-up figures.
  auto edited = [](const std::string& from, const std::string& to) {
    std::string text = kEarlierResult;
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  // An untouched copy, used below to make a file cut off halfway.
  std::string text = kEarlierResult;
  // The last input nests 100000 arrays, and the parser must refuse it with a reason, like every
  // other entry in this list.
  for (const std::string& bad :
       {edited("\"width\": 550", "\"width\": \"550\""),
        edited("\"max\": [200, 90, 3]", "\"max\": [200, 90]"),
        edited("\"settings\": {", "\"settings\": \"x\", \"was\": {"),
        edited("\"cases\": [\n", "\"cases\": [7,\n"), edited("\"format\": 1", "\"format\": 2"),
        edited("\"complete\": true", "\"complete\": false"), edited("\"status\": \"failed\",", ""),
        text.substr(0, text.size() / 2), std::string("[1, 2]"), std::string(100000, '[')}) {
    // The error is cleared first, so the check that it is not empty proves that this input gave
    // its own reason.
    error.clear();
    EXPECT_FALSE(ResultJson::parse(bad, r, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

TEST(ResultWriterTest, ControlCharactersAreEscapedAndBytesThatAreNotUtf8Replaced) {
  GradeResult r = sample();
  // An escape sequence, then an overlong '/', a surrogate, a code point
  // beyond U+10FFFF and a stray byte.
  r.name = "a\x1b[2K\"b\"\\ \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xFF é";
  std::string json = ResultWriter::toJson(r);
  EXPECT_NE(json.find(R"("name": "a\u001b[2K\"b\"\\ )"), std::string::npos) << json;
  // None of the raw invalid lead bytes, nor the raw ESC, may reach the JSON text.
  for (const char* invalid : {"\xC0", "\xED\xA0", "\xF4\x90", "\xFF", "\x1b"})
    EXPECT_EQ(json.find(invalid), std::string::npos) << json;
  GradeResult back;
  std::string error;
  ASSERT_TRUE(ResultJson::parse(json, back, error)) << error;
  // Found at index 1, just after 'a': the escapes decode back to their bytes, and the overlong
  // sequence comes back as U+FFFD (EF BF BD).
  EXPECT_EQ(back.name.find("\x1b[2K\"b\"\\ \xEF\xBF\xBD"), 1u) << back.name;
  // The last 6 bytes are U+FFFD (3 bytes), a space (1) and é (2), so the stray 0xFF became one
  // replacement character and é survived.
  EXPECT_EQ(back.name.substr(back.name.size() - 6), "\xEF\xBF\xBD é");
}

TEST(ResultWriterTest, WrittenResultIsReadBackOnlyWithTheSameSettingsAndWhole) {
  TempFolder folder;
  GradeResult r = sample();
  std::string error;
  ASSERT_TRUE(ResultWriter::write(folder.path, r, error)) << error;
  std::string file = folder.path + "/result.json";

  ResultWriter::Summary summary;
  // readComplete succeeds only for a whole file whose stored key equals the one given, and then
  // fills a summary.
  ASSERT_TRUE(ResultWriter::readComplete(file, r.settings.key(), summary));
  EXPECT_EQ(summary.status, "failed");
  EXPECT_EQ(summary.message, "1 of 2 cases differ");
  EXPECT_EQ(summary.casesPassed, 1);
  EXPECT_EQ(summary.casesTotal, 2);
  // The worst share is view 2's 0.25 from sample(), and the worst case is reported by its case
  // name, not its index.
  EXPECT_DOUBLE_EQ(summary.worstShare, 0.25);
  EXPECT_EQ(summary.worstCase, "Sphere, view 2");

  // Changing only the tolerance changes the key, so the same file no longer counts as done for
  // these settings.
  GradeSettings other = r.settings;
  other.tolerance = 2;
  EXPECT_FALSE(ResultWriter::readComplete(file, other.key(), summary));

  // Only the final name is left behind, and a file cut short is not complete.
  auto entries = std::filesystem::directory_iterator(folder.path);
  // A single entry shows that writing leaves no temporary file beside result.json.
  EXPECT_EQ(std::distance(begin(entries), end(entries)), 1);
  std::string whole = folder.read("result.json");
  // The first half of the file replaces the whole, as an interrupted write would leave it.
  folder.write("result.json", whole.substr(0, whole.size() / 2));
  EXPECT_FALSE(ResultWriter::readComplete(file, r.settings.key(), summary));
}

// With no case drawn, the share and worst-case fields are written as null, while cases_total still
// reports the planned 2.
TEST(ResultWriterTest, NoCaseDrawnGivesNulls) {
  GradeResult r = sample();
  r.status = "compile-error";
  r.cases.clear();
  std::string json = ResultWriter::toJson(r);
  EXPECT_NE(json.find("\"worst_share\": null,"), std::string::npos);
  EXPECT_NE(json.find("\"mean_share\": null,"), std::string::npos);
  EXPECT_NE(json.find("\"worst_case\": null,"), std::string::npos);
  EXPECT_NE(json.find("\"cases\": [],"), std::string::npos);
  EXPECT_NE(json.find("\"cases_total\": 2,"), std::string::npos);
}

}  // namespace
