#pragma once

#include <string>
#include <utility>
#include <vector>

// One student's work: where it is, where its results go, and the two files
// the grader may read from it ("shader.vert", "shader.frag", in its folder
// or one folder down; nothing else in it is ever opened). SubmissionFinder
// makes them from the command line.
class Submission {
 public:
  std::string name;          // the folder's name, or the archive's less its ending
  std::string path;          // absolute: the folder or archive handed in
  std::string resultFolder;  // the name of its folder in the report folder, unique in a run
  std::string folder;        // absolute: its files on disk (an archive's unpacked copy)
  std::string shaderFolder;  // the sub-folder of `folder` holding the shaders, or ""
  // Set when the submission was found wanting before any file was read (a
  // damaged archive, shaders in several folders): its status and message.
  std::string status, message;
  // For an archive, its modification time in nanoseconds since the epoch:
  // the unpacked copy is new on every run.
  long long archiveTime = 0;
  // Entries of an archive that were left out, by their path within
  // `folder`, and what they were ("a link in the archive"): a shader file
  // among them is named so, not merely missing.
  std::vector<std::pair<std::string, std::string>> leftOut;
  // From a course site's download, where a student surely handed
  // something in: what is missing is told with what was handed in.
  bool fromCourseSite = false;
  // The course site's id of the student ("10234"), for its gradebook; and
  // whether the site marked the hand-in late (shown, never deducted).
  std::string siteId;
  bool late = false;
  // The path given on the command line it was found in (absolute), and
  // how many submissions were found there: one alone is one student's work,
  // graded as the class's student (ClassRoll).
  std::string source;
  size_t fromSource = 1;
  // An archive in a class is unpacked only when it is graded
  // (SubmissionFinder::unpack), and removed once it is: the disk holds one
  // student's shaders at a time, however large the class.
  struct Packed {
    std::string file;    // the archive; or the class archive that holds it,
    std::string member;  // with its path there ("" for the archive itself)
    std::string shown;   // its path as the teacher typed it, for messages
    // `file` is a copy taken out of a class archive (Archive::students),
    // removed as soon as it is unpacked.
    bool copy = false;
  } packed;
  std::string unpackedInto;  // the folder it was unpacked into, if it was

  // The largest shader file accepted; anything bigger is refused unread.
  static constexpr long long kMaxFileSize = 1 << 20;

  // Finds the folder of the shaders: `folder` when it holds one of the two
  // files, else the one sub-folder that does. Names in another case
  // ("Shader.frag") count only where no folder has the right ones, so
  // the message can name them. Several such folders set `status` to
  // "missing-files" with a message naming them.
  void locateShaders();
  // Whether the folder open as `folderFd` holds one of the two files,
  // whatever they are (a link there is reported when read, not passed by).
  static bool holdsShader(int folderFd);

  // Checks both shader files and copies them into `destination`. Returns
  // true when both are usable; otherwise `status` is "missing-files",
  // "compile-error" or the status found before, and `message` says what is
  // wrong in one line. On true, `message` is a line to add should the
  // shaders not compile (a file starting with a byte-order mark), or empty.
  bool copyShaders(const std::string& destination, std::string& status, std::string& message) const;
  // The newest modification time of the shader files that exist and of
  // the folders holding them (a file added, removed or renamed), in
  // nanoseconds since the epoch; an archive's own time for an archive.
  long long newestShaderTime() const;
};
