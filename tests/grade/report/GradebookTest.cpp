/*
 * Checks that a grade sheet is parsed, filled from graded results and written back, and that the
 * report folder keeps that sheet across later runs. Each test builds results through graded() or
 * writes result folders through the fixture, gives a sheet text to Gradebook::parse and then to
 * fill with a default of 100 points, and compares the text that comes back or the lists the book
 * keeps. Parse runs before fill on the same Gradebook, and a false from either leaves its reason
 * in the error string. GradebookStore ties a sheet to a folder, so later calls to
 * writeClassReports fill the stored copy again.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ClassRoll.h"
#include "Gradebook.h"
#include "GradebookStore.h"
#include "Reports.h"
#include "ResultFixture.h"

namespace fs = std::filesystem;

namespace {

// A result of `passed` of 4 cases, as the reports read it back.
GradedSubmission graded(const std::string& folder, const std::string& id, const std::string& status,
                        int passed = 0) {
  GradedSubmission s;
  s.folder = folder;
  s.result.name = folder;
  s.result.siteId = id;
  s.result.status = status;
  s.result.casesTotal = 4;
  for (int i = 0; i < 4; ++i) {
    s.result.cases.emplace_back();
    // Only the first `passed` cases pass, so graded(..., 2) has cases 0 and 1 passed and cases 2
    // and 3 failed, which the fill reads as half the points.
    s.result.cases.back().passed = i < passed;
  }
  return s;
}

// Ann earns all her points, Bob half of his.
ResultSet annAndBob() {
  ResultSet results;
  // With a maximum of 10 points, Ann's 4 of 4 gives 10 and Bob's 2 of 4 gives 5; with a maximum of
  // 5,00, Bob's half is written as 2,5 in the sheet's own decimal form.
  results.submissions = {graded("Ann (101)", "101", "passed", 4),
                         graded("Bob (102)", "102", "failed", 2)};
  return results;
}

// UTF-8 text as UTF-16 with a byte order mark, little or big endian.
std::string utf16(const std::string& text, bool little = true) {
  // The mark comes first, FF FE for little endian and FE FF for big endian, so a reader can tell
  // the byte order from the first two bytes.
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (size_t i = 0; i < text.size();) {
    unsigned char c = text[i];
    unsigned code = c, length = 1;
    // The lead byte sets both the length of the UTF-8 sequence and how many of its bits belong to
    // the code point; any byte below 0xC0 is taken as one character on its own, so the input must
    // be well-formed UTF-8.
    if (c >= 0xF0)
      code = c & 0x07, length = 4;
    else if (c >= 0xE0)
      code = c & 0x0F, length = 3;
    else if (c >= 0xC0)
      code = c & 0x1F, length = 2;
    // Each continuation byte adds its low six bits, so a two-byte sequence gives (lead & 0x1F) <<
    // 6 | (next & 0x3F).
    for (unsigned k = 1; k < length; ++k) code = code << 6 | (text[i + k] & 0x3F);
    i += length;
    std::vector<unsigned> units;
    // Code points from 0x10000 up become a surrogate pair: 0x10000 itself gives 0xD800 and then
    // 0xDC00, since both ten-bit halves of its offset are zero.
    if (code >= 0x10000)
      units = {0xD800 + ((code - 0x10000) >> 10), 0xDC00 + ((code - 0x10000) & 0x3FF)};
    else
      units = {code};
    for (unsigned u : units) {
      char low = char(u & 0xFF), high = char(u >> 8);
      out += little ? std::string{low, high} : std::string{high, low};
    }
  }
  return out;
}

// Parses `sheet` under the name sheet.csv, fills it with no pending entries and a default of 100
// points, and returns the written text; a caller can pass its own Gradebook so it can read the
// book's lists afterwards.
std::string filled(const std::string& sheet, const ResultSet& results,
                   const std::string& column = "", Gradebook* book = nullptr) {
  Gradebook own;
  Gradebook& gradebook = book ? *book : own;
  std::string error;
  EXPECT_TRUE(gradebook.parse(sheet, "sheet.csv", error)) << error;
  EXPECT_TRUE(gradebook.fill(results, {}, column, 100, error)) << error;
  return gradebook.text();
}

// Every form a spreadsheet program saves a sheet in is written back in that
// form: only the grade cells differ, byte for byte.
TEST(GradebookTest, SheetsAreWrittenBackInTheirOwnForm) {
  // A decimal comma in a comma-separated sheet needs quotes, so Bob's written grade 2,5 is quoted,
  // and his maximum keeps the quotes it had.
  const std::string worksheetComma =
      "Identifier,Full name,Grade,Maximum Grade\n"
      "Participant 101,Ann,,10.00\n"
      "Participant 102,Bob,,\"5,00\"\n";
  struct Case {
    const char* what;
    std::string sheet, expected;
    const char* column;
  } cases[] = {
      {"semicolons, decimal commas, CRLF",
       "Identifier;Full name;Grade;Maximum Grade\r\n"
       "Participant 101;\"Lee; Ann\";;10,00\r\n"
       "Participant 102;Bob;\"\";5,00\r\n",
       "Identifier;Full name;Grade;Maximum Grade\r\n"
       "Participant 101;\"Lee; Ann\";10;10,00\r\n"
       "Participant 102;Bob;\"2,5\";5,00\r\n",
       ""},
      {"a quoted decimal comma between commas", worksheetComma,
       "Identifier,Full name,Grade,Maximum Grade\n"
       "Participant 101,Ann,10,10.00\n"
       "Participant 102,Bob,\"2,5\",\"5,00\"\n",
       ""},
      {"tabs in UTF-16LE, letters beyond the first plane, no line end at the end",
       utf16("Identifier\tFull name\tGrade\tMaximum Grade\r\n"
             "Participant 101\tZo\xC3\xAB \xF0\x9F\x98\x80\t\t10.00\r\n"
             "Participant 102\t\xE6\x9D\x8E\t\t5.00"),
       utf16("Identifier\tFull name\tGrade\tMaximum Grade\r\n"
             "Participant 101\tZo\xC3\xAB \xF0\x9F\x98\x80\t10\t10.00\r\n"
             "Participant 102\t\xE6\x9D\x8E\t2.5\t5.00"),
       ""},
      {"tabs in UTF-16BE", utf16("Identifier\tGrade\tMaximum Grade\nParticipant 102\t\t5\n", false),
       utf16("Identifier\tGrade\tMaximum Grade\nParticipant 102\t2.5\t5\n", false), ""},
      {"a separator line, the points row, text after the last row",
       "sep=;\n"
       "Student;ID;SIS User ID;Homework 3 (4411)\n"
       "    Points Possible;;;25,00\n"
       "\"Lee, Ann\";101;s1;\n"
       "\"Bob\";102;s2;3,00\n"
       "\n"
       "exported 2025-03-03",
       "sep=;\n"
       "Student;ID;SIS User ID;Homework 3 (4411)\n"
       "    Points Possible;;;25,00\n"
       "\"Lee, Ann\";101;s1;25\n"
       "\"Bob\";102;s2;12,5\n"
       "\n"
       "exported 2025-03-03",
       "Homework 3 (4411)"},
      {"a UTF-8 byte order mark, a lone CR at the end",
       "\xEF\xBB\xBFIdentifier,Grade\rParticipant 101,\"\"\r",
       "\xEF\xBB\xBFIdentifier,Grade\rParticipant 101,\"100\"\r", ""},
  };
  // Each case is traced by its description. In the points-row case, 25,00 gives Ann 25 and Bob
  // 12,5; the last sheet has no maximum column, so Ann's full marks are the default of 100 that
  // filled() passes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Gradebook book;
    std::string out = filled(c.sheet, annAndBob(), c.column, &book);
    EXPECT_EQ(out, c.expected);
  }
}

// A cell is a grade only when the student's work was judged: the rest keep
// what the sheet had, and are named with the reason.
TEST(GradebookTest, OnlyAVerdictIsAGrade) {
  // Passed, failed, missing-files and compile-error count as a verdict and are graded; timed-out,
  // out-of-memory, crashed and bad-archive do not. Fay has two results for id 106, and Kim has no
  // site id.
  ResultSet results;
  results.submissions = {graded("Ann (101)", "101", "passed", 4),
                         graded("Bob (102)", "102", "failed", 2),
                         graded("Cid (103)", "103", "timed-out"),
                         graded("Dee (104)", "104", "out-of-memory"),
                         graded("Eve (105)", "105", "crashed"),
                         graded("Fay (106)", "106", "passed", 4),
                         graded("Fay (106)-2", "106", "failed", 1),
                         graded("Gus (107)", "107", "bad-archive"),
                         graded("Hal (108)", "108", "missing-files"),
                         graded("Jon (110)", "110", "compile-error"),
                         graded("Kim", "", "passed", 4)};
  // Every row starts with 7 of 10, so a cell that still holds 7 afterwards was left as the sheet
  // had it.
  std::string sheet = "Identifier,Full name,Grade,Maximum Grade\n";
  for (const char* row : {"101,Ann", "102,Bob", "103,Cid", "104,Dee", "105,Eve", "106,Fay",
                          "107,Gus", "108,Hal", "109,Ida", "110,Jon", "111,Lou", "112,Max"})
    sheet += "Participant " + std::string(row) + ",7,10\n";
  // Ida is pending by result folder and Lou by a hand-in path that carries his id 111; both keep
  // their 7 and appear in unfinished with the reason given here.
  const std::vector<Gradebook::Pending> pending = {
      {"Ida (109)", "no result"},
      {"class/lou_111_55_shader.frag", "not graded (neither a folder nor an archive)"}};
  Gradebook book;
  std::string error;
  ASSERT_TRUE(book.parse(sheet, "sheet.csv", error)) << error;
  ASSERT_TRUE(book.fill(results, pending, "", 100, error)) << error;
  std::string grades;
  // find(',', 12) skips the identifier: for "Participant 101,Ann,7,10" the search from index 12
  // finds the comma at index 15, and for the header it skips "Identifier," and stops at the comma
  // after "Full name".
  std::istringstream lines(book.text());
  for (std::string line; std::getline(lines, line);)
    grades += line.substr(line.find(',', 12)) + " ";
  //                 Ann  Bob  Cid  Dee  Eve  Fay  Gus  Hal  Ida  Jon  Lou  Max
  EXPECT_EQ(grades,
            ",Grade,Maximum Grade ,Ann,10,10 ,Bob,5,10 ,Cid,7,10 ,Dee,7,10 ,Eve,7,10 "
            ",Fay,7,10 ,Gus,7,10 ,Hal,0,10 ,Ida,7,10 ,Jon,0,10 ,Lou,7,10 ,Max,7,10 ");
  EXPECT_EQ(book.unfinished,
            (std::vector<std::string>{"Cid (103): timed-out", "Dee (104): out-of-memory",
                                      "Eve (105): crashed", "Gus (107): bad-archive",
                                      "Ida (109): no result",
                                      "Lou (111): not graded (neither a folder nor an archive)"}));
  // A row matched by two results is left ungraded and lists both result folders; Max has a row but
  // neither a result nor a pending entry, and Kim's result has no id to find a row by.
  EXPECT_EQ(book.gradedTwice, (std::vector<std::string>{"Fay (106): Fay (106), Fay (106)-2"}));
  EXPECT_EQ(book.noSubmission, (std::vector<std::string>{"Max (112)"}));
  EXPECT_EQ(book.notInSheet, (std::vector<std::string>{"Kim"}));
}

// A value the sheet gives that cannot be read refuses the sheet, naming its
// place as an editor counts it (lines from 1, characters from 1).
TEST(GradebookTest, AValueThatCannotBeReadIsRefusedWithItsPlace) {
  // Places count from 1: in "Participant 102,,n/a" the value starts at character 18, after the 15
  // characters of the identifier and two commas.
  struct Case {
    std::string sheet;
    const char* column;
    std::string error;
  } cases[] = {
      {"Identifier,Grade,Maximum Grade\nParticipant 101,,10\nParticipant 102,,n/a\n", "",
       "sheet.csv:3:18: the \"Maximum Grade\" \"n/a\" is not a number of points"},
      // Also the row of a student nobody graded: a sheet is taken or
      // refused whoever was graded.
      {"Identifier,Grade,Maximum Grade\nParticipant 999,,\n", "",
       "sheet.csv:2:18: the \"Maximum Grade\" is empty"},
      {"Identifier,Grade,Maximum Grade\nParticipant 101,,-10\n", "",
       "sheet.csv:2:18: the \"Maximum Grade\" \"-10\" is negative"},
      {"Identifier,Grade,Maximum Grade\nParticipant 101,,\"1,000\"\n", "",
       "sheet.csv:2:18: the \"Maximum Grade\" \"1,000\" could have a thousands separator"},
      {"Identifier,Grade,Maximum Grade\nParticipant 101,,10 points\n", "",
       "sheet.csv:2:18: the \"Maximum Grade\" \"10 points\" is not a number of points"},
      {"Identifier,Grade,Maximum Grade\nParticipant 101,,10\nParticipant 102,\n", "",
       "sheet.csv:3:17: the row ends after 2 of the header's 3 columns"},
      {"Student,ID,Homework 3 (4411)\n    Points Possible,,n/a\n\"Lee, Ann\",101,\n",
       "Homework 3 (4411)",
       "sheet.csv:2:22: the \"Points Possible\" \"n/a\" is not a number of points"},
      // Characters, not bytes, count in a line.
      {utf16("Identifier\tFull name\tGrade\tMaximum Grade\r\nParticipant 101\tZo\xC3\xAB "
             "\xF0\x9F\x98\x80\t\tnan\r\n"),
       "", "sheet.csv:2:24: the \"Maximum Grade\" \"nan\" is not a number of points"},
      {std::string("I\0d\0e\0n\0", 8), "", "UTF-16 text without a byte order mark"},
  };
  // Fill runs only if parse succeeds, so each case is refused by whichever step fails first; the
  // expected message need only appear somewhere within the error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    Gradebook book;
    std::string error;
    bool ok =
        book.parse(c.sheet, "sheet.csv", error) && book.fill(annAndBob(), {}, c.column, 100, error);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

class GradebookStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vexel-grade-XXXXXX";
    dir = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string read(const std::string& name) const {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
  }
  // A result as the grader leaves it, for the student with site id `id`.
  void result(const std::string& folder, const std::string& id, const std::string& status) const {
    // The fixture only knows passed or failed, so any other status is written over its result.json
    // afterwards, along with the site id that sheet rows are matched by.
    FixtureResult fixture;
    fixture.status = status == "passed" ? "passed" : "failed";
    writeFixtureResult(dir, folder, folder, fixture);
    const std::string file = dir + "/" + folder + "/result.json";
    nlohmann::json json = nlohmann::json::parse(read(folder + "/result.json"));
    json["site_id"] = id;
    json["status"] = status;
    std::ofstream(file, std::ios::binary) << json.dump();
  }

  std::string dir;
};

// The report folder keeps the sheet: a student graded again, or the reports
// rebuilt, fill it again with no --gradebook; a sheet that can no longer be
// filled is called out of date on the class page.
TEST_F(GradebookStoreTest, TheFilledSheetFollowsTheClassGrades) {
  // Bob's timed-out result is no verdict, so his sheet value of 4 must survive the fill.
  result("Ann (101)", "101", "passed");
  result("Bob (102)", "102", "timed-out");
  const std::string sheet =
      "Identifier;Grade;Maximum Grade\nParticipant 101;;10\n"
      "Participant 102;4;10\n";
  write("given.csv", sheet);
  std::string error;
  ASSERT_TRUE(GradebookStore::adopt(dir, dir + "/given.csv", "", 100, error)) << error;
  EXPECT_EQ(read("gradebook-filled.csv"),
            "Identifier;Grade;Maximum Grade\nParticipant 101;10;10\nParticipant 102;4;10\n");
  EXPECT_EQ(ClassRoll::read(dir).unfinished,
            (std::vector<std::string>{"Participant 102: timed-out"}));
  EXPECT_NE(read("index.html").find("Participant 102: timed-out"), std::string::npos);

  // Bob graded again; the sheet the teacher gave is gone by now.
  fs::remove(dir + "/given.csv");
  result("Bob (102)", "102", "failed");
  // writeClassReports alone fills the kept copy again: Bob's failed result, half his cases, now
  // gives 5 of 10, and nothing is left unfinished.
  ASSERT_TRUE(writeClassReports(dir, error)) << error;
  EXPECT_EQ(read("gradebook-filled.csv"),
            "Identifier;Grade;Maximum Grade\nParticipant 101;10;10\nParticipant 102;5;10\n");
  EXPECT_TRUE(ClassRoll::read(dir).unfinished.empty());

  // A copy that can no longer be filled: the page says the sheet is stale.
  write("gradebook-original.csv", "Identifier;Grade;Maximum Grade\nParticipant 102;;n/a\n");
  ASSERT_TRUE(writeClassReports(dir, error)) << error;
  EXPECT_NE(read("index.html").find("gradebook-filled.csv is out of date"), std::string::npos);
  EXPECT_NE(ClassRoll::read(dir).sheetStale.find("given.csv:2:18"), std::string::npos)
      << ClassRoll::read(dir).sheetStale;

  // A sheet refused when given changes nothing the folder keeps.
  write("other.csv", "Identifier;Grade;Maximum Grade\nParticipant 101;;x\n");
  // A refused adopt returns false with the new file's place and leaves the class roll naming the
  // earlier sheet.
  EXPECT_FALSE(GradebookStore::adopt(dir, dir + "/other.csv", "", 100, error));
  EXPECT_NE(error.find("other.csv:2:18"), std::string::npos) << error;
  EXPECT_NE(ClassRoll::read(dir).sheet.find("given.csv"), std::string::npos);
}

}  // namespace
