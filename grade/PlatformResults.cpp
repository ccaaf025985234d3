/*
 * Turns one GradeResult into the JSON score document that an autograding platform reads. It writes
 * one test per drawn case, each with its name, score, max_score, status and figures, plus an
 * overall score, the run time and a summary text. When no case was drawn, the cases the settings
 * call for are listed as failed, so the student still sees every test.
 */
#include "PlatformResults.h"

#include <vector>

#include "ReportText.h"
#include "ResultJson.h"

namespace {

struct Test {
  std::string name;
  bool passed;
  std::string output;
};

std::string summary(const GradeResult& r, const std::vector<Test>& tests) {
  int passed = 0;
  // A bool adds 1 when true.
  for (const Test& t : tests) passed += t.passed;
  std::string text = "Status: " + ReportText::status(r.status) + ". " + std::to_string(passed) +
                     " of " + std::to_string(tests.size()) + " cases passed, compared with " +
                     ReportText::reference(r.settings) + " (a case passes with at most " +
                     ReportText::percent(r.settings.maxShare) + " of its pixels differing).";
  // worstCase() gives -1 when no case was drawn, and then the summary has no worst-case line.
  int worst = r.worstCase();
  if (worst >= 0)
    text += " Worst case: " + r.cases[size_t(worst)].name + ", " +
            ReportText::percent(r.cases[size_t(worst)].shareCase) + " of the pixels differ.";
  if (!r.message.empty()) text += "\n" + r.message;
  if (!r.compileLog.empty()) text += "\n\nCompile log:\n" + r.compileLog;
  return text;
}

}  // namespace

std::string platformResults(const GradeResult& r, double points) {
  std::vector<Test> tests;
  for (const CaseResult& c : r.cases)
    tests.push_back({c.name, c.passed, ReportText::caseFigures(c, r.settings)});
  if (tests.empty()) {
    // Nothing was drawn: the cases the run would have drawn, each failed
    // with the reason.
    std::string reason = "Not drawn: " + ReportText::status(r.status) + " (see the output above).";
    // Names follow the "shape, view N" form that drawn cases use.
    for (const std::string& shape : r.settings.shapes)
      for (int view = 1; view <= r.settings.views; ++view)
        tests.push_back({shape + ", view " + std::to_string(view), false, reason});
  }

  // The points are split evenly: 10 points over 3 tests gives 3.333… each, and a test scores all
  // of its share or nothing.
  double each = tests.empty() ? 0 : points / double(tests.size());
  int passed = 0;
  Json list = Json::array();
  for (const Test& t : tests) {
    passed += t.passed;
    list.push_back({{"name", t.name},
                    {"score", t.passed ? each : 0},
                    {"max_score", each},
                    {"status", t.passed ? "passed" : "failed"},
                    {"output", t.output}});
  }
  // Computed as a whole, not summed per case, so all cases passed gives
  // exactly `points`.
  double score = tests.empty() ? 0 : points * passed / double(tests.size());
  return ResultJson::text(Json{{"score", score},
                               {"max_score", points},
                               {"execution_time", r.seconds},
                               {"output", summary(r, tests)},
                               {"tests", list}});
}
