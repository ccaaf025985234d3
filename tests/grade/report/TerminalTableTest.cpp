// The batch's table as a terminal shows it: students' names in any script
// line up the columns after them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "TerminalTable.h"

namespace {

TEST(TerminalTableTest, ColumnsAlignByDisplayWidthWhateverTheScript) {
  struct Case {
    const char* name;
    const char* shown;
    size_t columns;  // as a terminal draws it
  } cases[] = {
      {"ann", "ann", 3},
      {"Jos\xC3\xA9", "Jos\xC3\xA9", 4},                            // é composed
      {"Jose\xCC\x81 N\xCC\x83", "Jose\xCC\x81 N\xCC\x83", 6},      // combining accents
      {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87", 4},  // two wide letters
      {"\xF0\x9F\x98\x80 ok", "\xF0\x9F\x98\x80 ok", 5},            // an emoji
      {"\xE2\x9D\xA4\xEF\xB8\x8F", "\xE2\x9D\xA4\xEF\xB8\x8F", 2},  // shown as an emoji
      {"\xD8\xB9\xD9\x84\xD9\x8A", "\xD8\xB9\xD9\x84\xD9\x8A", 3},  // Arabic
      {"M\xFCller", "M\\xfcller", 9},  // Latin-1: its byte made visible
  };
  std::vector<std::string> names;
  for (const Case& c : cases) names.push_back(c.name);
  TerminalTable table;
  testing::internal::CaptureStdout();
  table.printHeader(names);
  TerminalTable::Row row;
  row.status = "failed";
  row.message = "it differs";
  for (const Case& c : cases) table.printRow(c.name, row);
  std::istringstream out(testing::internal::GetCapturedStdout());
  std::string line;
  std::getline(out, line);
  ASSERT_EQ(line.rfind("SUBMISSION  STATUS", 0), 0u) << line;
  for (const Case& c : cases) {
    std::getline(out, line);
    EXPECT_EQ(line, std::string(c.shown) + std::string(10 - c.columns, ' ') + "  failed       " +
                        "  0/0      it differs")
        << c.name;
  }
}

}  // namespace
