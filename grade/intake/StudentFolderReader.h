#pragma once

#include "LayoutReader.h"

// A folder per student, named as the teacher wants the student named.
// A folder holding a grading report is no student's and is named so.
class StudentFolderReader : public LayoutReader {
 public:
  int read(ClassListing& listing, SubmissionFinder& finder, std::string& error) override;
};
