#pragma once

#include "LayoutReader.h"

// A course site's download with a folder per student and kind of hand-in,
// "<Full Name>_<id>_assignsubmission_file_/" (the files inside, possibly in
// sub-folders), or the same site's flat form, a file per hand-in named
// "<Full Name>_<id>_assignsubmission_file_<original name>". The name part is
// "Participant" under anonymous marking, "<group>-<Full Name>" for group
// work. A submission is named "<Full Name> (<id>)", the id kept for the
// site's gradebook. Hand-ins of other kinds (online text, comments) are
// named as not graded.
class SiteFolderReader : public LayoutReader {
 public:
  int read(ClassListing& listing, SubmissionFinder& finder, std::string& error) override;
  // For a site folder given by itself (one student graded again): its
  // submission's name "<Full Name> (<id>)" and the id; false for a folder
  // of another name or kind of hand-in.
  static bool siteFolder(const std::string& folder, std::string& name, std::string& id);
};
