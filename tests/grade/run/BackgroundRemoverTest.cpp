// Folders handed over for removal go on a thread of their own: the caller
// goes on at once, and finish() returns once every one is gone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "../../draw/TempFolder.h"
#include "BackgroundRemover.h"

namespace fs = std::filesystem;

namespace {

TEST(BackgroundRemoverTest, TheCallerGoesOnWhileAWideFolderIsRemoved) {
  TempFolder temp;
  // What a student's archive of empty folders unpacks to: removing it
  // takes far longer than handing it over.
  const std::string wide = temp.file("wide");
  mkdir(wide.c_str(), 0700);
  for (int i = 0; i < 2000; ++i) mkdir((wide + "/" + std::to_string(i)).c_str(), 0700);
  fs::create_directories(temp.file("small/a/b"));
  temp.write("small/a/b/file", "x");
  BackgroundRemover removal;
  removal.add(wide);
  EXPECT_TRUE(fs::exists(wide)) << "the folder was removed on the caller's thread";
  removal.add(temp.file("small"));
  removal.finish();
  EXPECT_FALSE(fs::exists(wide));
  EXPECT_FALSE(fs::exists(temp.file("small")));
  // The thread takes more after finishing.
  fs::create_directories(temp.file("later/x"));
  removal.add(temp.file("later"));
  removal.finish();
  EXPECT_FALSE(fs::exists(temp.file("later")));
}

}  // namespace
