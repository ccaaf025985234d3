#include "ResultWriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ReportText.h"
#include "ResultJson.h"

std::string ResultWriter::toJson(const GradeResult& result) { return ResultJson::text(result); }

bool ResultWriter::write(const std::string& folder, const GradeResult& result, std::string& error) {
  std::string final = folder + "/result.json";
  std::string temporary = folder + "/.result.json." + std::to_string(getpid());
  std::string text = toJson(result);
  FILE* file = fopen(temporary.c_str(), "wb");
  if (!file) {
    error = "cannot write " + temporary + ": " + strerror(errno);
    return false;
  }
  // No fsync: the rename is what keeps a half-written result from looking
  // complete when a grade is cut short, and after a machine's crash a torn
  // file lacks the closing "complete" line and is graded again; a sync
  // would instead wait for every picture of the submission to reach the
  // disk.
  bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = fclose(file) == 0 && ok;
  if (!ok || rename(temporary.c_str(), final.c_str()) != 0) {
    error = "cannot write " + final + ": " + strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool ResultWriter::readComplete(const std::string& file, const std::string& key, Summary& summary) {
  GradeResult result;
  std::string error, gradeKey;
  if (!ResultJson::readFile(file, result, error, &gradeKey) || gradeKey != key) return false;
  summary.status = result.status;
  summary.message = result.message;
  summary.casesPassed = result.casesPassed();
  summary.casesTotal = result.casesTotal;
  int worst = result.worstCase();
  summary.worstShare = worst < 0 ? -1 : result.cases[size_t(worst)].shareCase;
  summary.worstCase = worst < 0 ? "" : result.cases[size_t(worst)].name;
  summary.figures = ReportText::worstFigures(result);
  summary.path = result.pathBytes.empty() ? result.path : result.pathBytes;
  summary.files = result.files;
  return true;
}
