/*
 * Keeps a course sheet with a report folder and fills it again from the class's results. adopt
 * tries a new sheet against the folder's results before storing anything, then saves its bytes and
 * records its path, column and points in the class roll. refill parses that copy, writes the
 * filled sheet, and records whom it could not fill or why it failed. pending gathers students with
 * no result from the roll and the not-graded list.
 */
#include "GradebookStore.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "AtomicFile.h"
#include "ClassRoll.h"
#include "NotGradedList.h"
#include "Reports.h"

namespace fs = std::filesystem;

const char* const GradebookStore::kCopyName = "gradebook-original.csv";
const char* const GradebookStore::kFilledName = "gradebook-filled.csv";

namespace {
bool readBytes(const std::string& file, std::string& bytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}
}  // namespace

std::vector<Gradebook::Pending> GradebookStore::pending(const std::string& outDir,
                                                        const ResultSet& results) {
  std::vector<Gradebook::Pending> found;
  ClassRoll roll = ClassRoll::read(outDir);
  if (roll.known) {
    // results.unreadable must be sorted for the binary search that tells a damaged result from a
    // missing one.
    for (const ClassRoll::Student& student : roll.students) {
      const std::string& folder = student.folder;
      auto has = [&](const GradedSubmission& s) { return s.folder == folder; };
      if (std::any_of(results.submissions.begin(), results.submissions.end(), has)) continue;
      bool damaged =
          std::binary_search(results.unreadable.begin(), results.unreadable.end(), folder);
      found.push_back({folder, damaged ? "its result cannot be read" : "no result"});
    }
  }
  for (const NotGradedList::Entry& entry : NotGradedList::read(outDir).entries)
    found.push_back({entry.path, "not graded (" + entry.reason + ")"});
  return found;
}

bool GradebookStore::adopt(const std::string& outDir, const std::string& file,
                           const std::string& column, double points, std::string& error) {
  const fs::path folder(outDir);
  std::error_code ec;
  // With an error code, fs::equivalent gives false when either path does not exist, so a folder
  // without these files passes.
  for (const char* own : {kFilledName, kCopyName})
    if (fs::equivalent(file, folder / own, ec)) {
      error = "--gradebook names the report folder's " + std::string(own) +
              "; give the sheet the course site exported";
      return false;
    }
  std::string bytes;
  if (!readBytes(file, bytes)) {
    error = "cannot read the gradebook \"" + file + "\"";
    return false;
  }
  // Tried before anything is kept: a sheet refused leaves the folder's
  // earlier sheet in place.
  Gradebook sheet;
  ResultSet results = readClassResults(outDir);
  if (!sheet.parse(bytes, file, error) ||
      !sheet.fill(results, pending(outDir, results), column, points, error))
    return false;
  if (!writeFileAtomically((folder / kCopyName).string(), bytes, error)) return false;
  ClassRoll roll = ClassRoll::read(outDir);
  roll.filledGradebook = true;
  // sheetStale is cleared because this sheet has just been filled.
  roll.sheet = fs::absolute(file, ec).lexically_normal().string();
  roll.sheetColumn = column;
  roll.sheetPoints = points;
  roll.sheetStale.clear();
  return roll.write(outDir, error) && writeClassReports(outDir, error);
}

bool GradebookStore::refill(const std::string& outDir, const ResultSet& results,
                            std::string& error) {
  ClassRoll roll = ClassRoll::read(outDir);
  // A folder with no adopted sheet has nothing to fill, which is no failure.
  if (roll.sheet.empty()) return true;
  const fs::path folder(outDir);
  std::string bytes, why;
  Gradebook sheet;
  if (!readBytes((folder / kCopyName).string(), bytes)) {
    why = "its copy of the sheet, " + std::string(kCopyName) + ", cannot be read";
  } else if (sheet.parse(bytes, roll.sheet, why) &&
             sheet.fill(results, pending(outDir, results), roll.sheetColumn, roll.sheetPoints,
                        why)) {
    // A failed write returns before the roll is written, so the roll keeps what it said before.
    if (!writeFileAtomically((folder / kFilledName).string(), sheet.text(), error)) return false;
  }
  // Otherwise `why` holds the sheet's own message.
  if (why.empty()) {
    // When the fill failed, the roll keeps its earlier lists, and sheetStale holds the reason,
    // empty after success.
    roll.notInSheet = sheet.notInSheet;
    roll.noSubmission = sheet.noSubmission;
    roll.unfinished = sheet.unfinished;
    roll.gradedTwice = sheet.gradedTwice;
  }
  roll.sheetStale = why;
  return roll.write(outDir, error);
}
