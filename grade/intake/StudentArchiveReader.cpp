/*
 * Claims each plain file whose name marks an archive as one student's archive; every other name
 * stays in the listing for later readers.
 */
#include "StudentArchiveReader.h"

#include "Archive.h"
#include "Folder.h"
#include "SubmissionFinder.h"

int StudentArchiveReader::read(ClassListing& listing, SubmissionFinder& finder,
                               std::string& error) {
  int added = 0;
  std::vector<std::string> left;
  for (const std::string& name : listing.names) {
    if (listing.folder.kind(name) != Folder::kFile || !Archive::isArchiveName(name)) {
      left.push_back(name);
      continue;
    }
    // With topLevel false the finder leaves the archive packed until it is graded; any failure
    // there ends the whole read with -1.
    if (!finder.addArchive(listing.folder, name, listing.origin + "/" + name,
                           listing.shown + "/" + name, listing.archiveTime, false, error))
      return -1;
    ++added;
  }
  listing.names.swap(left);
  return added;
}
