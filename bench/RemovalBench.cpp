// Removing a folder of many sibling folders, as a student's archive of
// thousands of empty folders unpacks to: the grader's tree remover against
// `rm -rf` on the same tree, and its cost per folder at 10,000 siblings
// against 1,000 (1 when removal is linear; a remover that reads a folder
// again each time it comes back to it costs ten times more per folder at
// ten times the width). The trees are made in /dev/shm when there is one,
// so the figures are the remover's own cost rather than the disk's.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BlockRatio.h"
#include "TreeRemover.h"

namespace {

std::string root;

std::string makeTree(int width) {
  const std::string top = root + "/tree";
  mkdir(top.c_str(), 0700);
  for (int i = 0; i < width; ++i) mkdir((top + "/" + std::to_string(i)).c_str(), 0700);
  return top;
}

double seconds(const std::chrono::steady_clock::time_point& since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double treeRemover(int width) {
  const std::string top = makeTree(width);
  const auto start = std::chrono::steady_clock::now();
  if (!TreeRemover::remove(top)) {
    fprintf(stderr, "the tree remover left %s\n", top.c_str());
    exit(1);
  }
  return seconds(start);
}

double rmRf(int width) {
  const std::string top = makeTree(width);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    execlp("rm", "rm", "-rf", top.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "rm -rf %s failed\n", top.c_str());
    exit(1);
  }
  return seconds(start);
}

}  // namespace

int main() {
  struct stat shm;
  std::string parent = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm" : "/tmp";
  std::string pattern = parent + "/vexel-removal-bench-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    perror("mkdtemp");
    return 1;
  }
  root = pattern;
  printResult("removal_10000_siblings_vs_rm_rf",
              alternatingBlocks(
                  1, [] { return treeRemover(10000); }, [] { return rmRf(10000); }),
              "<=2");
  printResult(
      "removal_per_folder_10000_vs_1000_siblings",
      alternatingBlocks(
          1, [] { return treeRemover(10000) / 10000; }, [] { return treeRemover(1000) / 1000; }),
      "<=2");
  TreeRemover::remove(root);
  return 0;
}
