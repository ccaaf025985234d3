#include "PlatformResults.h"

#include <vector>

#include "ReportText.h"

namespace {

struct Test {
  std::string name;
  bool passed;
  std::string output;
};

std::string summary(const JsonValue& r, const std::vector<Test>& tests) {
  const JsonValue& settings = r["settings"];
  std::string status = r["status"].asString();
  int passed = 0;
  for (const Test& t : tests) passed += t.passed;
  std::string text = "Status: " + ReportText::status(status) + ". " + std::to_string(passed) +
                     " of " + std::to_string(tests.size()) + " cases passed, compared with " +
                     ReportText::reference(settings) + " (a case passes with at most " +
                     ReportText::percent(settings["max_share"]) + " of its pixels differing).";
  double index = r["worst_case"].asNumber(-1);
  const std::vector<JsonValue>& cases = r["cases"].items();
  if (index >= 0 && index < cases.size())
    text += " Worst case: " + cases[static_cast<size_t>(index)]["name"].asString() + ", " +
            ReportText::percent(r["worst_share"]) + " of the pixels differ.";
  if (!r["message"].asString().empty()) text += "\n" + r["message"].asString();
  if (!r["compile_log"].asString().empty())
    text += "\n\nCompile log:\n" + r["compile_log"].asString();
  return text;
}

}  // namespace

std::string platformResults(const JsonValue& r, double points) {
  const JsonValue& settings = r["settings"];
  std::vector<Test> tests;
  for (const JsonValue& c : r["cases"].items())
    tests.push_back(
        {c["name"].asString(), c["passed"].asBool(), ReportText::caseFigures(c, settings)});
  if (tests.empty()) {
    // Nothing was drawn: the cases the run would have drawn, each failed
    // with the reason.
    std::string reason =
        "Not drawn: " + ReportText::status(r["status"].asString()) + " (see the output above).";
    double views = settings["views"].asNumber();
    for (const JsonValue& shape : settings["shapes"].items())
      for (int view = 1; view <= views; ++view)
        tests.push_back({shape.asString() + ", view " + std::to_string(view), false, reason});
  }

  double each = tests.empty() ? 0 : points / tests.size();
  int passed = 0;
  std::string list;
  for (const Test& t : tests) {
    passed += t.passed;
    list +=
        std::string(list.empty() ? "\n" : ",\n") + "    {\"name\": " + JsonValue::quote(t.name) +
        ", \"score\": " + JsonValue::number(t.passed ? each : 0) +
        ", \"max_score\": " + JsonValue::number(each) + ", \"status\": \"" +
        (t.passed ? "passed" : "failed") + "\", \"output\": " + JsonValue::quote(t.output) + "}";
  }
  // Computed as a whole, not summed per case, so all cases passed gives
  // exactly `points`.
  double score = tests.empty() ? 0 : points * passed / tests.size();
  return "{\n  \"score\": " + JsonValue::number(score) +
         ",\n  \"max_score\": " + JsonValue::number(points) +
         ",\n  \"execution_time\": " + JsonValue::number(r["seconds"].asNumber()) +
         ",\n  \"output\": " + JsonValue::quote(summary(r, tests)) + ",\n  \"tests\": [" + list +
         (list.empty() ? "]" : "\n  ]") + "\n}\n";
}
