/*
 * Claims each sub-folder of a class listing as one student's submission, named by the listing's
 * own name for it; names it does not claim stay in the listing.
 */
#include "StudentFolderReader.h"

#include "Folder.h"
#include "SubmissionFinder.h"

int StudentFolderReader::read(ClassListing& listing, SubmissionFinder& finder, std::string&) {
  int added = 0;
  std::vector<std::string> left;
  for (const std::string& name : listing.names) {
    if (listing.folder.kind(name) != Folder::kFolder) {
      left.push_back(name);
      continue;
    }
    Folder sub(listing.folder, name);
    // A folder that cannot be opened counts as holding no report, so it is still added.
    SubmissionFinder::Report report =
        sub.isOpen() ? finder.reportIn(sub) : SubmissionFinder::kNoReport;
    if (report == SubmissionFinder::kHoldsReport)
      finder.notGraded.entries.push_back({listing.shown + "/" + name, "holds a grading report"});
    // The report folder itself is skipped silently; only a folder holding a report gets a
    // not-graded entry.
    if (report != SubmissionFinder::kNoReport) continue;
    finder.addFolder(listing.ownName(name), listing.disk + "/" + name, listing.origin + "/" + name,
                     listing.archiveTime);
    ++added;
  }
  listing.names.swap(left);
  return added;
}
