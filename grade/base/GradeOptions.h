#pragma once

#include <set>
#include <string>
#include <vector>

// The command line of the grader: every option with its default, checked
// before anything is graded so that a typo costs nothing.
class GradeOptions {
 public:
  std::string runDir;  // resolved by resolveRunDir() when not given
  std::string reference = "Solution Shader (textureless)";
  std::vector<std::string> shapes;  // names as in "Model Shape:"; all seven by default
  std::string quality = "Medium";
  int views = 3;
  int width = 550;
  int height = 600;
  double tolerance = 0;  // in 1/255
  double maxShare = 0.005;
  double maxShareFloor = 0.005;
  std::string casesFile;  // empty: the built-in cases
  std::string outDir = "./grade-report";
  double timeout = 20;        // seconds per submission
  long long memoryMb = 1024;  // data memory a worker may add, in MiB
  int jobs = 1;               // the number of cores unless given
  bool force = false;
  bool retry = false;  // grade again what timed out, crashed or ran out of memory
  bool gpu = false;    // let the driver pick a GPU in place of the software renderer
  double time = 1;     // the clock of every frame, in seconds
  std::string resultsJson;
  double points = 100;
  bool reportOnly = false;
  // --gradebook: the course site's grading sheet to fill (a copy is
  // written into the report folder), and the column to fill in a sheet
  // with a column per assignment.
  std::string gradebook, gradeColumn;
  bool redrawReference = false;  // every worker draws the reference frames itself
  bool noDiagnosis = false;      // no probes for failing submissions
  // --part K/N: grade only the K-th of N interleaved slices of the sorted
  // submissions (1 <= K <= N); partCount 0 when not given.
  int partIndex = 0;
  int partCount = 0;
  bool help = false;
  bool version = false;
  std::vector<std::string> folders;
  // The options the command line gave, such as "--shapes": they win over
  // the cases file.
  std::set<std::string> given;

  GradeOptions();
  // Fills the options from argv. Returns false with a one-line message in
  // `error` for a usage error.
  bool parse(int argc, char** argv, std::string& error);
  // The run folder when --run was not given: $VEXEL_DATA_DIR, the installed
  // share/vexel beside the executable, else the source tree's run folder.
  static std::string defaultRunDir(const std::string& executable);

  static const char* const kShapeNames[7];
  static int shapeCount() { return 7; }
  // Index in "Model Shape:" of a name from kShapeNames, or -1.
  static int shapeIndex(const std::string& name);
  static const char* usage();
};
