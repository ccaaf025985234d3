#pragma once

#include <sys/types.h>

#include <string>
#include <utility>

// The private folders one run of the grader makes: one in the report folder
// (the reference pictures its workers share, and each submission's new
// result while it is being made) and one under $TMPDIR (the workers'
// working folders, holding copies of students' shaders). Each carries a
// marker and a lease (RunLease), so a later run can remove what a run
// killed outright left behind, and only that: never the folders of a run
// that is still going, on this report folder or another, on this machine
// or another sharing the folder.
//
// A run whose lease ran out may not be dead: it may have been stopped (a
// suspended job, a sleeping machine) and go on later. So a folder is taken
// by renaming it to a tombstone name first, in one step, and only then
// removed: the owner's paths into it are gone at once, its renames and
// writes fail cleanly instead of landing in a tree being removed, and it
// can tell why (taken()).
class RunFolders {
 public:
  RunFolders() = default;
  ~RunFolders();
  RunFolders(const RunFolders&) = delete;
  RunFolders& operator=(const RunFolders&) = delete;

  // Removes the marked folders of dead runs from `outDir` and $TMPDIR, then
  // makes this run's own. False with the reason (errno's words and the
  // path) when they cannot be made.
  bool make(const std::string& outDir, std::string& error);
  // A fresh private folder under $TMPDIR for one worker.
  bool makeWorkFolder(std::string& folder, std::string& error) const;
  // A fresh empty folder for a submission's new result, named
  // `resultFolder`, on the report folder's file system.
  bool makeStagingFolder(const std::string& resultFolder, std::string& folder,
                         std::string& error) const;
  // Where the workers share reference pictures.
  std::string sharedPictures() const { return inReport.empty() ? "" : inReport + "/reference"; }
  // An empty folder of the run's own, kept empty: the workers' home and
  // driver settings folder (WorkerEnvironment).
  std::string emptyFolder() const { return inTemp.empty() ? "" : inTemp + "/empty"; }
  // Whether another run has taken this run's folders for a dead run's;
  // then `why` says so, for the message the run ends with.
  bool taken(std::string& why) const;
  // Removes both folders now (the destructor does too), unless another
  // run has taken them.
  void remove();
  // A fresh folder under $TMPDIR, named and marked as a run's, for what a
  // run keeps there besides its workers' folders (the archives it
  // unpacks): if the run is killed, a later run removes it. The caller
  // removes it with removeTempFolder() when done with it.
  static bool makeTempFolder(std::string& folder, std::string& error);
  // Ends the lease of a folder made by makeTempFolder() and removes it.
  static void removeTempFolder(const std::string& folder);

  // $TMPDIR (or /tmp), made absolute: workers work in a folder of their
  // own, where a relative path would lead nowhere.
  static std::string tempRoot();

  // The prefixes the folders are named with.
  static const char* const kReportPrefix;
  static const char* const kTempPrefix;
  // What a taken folder's name gets before it is removed.
  static const char* const kTombstone;

 private:
  static void removeAbandoned(const std::string& parent, const std::string& prefix);
  // The folder at `path`, if it is still the one this run made.
  static bool stillOurs(const std::string& path, const std::pair<dev_t, ino_t>& identity);
  std::string inReport;
  std::string inTemp;
  std::pair<dev_t, ino_t> reportIdentity{0, 0}, tempIdentity{0, 0};
  mutable unsigned serial = 0;
};
