// A course site's grading sheet on any bytes: a sheet is a file a teacher
// edits by hand and saves from any spreadsheet program. Besides the
// sanitizers' checks, a sheet filled from no result is every byte as it
// was; a sheet filled from results is filled the same way again from its
// own output (only grade cells change, and they stay cells).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Gradebook.h"

namespace {

[[noreturn]] void fail(const char* what) {
  fprintf(stderr, "gradebook: %s\n", what);
  abort();
}

GradedSubmission graded(const std::string& id, const std::string& status, int passed) {
  GradedSubmission s;
  s.folder = s.result.name = "student " + id;
  s.result.siteId = id;
  s.result.status = status;
  s.result.casesTotal = 3;
  for (int i = 0; i < 3; ++i) {
    s.result.cases.emplace_back();
    s.result.cases.back().passed = i < passed;
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ResultSet results;
  results.submissions = {graded("1", "passed", 3), graded("2", "failed", 1),
                         graded("3", "timed-out", 0), graded("4", "passed", 3),
                         graded("4", "failed", 0)};
  const std::vector<Gradebook::Pending> pending = {{"student (5)", "no result"}};
  for (const char* column : {"", "A (1)"}) {
    Gradebook none;
    std::string error;
    if (!none.parse(bytes, "f", error)) continue;
    if (none.fill(ResultSet(), {}, column, 100, error) && none.text() != bytes)
      fail("a sheet filled from no result changed");
    Gradebook first;
    if (!first.parse(bytes, "f", error) || !first.fill(results, pending, column, 100, error))
      continue;
    const std::string once = first.text();
    Gradebook second;
    if (!second.parse(once, "f", error) || !second.fill(results, pending, column, 100, error))
      fail("a filled sheet cannot be filled again");
    if (second.text() != once) fail("a filled sheet fills differently again");
    if (second.unfinished != first.unfinished || second.gradedTwice != first.gradedTwice ||
        second.noSubmission != first.noSubmission)
      fail("a filled sheet matches other students");
  }
  return 0;
}
