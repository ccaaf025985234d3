// Partial credit from the cases file's "deduct": a failed result whose
// findings are all narrow and all priced scores its points less theirs,
// never below 0; any other failed result scores its passed cases.
#include <gtest/gtest.h>

#include "ReportText.h"

namespace {

Finding finding(const std::string& ingredient, const std::string& how,
                const std::string& mistake = "") {
  Finding f;
  f.ingredient = ingredient;
  f.mistake = mistake;
  ProbeEvidence e;
  e.how = how;
  f.evidence.push_back(e);
  return f;
}

GradeResult failed(std::vector<Finding> findings) {
  GradeResult r;
  r.status = "failed";
  r.casesTotal = 2;
  r.settings.casePoints = {5, 5};
  r.cases.resize(2);
  r.cases[0].passed = true;
  r.cases[0].points = 5;
  r.cases[1].points = 5;
  r.settings.deductions = {{"anisotropic axes", 3},
                           {"specular", 2},
                           {"geometry", 1},
                           {"Spot Light", 1},
                           {"normals", 20}};
  r.findings = std::move(findings);
  return r;
}

TEST(ReportTextTest, DeductionsOnlyForNarrowPricedFindings) {
  struct Row {
    const char* what;
    std::vector<Finding> findings;
    double score;  // of 10
  };
  const Row table[] = {
      {"a catalog match", {finding("anisotropic axes", "matches", "axes swapped")}, 7},
      {"two narrow findings",
       {finding("anisotropic axes", "swapped"), finding("specular", "cleared")},
       5},
      {"never below 0", {finding("normals", "matches", "object space")}, 0},
      // Not narrow or not priced: the passed case's points, as without.
      {"geometry", {finding("geometry", "differs")}, 5},
      {"a whole light", {finding("Spot Light", "alone")}, 5},
      {"a narrow finding beside an unpriced one",
       {finding("specular", "cleared"), finding("attenuation", "cleared")},
       5},
      {"no findings", {}, 5},
  };
  for (const Row& row : table) {
    GradeResult r = failed(row.findings);
    EXPECT_DOUBLE_EQ(ReportText::score(r), row.score) << row.what;
  }
  double lost = 0;
  std::string why;
  GradeResult r = failed({finding("anisotropic axes", "swapped"), finding("specular", "cleared")});
  ASSERT_TRUE(ReportText::deducted(r, lost, why));
  EXPECT_DOUBLE_EQ(lost, 5);
  EXPECT_EQ(why, "3 for anisotropic axes, 2 for specular");
  // A result that passed, or a run without "deduct", is never touched.
  r.settings.deductions.clear();
  EXPECT_FALSE(ReportText::deducted(r, lost, why));
}

}  // namespace
