#pragma once

#include <string>
#include <vector>

// One student's folder: where it is, where its results go, and the two
// files the grader may read from it ("shader.vert", "shader.frag"; nothing
// else in the folder is ever opened).
class Submission {
 public:
  std::string name;          // the folder's name as on disk
  std::string path;          // absolute
  std::string resultFolder;  // the name of its folder in the report folder, unique in a run

  // The largest shader file accepted; anything bigger is refused unread.
  static constexpr long long kMaxFileSize = 1 << 20;

  // The submissions named by the command line: a folder holding a shader
  // file is one; any other folder's sub-folders are submissions, sorted by
  // name (a folder with neither is one submission with its files missing).
  // Returns false with a message for a folder that cannot be listed.
  static bool discover(const std::vector<std::string>& folders, std::vector<Submission>& found,
                       std::string& error);

  // Checks both shader files and copies them into `destination`. Returns
  // true when both are usable; otherwise `status` is "missing-files" or
  // "compile-error" and `message` says what is wrong in one line.
  bool copyShaders(const std::string& destination, std::string& status, std::string& message) const;
  // The newest modification time of the shader files that exist, in
  // nanoseconds since the epoch (0 when none do).
  long long newestShaderTime() const;
};
