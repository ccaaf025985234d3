#include "Reports.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>

#include "AtomicFile.h"
#include "ClassPage.h"
#include "ClassRoll.h"
#include "CsvWriter.h"
#include "FeedbackFolder.h"
#include "GradebookStore.h"
#include "PlatformResults.h"
#include "ReportText.h"
#include "ResultJson.h"
#include "ResultSet.h"
#include "SubmissionPage.h"

namespace fs = std::filesystem;

namespace {

std::string grades(const ResultSet& results) {
  CsvWriter csv;
  for (const char* title :
       {"name", "status", "cases_passed", "cases_total", "worst_share", "mean_share",
        "worst_share_shape", "worst_share_floor", "seconds", "points", "score", "message",
        "finding", "late", "source"})
    csv.field(title);
  csv.endRow();
  for (const GradedSubmission& s : results.submissions) {
    const GradeResult& r = s.result;
    csv.textField(r.name);
    csv.field(r.status);
    csv.field(std::to_string(r.casesPassed()));
    csv.field(std::to_string(r.casesTotal));
    csv.field(ReportText::share(ReportText::worstShare(r)));
    csv.field(ReportText::share(ReportText::meanShare(r)));
    csv.field(ReportText::share(ReportText::worstShareShape(r)));
    csv.field(ReportText::share(ReportText::worstShareFloor(r)));
    csv.field(ReportText::decimal(r.seconds, 2));
    csv.field(ReportText::number(std::round(ReportText::points(r) * 1e4) / 1e4));
    csv.field(ReportText::number(std::round(ReportText::score(r) * 1e4) / 1e4));
    // The partial credit's reason beside the message: the score column
    // already holds the points it leaves.
    double lost = 0;
    std::string why;
    csv.textField(ReportText::deducted(r, lost, why) ? r.message + " (partial credit: deducted " +
                                                           why + ")"
                                                     : r.message);
    csv.textField(r.findings.empty() ? "" : r.findings[0].ingredient);
    csv.field(r.late ? "yes" : "no");
    csv.textField(r.path);
    csv.endRow();
  }
  // Students of the class with no result: a row each, with no figures,
  // so a spreadsheet never takes the class for complete.
  for (const std::string& folder : results.noResult) {
    csv.textField(folder);
    csv.field("not-graded");
    for (int i = 0; i < 9; ++i) csv.field("");
    csv.textField("no result: the run did not reach this student; run the same command again");
    csv.field("");
    csv.field("");
    csv.field("");
    csv.endRow();
  }
  return csv.text();
}

// A submission's page depends on its result alone: it is written again only
// when the result changed after it, so rebuilding the report after each
// submission of a long batch does not rewrite every page each time. The
// result's change time counts too: a result renamed into place or copied
// from another machine with its old modification time is still newer.
bool pageIsCurrent(const fs::path& page, const fs::path& result) {
  struct stat p, r;
  if (stat(page.c_str(), &p) != 0 || stat(result.c_str(), &r) != 0) return false;
  auto after = [](const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
  };
  return after(p.st_mtim, r.st_mtim) && after(p.st_mtim, r.st_ctim);
}

}  // namespace

ResultSet readClassResults(const std::string& outDir) {
  ResultSet all = ResultSet::read(outDir);
  ClassRoll roll = ClassRoll::read(outDir);
  ResultSet results;
  for (GradedSubmission& s : all.submissions) {
    if (roll.has(s.folder))
      results.submissions.push_back(std::move(s));
    else
      results.notInClass.push_back(s.folder);
  }
  for (const std::string& folder : all.unreadable)
    (roll.has(folder) ? results.unreadable : results.notInClass).push_back(folder);
  std::sort(results.notInClass.begin(), results.notInClass.end());
  // The class's students a run has not reached (interrupted, or a part
  // not yet run): listed, never dropped without a word.
  std::set<std::string> found(results.unreadable.begin(), results.unreadable.end());
  for (const GradedSubmission& s : results.submissions) found.insert(s.folder);
  if (roll.known)
    for (const ClassRoll::Student& student : roll.students)
      if (!found.count(student.folder)) results.noResult.push_back(student.folder);
  std::sort(results.noResult.begin(), results.noResult.end());
  results.noResult.erase(std::unique(results.noResult.begin(), results.noResult.end()),
                         results.noResult.end());
  return results;
}

bool writeClassReports(const std::string& outDir, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(outDir, ec)) {
    error = "Cannot write the report: \"" + outDir + "\" is not a folder";
    return false;
  }
  const fs::file_time_type readAt = fs::file_time_type::clock::now();
  ResultSet results = readClassResults(outDir);
  // The sheet first: the class page says whom it left.
  if (!GradebookStore::refill(outDir, results, error)) return false;
  fs::path out(outDir);
  for (const GradedSubmission& s : results.submissions) {
    fs::path page = out / s.folder / "index.html";
    if (pageIsCurrent(page, out / s.folder / "result.json")) continue;
    if (!writeFileAtomically(page.string(), submissionPage(s, outDir), error)) return false;
  }
  // The class page last: its links then lead to pages already written. The
  // students' feedback after it, for the course site.
  return writeFileAtomically((out / "grades.csv").string(), grades(results), error) &&
         writeFileAtomically((out / "index.html").string(), classPage(results, outDir), error) &&
         FeedbackFolder::write(outDir, results, readAt, error);
}

bool writePlatformResults(const std::string& resultJson, double points, const std::string& file,
                          std::string& error) {
  GradeResult result;
  if (!ResultJson::readFile(resultJson, result, error)) return false;
  return writeFileAtomically(file, platformResults(result, points), error);
}
