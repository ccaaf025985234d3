#include "PlatformResults.h"

#include <vector>

#include "ReportText.h"

namespace {

struct Test {
  std::string name;
  bool passed;
  std::string output;
  double points;  // < 0: an even share of the run's
};

std::string summary(const JsonValue& r, const std::vector<Test>& tests) {
  const JsonValue& settings = r["settings"];
  std::string status = r["status"].asString();
  int passed = 0;
  for (const Test& t : tests) passed += t.passed;
  std::string text = "Status: " + ReportText::status(status) + ". " + std::to_string(passed) +
                     " of " + std::to_string(tests.size()) + " cases passed, compared with " +
                     ReportText::reference(settings) + " (a case passes with at most " +
                     ReportText::percent(settings["max_share"]) + " of the shape's pixels and " +
                     ReportText::percent(ReportText::limitFloor(settings)) +
                     " of the floor's differing).";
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
    tests.push_back({c["name"].asString(), c["passed"].asBool(),
                     ReportText::caseFigures(c, settings), c["points"].asNumber(-1)});
  if (tests.empty()) {
    // Nothing was drawn: the cases the run would have drawn, each failed
    // with the reason.
    std::string reason =
        "Not drawn: " + ReportText::status(r["status"].asString()) + " (see the output above).";
    const std::vector<JsonValue>& names = settings["case_names"].items();
    if (!names.empty()) {
      for (size_t i = 0; i < names.size(); ++i)
        tests.push_back(
            {names[i].asString(), false, reason, settings["case_points"][i].asNumber(-1)});
    } else {
      double views = settings["views"].asNumber();
      for (const JsonValue& shape : settings["shapes"].items())
        for (int view = 1; view <= views; ++view)
          tests.push_back({shape.asString() + ", view " + std::to_string(view), false, reason, -1});
    }
  }

  // The cases file's points where it gave them; otherwise `points`
  // shared evenly.
  bool own = !tests.empty();
  for (const Test& t : tests) own = own && t.points >= 0;
  double each = tests.empty() ? 0 : points / tests.size();
  int passed = 0;
  double ownScore = 0, ownMax = 0;
  std::string list;
  for (const Test& t : tests) {
    double worth = own ? t.points : each;
    passed += t.passed;
    ownScore += t.passed ? worth : 0;
    ownMax += worth;
    list +=
        std::string(list.empty() ? "\n" : ",\n") + "    {\"name\": " + JsonValue::quote(t.name) +
        ", \"score\": " + JsonValue::number(t.passed ? worth : 0) +
        ", \"max_score\": " + JsonValue::number(worth) + ", \"status\": \"" +
        (t.passed ? "passed" : "failed") + "\", \"output\": " + JsonValue::quote(t.output) + "}";
  }
  // Computed as a whole, not summed per case, so all cases passed gives
  // exactly `points`.
  double score = own ? ownScore : tests.empty() ? 0 : points * passed / tests.size();
  if (own) points = ownMax;
  return "{\n  \"score\": " + JsonValue::number(score) +
         ",\n  \"max_score\": " + JsonValue::number(points) +
         ",\n  \"execution_time\": " + JsonValue::number(r["seconds"].asNumber()) +
         ",\n  \"output\": " + JsonValue::quote(summary(r, tests)) + ",\n  \"tests\": [" + list +
         (list.empty() ? "]" : "\n  ]") + "\n}\n";
}
