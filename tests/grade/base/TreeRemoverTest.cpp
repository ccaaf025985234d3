// Removing a tree: the whole tree, never a link's target, and never a step
// outside it when another process moves part of it away meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "../../draw/TempFolder.h"
#include "TreeRemover.h"

namespace fs = std::filesystem;

namespace {

TEST(TreeRemoverTest, RemovesFilesFoldersAndLinksButNotWhatALinkLeadsTo) {
  TempFolder temp;
  const std::string top = temp.file("tree"), outside = temp.file("outside");
  fs::create_directories(top + "/a/b/c");
  fs::create_directories(outside);
  temp.write("outside/keep.txt", "kept");
  temp.write("tree/a/b/c/file", "x");
  temp.write("tree/a/file", "x");
  fs::create_directory_symlink(outside, top + "/a/b/link");
  fs::create_symlink(outside + "/keep.txt", top + "/file-link");
  int error = 0;
  EXPECT_TRUE(TreeRemover::remove(top, &error)) << strerror(error);
  EXPECT_FALSE(fs::exists(top));
  EXPECT_EQ(temp.read("outside/keep.txt"), "kept");
}

// Each folder is listed once, however wide: a remover that lists a folder
// again each time it comes back to it costs the square of its width (a
// student's zip of 9,999 empty folders held a batch for minutes). The
// kernel reports each listing of the watched folder as an access; its
// deletions in between keep the reports from merging into one.
TEST(TreeRemoverTest, AWideFolderIsListedOnce) {
  TempFolder temp;
  const std::string wide = temp.file("wide");
  fs::create_directories(wide);
  for (int i = 0; i < 500; ++i) fs::create_directory(wide + "/" + std::to_string(i));
  int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, wide.c_str(), IN_ACCESS | IN_DELETE | IN_ONLYDIR), 0);
  int error = 0;
  EXPECT_TRUE(TreeRemover::remove(wide, &error)) << strerror(error);
  int listings = 0, deletions = 0;
  alignas(inotify_event) char buffer[64 * 1024];
  for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + n;) {
      const inotify_event* event = reinterpret_cast<const inotify_event*>(at);
      // Named: a sub-folder listed (once each), not this one.
      listings += (event->mask & IN_ACCESS) != 0 && event->len == 0;
      deletions += (event->mask & IN_DELETE) != 0;
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(watch);
  EXPECT_EQ(deletions, 500);
  EXPECT_LE(listings, 2);
}

// A run's folder removed while its result folder is put in place in the
// report folder, as happens when a run that took another for dead removes
// its folder. The remover may be inside the result folder as it moves; it
// must stop when it finds itself elsewhere on its way back up, leaving the
// report's earlier results and the teacher's files beside the report.
TEST(TreeRemoverTest, AFolderMovedAwayDuringTheWalkEndsItWithinTheTree) {
  TempFolder temp;
  const std::string report = temp.file("home/report");
  const std::string run = report + "/.vexel-grade-run-x";
  const std::string alice = run + "/new-1/alice";
  fs::create_directories(report + "/bob");
  temp.write("home/teacher.txt", "roster");
  temp.write("home/report/bob/result.json", "{}");
  temp.write("home/report/grades.csv", "name\n");
  // Wide enough that the walk is still inside it when it is moved.
  for (int i = 0; i < 2000; ++i) {
    const std::string folder = alice + "/d" + std::to_string(i);
    fs::create_directories(folder);
    std::ofstream(folder + "/picture.png") << "x";
  }
  // The folder is moved away as soon as the walk has removed the first
  // thing in it.
  int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, alice.c_str(), IN_DELETE), 0);
  bool moved = false;
  std::thread mover([&] {
    pollfd event{watch, POLLIN, 0};
    if (poll(&event, 1, 60000) == 1)
      moved = rename(alice.c_str(), (report + "/alice").c_str()) == 0;
  });
  int error = 0;
  bool removed = TreeRemover::remove(run, &error);
  mover.join();
  close(watch);
  ASSERT_TRUE(moved) << "the walk ended before the folder could be moved";
  EXPECT_FALSE(removed);
  EXPECT_EQ(error, ESTALE) << strerror(error);
  EXPECT_EQ(temp.read("home/teacher.txt"), "roster");
  EXPECT_EQ(temp.read("home/report/bob/result.json"), "{}");
  EXPECT_EQ(temp.read("home/report/grades.csv"), "name\n");
  EXPECT_TRUE(fs::is_directory(report + "/alice"));
}

}  // namespace
