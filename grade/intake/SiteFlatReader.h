#pragma once

#include "LayoutReader.h"

// A course site's flat download: one folder of files named
// "<lastfirst>_<userid>_<submissionid>_<original name>", the prefix the
// student's sortable name lowercased without spaces or punctuation (its
// letters beyond ASCII kept, composed or not), and
// "<lastfirst>_LATE_<userid>_..." for a late hand-in. A file uploaded again
// carries "-1", "-2" before its ending ("shader-1.frag"): the highest number
// wins and the older uploads are named as not graded. A submission is named
// "<lastfirst> (<userid>)", the id kept for the site's gradebook, and
// marked late when one of its files is. It is the folder's layout only
// where its students outnumber the folders beside them, and one student
// hands in at most one archive: other files named alike are left to the
// other layouts.
class SiteFlatReader : public LayoutReader {
 public:
  int read(ClassListing& listing, SubmissionFinder& finder, std::string& error) override;
  // Whether `name` is of the flat form, some student's file.
  static bool isFlatName(const std::string& name);
};
