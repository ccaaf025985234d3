#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

// A fresh folder under /tmp for one test, removed with everything in it:
// when the folder goes out of scope, or, for a process that ends through
// exit() with the folder still there (a death test's child, which builds
// the fixture and then exits without unwinding it), when the process ends.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/vexel-draw-XXXXXX";
    path = mkdtemp(pattern);
    live().insert(path);
    static const bool registered = std::atexit(removeLeftovers) == 0;
    (void)registered;
  }
  ~TempFolder() {
    std::filesystem::remove_all(path);
    live().erase(path);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string file(const std::string& name) const { return path + "/" + name; }

  void write(const std::string& name, const std::string& text) const {
    std::ofstream(file(name), std::ios::binary) << text;
  }

  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string path;

 private:
  // Built before the exit handler is registered, so it is still there when
  // the handler runs.
  static std::set<std::string>& live() {
    static std::set<std::string> folders;
    return folders;
  }
  static void removeLeftovers() {
    std::error_code ignored;
    for (const std::string& folder : live()) std::filesystem::remove_all(folder, ignored);
  }
};
