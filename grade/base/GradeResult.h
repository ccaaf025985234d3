#pragma once

#include <map>
#include <string>
#include <vector>

#include "Setup.h"

// What one grade found, as "result.json" stores it. A new field is added
// here and written and read in ResultJson.cpp (one line in to_json, one in
// from_json); the reports then see it in every result they read.

// The settings every case of a run shares.
struct GradeSettings {
  std::string reference;  // panel label
  std::string program;    // its program name
  int referenceChoice = 0;
  double tolerance = 0;
  double maxShare = 0.005;       // on the shape
  double maxShareFloor = 0.005;  // on the floor
  int width = 550;
  int height = 600;
  std::string quality = "Medium";
  std::vector<std::string> shapes;
  std::vector<GradeView> views = turns(3);
  // Never empty: a run with no setup of its own draws the start scene.
  std::vector<Setup> setups = {Setup()};
  // Points of each case, where the cases file gives them (< 0: not given),
  // and the total of --points (< 0: not given). Every case has points:
  // the file's, scaled to the total when one is given, else the total
  // (100 by default) shared evenly.
  double pointsPerCase = -1;
  double pointsTotal = -1;
  // The cases file's "deduct": the points a failed submission loses per
  // word of its findings, when every finding is narrow (a catalog match
  // or a probe that names one part). Empty: a failed case scores nothing.
  std::map<std::string, double> deductions;
  double time = 1;  // the clock every frame gets, in seconds
  // The names and points (< 0: an even share) of cases(), as a result
  // records them: a result read back has its setups' names only, not their
  // values, so the cases are kept as they were planned. Filled by
  // planCases().
  std::vector<std::string> caseNames;
  std::vector<double> casePoints;
  std::string version;
  std::string renderer;  // the driver's GL_RENDERER, from the reference check
  std::string glVersion;  // its GL_VERSION, which names the driver's version
  // What the reference check found the cases cannot see ("the spot light
  // reaches nothing in any case: aim it in a setup"); not in the key.
  std::vector<std::string> referenceWarnings;
  // A digest of the run folder's files the grade reads (ResumeKey).
  std::string runInputs;
  // Not a setting of the grade, so not in its key: a folder the workers of
  // one run share, where each case's reference frame and picture are made
  // once; every submission's picture is a hard link to the picture there.
  // Empty, or a frame missing: each worker draws and writes its own.
  std::string sharedPictures;
  // Whether a failing submission's cases are drawn again under probes to
  // name the ingredient of the lighting it gets wrong (Diagnosis).
  bool diagnose = true;

  // One case: a shape, seen from a view, with a setup.
  struct Case {
    int shape;         // index in "Model Shape:"
    int view;          // index in views
    int setup;         // index in setups
    std::string name;  // "Sphere, view 1, aimed spot"
    std::string id;    // "sphere-1-aimed-spot"
    double points;     // in the results file and the grade book
  };
  // Every case, shape by shape, then view by view, then setup by setup.
  std::vector<Case> cases() const;
  int caseCount() const { return static_cast<int>(cases().size()); }
  void planCases();
  // `count` turns of the camera evenly round the shape, the first one the
  // window's start view.
  static std::vector<GradeView> turns(int count);
  // Everything that changes a grade, in one line: a result graded with
  // other settings is not up to date.
  std::string key() const;
};

// Per colour channel figures of one case.
struct CaseResult {
  std::string name;  // "Sphere, view 1"
  std::string id;    // "sphere-1"
  std::string shape;
  int view = 1;  // counted from 1
  std::string setup;
  bool passed = false;
  double share[3] = {0, 0, 0};
  int max[3] = {0, 0, 0};
  double mean[3] = {0, 0, 0};
  double shareCase = 0;  // the larger of shareShape and shareFloor
  long long covered = 0;
  bool studentDrew = true;  // the student's program drew some pixel
  // The same figure over the pixels of the shape and over those of the
  // floor, which are decided by the reference's frame; a case passes when
  // each is within its limit.
  double shareShape = 0, shareFloor = 0;
  long long coveredShape = 0, coveredFloor = 0;
  double points = -1;
  std::string student, reference, difference;  // picture names in the result folder
  std::string signedDifference;                // how much and which way; "" in older results
};

// One probe's figures behind a finding: the case it was drawn for, the
// shares of the shape's and the floor's pixels that differ before (the case
// as graded) and under the probe, and how it implicates the ingredient.
struct ProbeEvidence {
  std::string probe;  // "spot light alone", "specular colour black"
  std::string caseName;
  // "cleared": the difference goes away under the probe; "ignored": the
  // reference's picture changes under it and the student's does not;
  // "alone": the difference shows with this light alone and with no other.
  std::string how;
  double beforeShape = 0, beforeFloor = 0, afterShape = 0, afterFloor = 0;
  // The probe's pictures in the result folder; empty where none were kept.
  std::string student, reference, difference;
};

// An ingredient of the lighting a failing submission gets wrong, as the
// probes implicate it: a word of Diagnosis::vocabulary(), the evidence and
// one plain sentence for the student. A finding from the catalog of known
// mistakes also names the mistake ("the tangent and the bitangent
// swapped"); empty otherwise.
struct Finding {
  std::string ingredient;
  std::string sentence;
  std::vector<ProbeEvidence> evidence;
  std::string mistake;
};

struct GradeResult {
  std::string name;
  std::string path;
  // Read back: the path's exact bytes (`path` as text may hold U+FFFD).
  std::string pathBytes;
  // From a course site's download: the student's id there, and whether
  // the site marked the hand-in late (shown, never deducted).
  std::string siteId;
  bool late = false;
  // passed, failed, compile-error, missing-files, bad-archive, timed-out, out-of-memory,
  // crashed
  std::string status;
  std::string message;
  std::string compileLog;
  // A digest of the submission's shader files as grading began (ResumeKey).
  std::string files;
  GradeSettings settings;
  std::string date;  // ISO 8601 UTC
  double seconds = 0;
  int casesTotal = 0;
  std::vector<CaseResult> cases;
  // Ranked, the likeliest first; empty unless the submission failed and was
  // diagnosed.
  std::vector<Finding> findings;
  // The diagnosis was stopped before it finished (its own time or memory
  // ran out): the status stands, and the findings are partial.
  bool findingsPartial = false;

  int casesPassed() const;
  // Index of the first case with the largest share; -1 when no case was drawn.
  int worstCase() const;
  // The mean of the cases' shares; 0 when no case was drawn.
  double meanShare() const;
};
