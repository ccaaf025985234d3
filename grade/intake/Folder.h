#pragma once

#include <string>
#include <vector>

// A folder open by its descriptor, reached without following a symbolic
// link at its last step: the folders of students' work are walked with
// these, so a link someone placed there never leads elsewhere.
class Folder {
 public:
  enum Kind { kMissing, kFolder, kFile, kLink, kOther };

  Folder() = default;
  // Opens `path` (the links above its last part are the caller's own).
  explicit Folder(const std::string& path);
  // Opens the entry `name` of `parent`.
  Folder(const Folder& parent, const std::string& name);
  ~Folder();
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  bool isOpen() const { return descriptor >= 0; }
  int fd() const { return descriptor; }
  // The errno of a failed open.
  int error() const { return openError; }

  // The entries' names but "." and "..", sorted byte by byte.
  std::vector<std::string> names() const;
  // What the entry `name` is, the link itself for a link.
  Kind kind(const std::string& name) const;
  // Tools' clutter, never a student's work: ".git", the resource forks
  // macOS puts in every zip it makes.
  static bool isClutter(const std::string& name) { return name[0] == '.' || name == "__MACOSX"; }

 private:
  int descriptor = -1;
  int openError = 0;
};
