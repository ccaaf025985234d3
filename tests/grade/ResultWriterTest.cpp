// result.json as a file: valid text whatever a folder is called, written
// whole or not at all, and recognised again by a re-run only when complete
// and graded with the same settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "../draw/TempFolder.h"
#include "ResultWriter.h"

namespace {

// Two cases: view 1 passes with share 0, and view 2 fails with share 0.25, so view 2 is the worst
// case. The name and path carry quotes and a non-ASCII letter.
GradeResult sample() {
  GradeResult r;
  r.name = "Zoë \"quoted\"";
  r.path = "/tmp/Zoë";
  r.status = "failed";
  r.message = "1 of 2 cases differ";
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
    c.shareCase = view == 1 ? 0 : 0.25;
    r.cases.push_back(c);
  }
  return r;
}

TEST(ResultWriterTest, QuoteEscapesAndReplacesBytesThatAreNotUtf8) {
  EXPECT_EQ(ResultWriter::quote("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
  EXPECT_EQ(ResultWriter::quote("été"), "\"été\"");
  // 0xff and the lead byte 0xc3 with nothing after it are both invalid UTF-8, so each gets its own
  // replacement character.
  EXPECT_EQ(ResultWriter::quote("bad\xff\xc3"), "\"bad\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

TEST(ResultWriterTest, WrittenResultIsReadBackOnlyWithTheSameSettingsAndWhole) {
  TempFolder folder;
  GradeResult r = sample();
  std::string error;
  ASSERT_TRUE(ResultWriter::write(folder.path, r, error)) << error;
  std::string file = folder.path + "/result.json";

  ResultWriter::Summary summary;
  // The settings' key is passed, so a result counts as complete only for the settings it was
  // graded with.
  ASSERT_TRUE(ResultWriter::readComplete(file, r.settings.key(), summary));
  EXPECT_EQ(summary.status, "failed");
  EXPECT_EQ(summary.message, "1 of 2 cases differ");
  EXPECT_EQ(summary.casesPassed, 1);
  EXPECT_EQ(summary.casesTotal, 2);
  EXPECT_DOUBLE_EQ(summary.worstShare, 0.25);
  EXPECT_EQ(summary.worstCase, "Sphere, view 2");

  GradeSettings other = r.settings;
  // Changing only the tolerance changes the key, so the same file is refused.
  other.tolerance = 2;
  EXPECT_FALSE(ResultWriter::readComplete(file, other.key(), summary));

  // Only the final name is left behind, and a file cut short is not complete.
  auto entries = std::filesystem::directory_iterator(folder.path);
  // A single entry shows write leaves no temporary file beside result.json.
  EXPECT_EQ(std::distance(begin(entries), end(entries)), 1);
  std::string whole = folder.read("result.json");
  // Keeping half the bytes leaves JSON that does not parse, so readComplete must refuse it.
  folder.write("result.json", whole.substr(0, whole.size() / 2));
  EXPECT_FALSE(ResultWriter::readComplete(file, r.settings.key(), summary));
}

// With no case drawn, the share fields and worst case are null and cases is empty. cases_total
// still reports the 2 set on the result.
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
