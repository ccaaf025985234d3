#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Archive.h"
#include "LayoutReader.h"
#include "NotGradedList.h"
#include "Submission.h"

class Folder;

// Finds the submissions the command line names. A folder holding a shader
// file (or whose one sub-folder holds them, there or a level down) is one
// submission; any other folder is a class, read by the layout readers: a
// folder or an archive per student, and the course sites' downloads (a
// class with none is one submission with its files missing). An archive named on
// the command line is unpacked and read the same way, so a whole class can
// come as one archive. Links are never followed, neither the report folder
// nor any folder holding a report is taken for a submission, and whatever
// else a class holds is listed as not graded. Archives are unpacked into a
// private folder that lives as long as the finder: one named on the
// command line when found, a class's own each when it is graded (unpack).
class SubmissionFinder {
 public:
  // `reportFolder` is the run's report folder (it need not exist yet).
  explicit SubmissionFinder(const std::string& reportFolder,
                            const Archive::Limits& limits = Archive::Limits());
  ~SubmissionFinder();
  SubmissionFinder(const SubmissionFinder&) = delete;
  SubmissionFinder& operator=(const SubmissionFinder&) = delete;

  // Returns false with a message for a path that is no folder or archive,
  // or cannot be listed; `machineFailed` then tells whether the machine
  // failed (an archive could not be written out) rather than the path.
  bool find(const std::vector<std::string>& paths, std::string& error);

  // Prints the not-graded entries from the `from`th on standard error,
  // one a line.
  void printNotGraded(size_t from = 0) const;

  // The report folder's own files, which no result folder may be named
  // (in any case).
  static bool isReportName(const std::string& name);
  // `name` case-folded, as a case-insensitive volume compares names.
  static std::string folded(const std::string& name);

  std::vector<Submission> submissions;
  NotGradedList notGraded;
  bool machineFailed = false;
  // Whether a class archive given was found damaged (cut short, or
  // corrupted): what it could not read is named in `notGraded`, and the
  // run does not end as if the class were whole.
  bool damagedArchive = false;
  // How an archive is unpacked (ArchiveChild: in a process of its own);
  // unset, in this process. `member`: as Archive::unpack takes it.
  std::function<Archive::Outcome(Archive&, int archiveFd, const std::string& folder,
                                 const std::string& member)>
      unpacker;
  // How the folder a grade unpacked is removed once released or refused
  // (BatchRunner: on a thread of its own, so the batch goes on
  // meanwhile); unset, at once.
  std::function<void(const std::string& folder)> remover;

  // Unpacks a submission's archive when it was left to be unpacked as it
  // is graded, setting its folder, or its status when the archive is
  // refused; what the archive left out joins `notGraded`. Returns false
  // on a failure of the machine. `release` removes what it unpacked.
  bool unpack(Submission& submission, std::string& error);
  void release(Submission& submission);
  // Every submission unpacked at once, as a run that grades one does.
  bool unpackAll(std::string& error);

  // For the layout readers (LayoutReader), each adding the submissions
  // its entries make.
  enum Report { kNoReport, kTheReportFolder, kHoldsReport };
  Report reportIn(const Folder& folder) const;
  // Unpacks the archive `name` of `parent` and adds it as a submission, or
  // (on the command line, `topLevel`) as a class when it is one. Returns
  // false on a failure of the machine.
  bool addArchive(const Folder& parent, const std::string& name, const std::string& origin,
                  const std::string& shown, long long archiveTime, bool topLevel,
                  std::string& error);
  void addFolder(const std::string& name, const std::string& disk, const std::string& origin,
                 long long archiveTime);
  // Adds the files of one student that lie among others in the class
  // folder: each file of `listing`'s folder under the name it is to have
  // (`files`: name there, name in the submission). A lone archive is the
  // student's archive; other files are gathered into a folder of their own
  // (the shader files copied, the others there by name only). Returns false
  // on a failure of the machine.
  bool addFiles(const ClassListing& listing,
                const std::vector<std::pair<std::string, std::string>>& files,
                const std::string& name, std::string& error);

 private:
  // Lists a class folder: `disk` is where it is, `origin` what it is to the
  // teacher (an archive's path and the path inside), `shown` the same as
  // typed. Returns the number of submissions added, or -1 on a failure of
  // the machine.
  // Adds the submissions of one path given, `source` set to it made
  // absolute. False as find().
  bool findOne(const std::string& given, std::string& source, std::string& error);
  // `ownNames`: the archive's names of entries whose name on disk is
  // shorter (Archive::ownNames), by their path within `disk`.
  int listClass(const Folder& folder, const std::string& disk, const std::string& origin,
                const std::string& shown, long long archiveTime, std::string& error,
                const std::map<std::string, std::string>& ownNames = {});
  std::string newUnpackFolder(std::string& error);
  // Removes what was unpacked into `folder`, by `remover` when set.
  void removeUnpacked(const std::string& folder);
  // What follows unpacking an archive into `folder`: the submission's
  // folder found (below a wrapping folder) or its status set, and what was
  // left out named. On the command line (`topLevel`), the archive may be
  // a class: then 1 (its submissions added instead), else 0; -1 on a
  // failure of the machine.
  int settle(Submission& submission, Archive::Outcome outcome, const Archive& archive,
             const std::string& folder, const std::string& shown, bool topLevel,
             std::string& error);
  void nameResultFolders();

  std::string reportFolder;
  dev_t reportDevice = 0;
  ino_t reportInode = 0;
  Archive::Limits limits;
  std::string unpackRoot;  // made on the first archive
  // The students' archives a class archive held, copied out as it was
  // read, by their path as the teacher knows it: the copy's path.
  std::map<std::string, std::string> copiedEarly;
  // Names what a damaged class archive could not read: the students of it
  // added from `firstNew` on whose work it broke in are taken out and
  // named instead, and the archive itself is named as damaged.
  void nameUnread(const Archive& found, size_t firstNew, const std::string& origin,
                  const std::string& shown);
  // The class archive being listed (its path as given), whose students'
  // archives are found in it again when graded.
  std::string classArchive;
  int unpacked = 0;
};
