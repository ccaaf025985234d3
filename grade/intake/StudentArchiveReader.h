#pragma once

#include "LayoutReader.h"

// An archive per student (.zip, .tar, .tar.gz), named after the archive
// less its ending.
class StudentArchiveReader : public LayoutReader {
 public:
  int read(ClassListing& listing, SubmissionFinder& finder, std::string& error) override;
};
