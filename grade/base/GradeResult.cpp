#include "GradeResult.h"

#include <cstdio>

std::string GradeSettings::key() const {
  char numbers[160];
  snprintf(numbers, sizeof numbers, "%.17g|%.17g|%.17g|%dx%d|", tolerance, maxShare, maxShareFloor,
           width, height);
  std::string k = program + "|" + reference + "|" + numbers + quality + "|";
  for (const std::string& shape : shapes) k += shape + ",";
  k += "|";
  for (const GradeView& view : views) k += view.key() + ",";
  k += "|";
  for (const Setup& setup : setups) k += setup.key();
  // A case's points are recorded in its result: changed points make the
  // result out of date, so a grade book never shows the old ones.
  for (double points : casePoints) k += "|" + std::to_string(points);
  // The deductions change the score a failed result records: a result
  // without them is not up to date. None adds nothing to earlier keys.
  for (const auto& [word, points] : deductions) k += "|deduct " + word + "=" + std::to_string(points);
  char clock[32];
  snprintf(clock, sizeof clock, "|%.17g|", time);
  // A run without diagnosis gives results without findings: not up to date
  // for a run with it. The default adds nothing, so earlier keys hold.
  return k + clock + version + "|" + renderer + "|" + glVersion + "|" + runInputs +
         (diagnose ? "" : "|no-diagnosis");
}

std::vector<GradeView> GradeSettings::turns(int count) {
  std::vector<GradeView> list;
  for (int i = 1; i <= count; ++i) {
    GradeView v;
    v.name = "view " + std::to_string(i);
    v.id = std::to_string(i);
    v.turn = 360.0 * (i - 1) / count;
    list.push_back(v);
  }
  return list;
}

int GradeResult::casesPassed() const {
  int n = 0;
  for (const CaseResult& c : cases) n += c.passed ? 1 : 0;
  return n;
}

int GradeResult::worstCase() const {
  int worst = -1;
  for (size_t i = 0; i < cases.size(); ++i)
    if (worst < 0 || cases[i].shareCase > cases[worst].shareCase) worst = static_cast<int>(i);
  return worst;
}

double GradeResult::meanShare() const {
  double sum = 0;
  for (const CaseResult& c : cases) sum += c.shareCase;
  return cases.empty() ? 0 : sum / double(cases.size());
}
