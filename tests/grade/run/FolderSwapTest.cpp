// Putting a finished result folder in place of the earlier one: the earlier
// folder removed at once, or left aside for the caller to remove later.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../../draw/TempFolder.h"
#include "FolderSwap.h"

namespace fs = std::filesystem;

namespace {

std::string contentOf(const std::string& folder) {
  std::ifstream in(folder + "/result.json");
  std::string text;
  std::getline(in, text);
  return text;
}

void makeResult(const std::string& folder, const std::string& text) {
  fs::create_directories(folder);
  std::ofstream(folder + "/result.json") << text << "\n";
}

TEST(FolderSwapTest, TheEarlierFolderIsRemovedOrLeftAsideForTheCaller) {
  TempFolder temp;
  struct Case {
    const char* what;
    bool earlierExists, keepAside;
  };
  for (const Case& c : {Case{"first result", false, true}, Case{"replaced, removed", true, false},
                        Case{"replaced, left aside", true, true}}) {
    const std::string staged = temp.file(std::string(c.what) + "/new/alice");
    const std::string target = temp.file(std::string(c.what) + "/alice");
    makeResult(staged, "new");
    if (c.earlierExists) makeResult(target, "earlier");
    std::string error, earlier = "not touched";
    ASSERT_TRUE(replaceFolder(staged, target, error, c.keepAside ? &earlier : nullptr)) << error;
    EXPECT_EQ(contentOf(target), "new") << c.what;
    if (!c.keepAside) {
      EXPECT_FALSE(fs::exists(staged)) << c.what;
    } else if (!c.earlierExists) {
      EXPECT_EQ(earlier, "") << c.what;
    } else {
      // Aside, whole, until the caller removes it.
      EXPECT_EQ(contentOf(earlier), "earlier") << c.what;
      EXPECT_EQ(fs::path(earlier).parent_path(), fs::path(staged).parent_path()) << c.what;
    }
  }
}

}  // namespace
