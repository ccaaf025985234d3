#pragma once

#include <string>
#include <vector>

// What one grade found, as "result.json" stores it. A new field is added
// here and written and read in ResultJson.cpp (one line in to_json, one in
// from_json); the reports then see it in every result they read.

// The settings every case of a run shares.
struct GradeSettings {
  std::string reference;  // panel label
  std::string program;    // its program name
  int referenceChoice = 0;
  double tolerance = 0;
  double maxShare = 0.005;
  int width = 550;
  int height = 600;
  std::string quality = "Medium";
  std::vector<std::string> shapes;
  int views = 3;
  std::string version;
  // Not a setting of the grade, so not in its key: a folder the workers of
  // one run share, where each reference picture is written once and every
  // submission's copy is a hard link to it. Empty: each worker writes its
  // own.
  std::string sharedPictures;

  int caseCount() const { return static_cast<int>(shapes.size()) * views; }
  // Everything that changes a grade, in one line: a result graded with
  // other settings is not up to date.
  std::string key() const;
};

// Per colour channel figures of one case.
struct CaseResult {
  std::string name;  // "Sphere, view 1"
  std::string id;    // "sphere-1"
  std::string shape;
  int view = 1;
  bool passed = false;
  double share[3] = {0, 0, 0};
  int max[3] = {0, 0, 0};
  double mean[3] = {0, 0, 0};
  double shareCase = 0;
  long long covered = 0;
  std::string student, reference, difference;  // picture names in the result folder
};

struct GradeResult {
  std::string name;
  std::string path;
  // passed, failed, compile-error, missing-files, bad-archive, timed-out, crashed
  std::string status;
  std::string message;
  std::string compileLog;
  GradeSettings settings;
  std::string date;  // ISO 8601 UTC
  double seconds = 0;
  int casesTotal = 0;
  std::vector<CaseResult> cases;

  int casesPassed() const;
  // Index of the first case with the largest share; -1 when no case was drawn.
  int worstCase() const;
  // The mean of the cases' shares; 0 when no case was drawn.
  double meanShare() const;
};
