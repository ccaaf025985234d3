// The report folder's class as runs into it build it: who a student given
// again is, and what a folder graded again replaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../draw/TempFolder.h"
#include "ClassRoll.h"

namespace {

TEST(ClassRollTest, AStudentIsFoundBySiteIdElseByNameAndNeverByANamesake) {
  ClassRoll roll;
  roll.known = true;
  roll.students = {{"John Smith (10234)", "John Smith (10234)", "10234", "/site"},
                   {"ann", "ann", "", "/class"},
                   {"John Smith (20001)", "John Smith (20001)", "20001", "/site"}};
  struct Case {
    const char* name;
    const char* siteId;
    const char* folder;  // of the student found; "" for none
  } cases[] = {
      {"John Smith (10234)", "10234", "John Smith (10234)"},
      {"renamed on the site (10234)", "10234", "John Smith (10234)"},
      {"ann", "", "ann"},
      {"ann", "555", "ann"},                // the class had no id for her
      {"John Smith (20001)", "99999", ""},  // a namesake with another id
      {"bob", "", ""},
  };
  for (const Case& c : cases) {
    const ClassRoll::Student* found = roll.match(c.name, c.siteId);
    EXPECT_EQ(found ? found->folder : "", c.folder) << c.name << " " << c.siteId;
  }
}

TEST(ClassRollTest, AFolderGradedAgainReplacesOnlyItsOwnStudents) {
  TempFolder out;
  ClassRoll roll;
  const std::string latin1 = "/classes/h\xE9lf";  // a source that is not UTF-8
  roll.replaceSource("/classes/h1", {{"good", "good", "", ""}, {"phong", "phong", "", ""}});
  roll.replaceSource(latin1, {{"broken", "broken", "", ""}, {"empty", "empty", "", ""}});
  std::string error;
  ASSERT_TRUE(roll.write(out.path, error)) << error;
  ClassRoll again = ClassRoll::read(out.path);
  again.replaceSource("/classes/h1", {{"good", "good", "", "/classes/h1"}});
  for (const char* folder : {"good", "broken", "empty"}) EXPECT_TRUE(again.has(folder)) << folder;
  EXPECT_FALSE(again.has("phong"));
  size_t fromLatin1 = 0;
  for (const ClassRoll::Student& s : again.students) fromLatin1 += s.source == latin1;
  EXPECT_EQ(fromLatin1, 2u);
}

}  // namespace
