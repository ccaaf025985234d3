#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Setup.h"

// A teacher's assignment file (TOML): the cases to draw and how they are
// judged. Every entry is optional; what it leaves out keeps the grader's
// default, and an option given on the command line wins over the file.
//
//   reference = "Spotlight Shader"          # panel label or program name
//   shapes = ["Sphere", "Teapot"]
//   quality = "Medium"
//   size = [550, 600]
//   tolerance = 0                           # in 1/255
//   max_share = "0.5%"                      # on the shape; or a fraction up to 0.1
//   max_share_floor = "0.5%"                # on the floor (max_share's if left out)
//   points_per_case = 1                     # for the results file
//   deduct = { "anisotropic axes" = 3 }     # partial credit per finding
//   [[views]]                               # any number; name required
//   name = "close-up"
//   turn = 0                                # degrees round the vertical axis
//   distance = 4                            # camera distance; window's if left out
//   [[setups]]                              # any number; name required
//   name = "aimed spot"
//   references = ["Spotlight Shader"]       # drawn only for these
//   points = 10                             # shared by the setup's cases
//   [setups."Spot Light"]                   # a model tree item
//   "Spotlight Y" = -1                      # a panel label and its value
//   [setups.Scene]
//   "Specular Color" = [1, 0.5, 0.2]
class CaseFile {
 public:
  std::optional<std::string> reference;
  std::optional<std::vector<std::string>> shapes;
  std::optional<std::string> quality;
  std::optional<int> width, height;
  std::optional<double> tolerance, maxShare, maxShareFloor, pointsPerCase;
  std::vector<GradeView> views;  // empty: not given
  std::vector<Setup> setups;     // empty: not given
  // Points a failed submission loses per finding's word, in place of the
  // points of its failed cases (empty: not given).
  std::map<std::string, double> deductions;
  // The file's name in messages, and where each key was given as
  // "FILE:LINE:COLUMN": "shapes", "views.0", "setups.2", "setups.2.shapes".
  std::string source;
  std::map<std::string, std::string> places;

  // The place of `key`, else the file's start: every message about the file
  // leads with one.
  std::string place(const std::string& key) const;

  // Reads the file at `path`; false with a message giving the line and
  // column of the first problem.
  bool load(const std::string& path, std::string& error);
  // Reads `text`, named `source` in messages.
  bool parse(const std::string& text, const std::string& source, std::string& error);
  // Every key the reader accepts: the file's own ("shapes"), then those of
  // a view ("views.turn") and of a setup ("setups.points"); a setup's
  // tables of controls are named by the window, not here.
  static std::vector<std::string> keys();
  // The built-in default cases, the text of "cases/default.toml".
  static const char* builtIn();
};
