#include "PlatformResults.h"

#include <cmath>
#include <vector>

#include "ReportText.h"
#include "ResultJson.h"

namespace {

struct Test {
  std::string name;
  bool passed;
  std::string output;
  double points;  // < 0: an even share of the run's
};

std::string summary(const GradeResult& r, const std::vector<Test>& tests) {
  int passed = 0;
  for (const Test& t : tests) passed += t.passed;
  std::string text = "Status: " + ReportText::status(r.status) + ". " + std::to_string(passed) +
                     " of " + std::to_string(tests.size()) + " cases passed, compared with " +
                     ReportText::reference(r.settings) + " (a case passes with at most " +
                     ReportText::percent(r.settings.maxShare) + " of the shape's pixels and " +
                     ReportText::percent(r.settings.maxShareFloor) + " of the floor's differing).";
  int worst = r.worstCase();
  if (worst >= 0)
    text += " Worst case: " + r.cases[size_t(worst)].name +
            ", differing pixels: " + ReportText::worstFigures(r) + ".";
  if (!r.message.empty()) text += "\n" + r.message;
  if (!r.compileLog.empty()) text += "\n\nCompile log:\n" + r.compileLog;
  return text;
}

}  // namespace

std::string platformResults(const GradeResult& r, double points) {
  std::vector<Test> tests;
  // What the probes found is what a student reads first in a failed test.
  const std::string finding = r.findings.empty() ? "" : r.findings[0].sentence + "\n";
  for (const CaseResult& c : r.cases)
    tests.push_back({c.name, c.passed,
                     (c.passed ? "" : finding) + ReportText::caseFigures(c, r.settings), c.points});
  if (tests.empty()) {
    // Nothing was drawn: the cases the run would have drawn, each failed
    // with the reason.
    std::string reason = "Not drawn: " + ReportText::status(r.status) + " (see the output above).";
    const GradeSettings& s = r.settings;
    for (size_t i = 0; i < s.caseNames.size(); ++i)
      tests.push_back(
          {s.caseNames[i], false, reason, i < s.casePoints.size() ? s.casePoints[i] : -1});
    if (s.caseNames.empty())
      for (const std::string& shape : s.shapes)
        for (const GradeView& view : s.views)
          tests.push_back({shape + ", " + view.name, false, reason, -1});
  }

  // The cases' own points where the result has them, scaled to `points`
  // when that is given (>= 0); otherwise `points` (100 when not given)
  // shared evenly.
  bool own = !tests.empty();
  double ownTotal = 0;
  for (const Test& t : tests) {
    own = own && t.points >= 0;
    ownTotal += t.points;
  }
  // Cases sharing a total evenly sum to it only up to rounding (11 × 100/11).
  const double total = points >= 0 ? points : own ? std::round(ownTotal * 1e6) / 1e6 : 100;
  const double scale = own && points >= 0 && ownTotal > 0 ? points / ownTotal : 1;
  double each = tests.empty() ? 0 : total / double(tests.size());
  if (own && points >= 0 && ownTotal <= 0) own = false;
  int passed = 0;
  double ownScore = 0;
  Json list = Json::array();
  for (const Test& t : tests) {
    double worth = own ? t.points * scale : each;
    passed += t.passed;
    ownScore += t.passed ? worth : 0;
    list.push_back({{"name", t.name},
                    {"score", t.passed ? worth : 0},
                    {"max_score", worth},
                    {"status", t.passed ? "passed" : "failed"},
                    {"output", t.output}});
  }
  // Computed as a whole, not summed per case, so all cases passed gives
  // exactly the total.
  double score = tests.empty()                 ? 0
                 : passed == int(tests.size()) ? total
                 : own                         ? ownScore
                                               : total * passed / double(tests.size());
  points = total;
  // The cases file's partial credit: the total less what the findings
  // cost, in place of the passed cases' points, and the reason beside it.
  double lost = 0;
  std::string why;
  std::string output = summary(r, tests);
  if (ReportText::deducted(r, lost, why)) {
    score = std::max(0.0, total - lost);
    output += "\nPartial credit: " + ReportText::decimal(score, 2) + " of " +
              ReportText::decimal(total, 2) + " points (deducted " + why + ").";
  }
  return ResultJson::text(Json{{"score", score},
                               {"max_score", points},
                               {"execution_time", r.seconds},
                               {"output", output},
                               {"tests", list}});
}
