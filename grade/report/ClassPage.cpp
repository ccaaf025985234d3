/*
 * Builds the class report page as one HTML string. classPage puts the parts together in page
 * order: a settings table, the students without a grade, a tally of first findings, and a results
 * table with one row per submission. After the table come the unreadable and out-of-class result
 * folders and the not-graded and gradebook sections read from the output folder. Each helper reads
 * the ResultSet and returns finished HTML, escaping any outside text it inserts. Only row and
 * thumbnail also look at the output folder, for pictures and staleness, and nothing is kept
 * between calls.
 */
#include "ClassPage.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "ClassRoll.h"
#include "HtmlText.h"
#include "NotGradedList.h"
#include "ReportText.h"

using HtmlText::escape;
using HtmlText::percentEncode;

namespace {

// Every thumbnail is drawn this wide, and row derives its height from the run's picture size: a
// 640 by 480 setting gives lround(120 * 480 / 640) = 90.
constexpr int kThumbWidth = 120;

// Only "passed" and "failed" keep their own CSS row class; any other status, the empty one
// included, becomes "other".
std::string rowClass(const std::string& status) {
  if (status == "passed" || status == "failed") return status;
  return "other";
}

// Every submission's settings line by line; a line that differs between
// submissions (halves of a batch graded with different options) shows each
// value, so the page never claims one setting for all when it was not.
std::string settingsTable(const ResultSet& results) {
  // labels keeps first-seen order for display, since the map would sort them; values holds each
  // label's distinct texts, also in first-seen order.
  std::vector<std::string> labels;
  std::map<std::string, std::vector<std::string>> values;
  std::string first, last;
  for (const GradedSubmission& s : results.submissions) {
    for (const auto& [label, text] : ReportText::settings(s.result.settings)) {
      if (!values.count(label)) labels.push_back(label);
      std::vector<std::string>& seen = values[label];
      // Duplicates are skipped, so a cell with one text means every submission that gave this
      // label agreed on it.
      if (std::find(seen.begin(), seen.end(), text) == seen.end()) seen.push_back(text);
    }
    const std::string& date = s.result.date;
    // A submission without a date is left out of the range instead of sorting first; dates compare
    // as strings, so earliest and latest are by text order.
    if (date.empty()) continue;
    if (first.empty() || date < first) first = date;
    if (last.empty() || date > last) last = date;
  }
  std::string html = "<table class=\"settings\">\n";
  for (const std::string& label : labels) {
    const std::vector<std::string>& seen = values[label];
    std::string cell;
    for (const std::string& text : seen) cell += (cell.empty() ? "" : "<br>") + escape(text);
    if (seen.size() > 1)
      cell += "<br><span class=\"note\">(differs between submissions: see each one's page)</span>";
    html += "<tr><th>" + escape(label) + "</th><td>" + cell + "</td></tr>\n";
  }
  // With no dated submission, first and last both stay empty and equal, so dates is empty and the
  // cell shows n/a.
  std::string dates = first == last ? first : first + " to " + last;
  html += "<tr><th>Graded</th><td>" + escape(dates.empty() ? "n/a" : dates) + "</td></tr>\n";

  // The count of each status, in the order they first appear by name.
  std::vector<std::string> order;
  std::map<std::string, int> counts;
  for (const GradedSubmission& s : results.submissions) {
    std::string status = ReportText::status(s.result.status);
    // The post-increment yields the old count, so a status joins order only on its first
    // occurrence.
    if (counts[status]++ == 0) order.push_back(status);
  }
  // The total comes first, then each status count: three submissions whose status words are A, A,
  // B give "3: 2 A, 1 B", and an empty set gives just "0".
  std::string summary = std::to_string(results.submissions.size());
  for (size_t i = 0; i < order.size(); ++i)
    summary += (i == 0 ? ": " : ", ") + std::to_string(counts[order[i]]) + " " + order[i];
  html += "<tr><th>Submissions</th><td>" + escape(summary) + "</td></tr>\n</table>\n";
  return html;
}

// One picture cell: a link and a lazily loaded image at the same percent-encoded relative path, or
// a note when ResultSet::hasPicture finds no such file. label goes in unescaped, and every caller
// here passes a fixed word.
std::string thumbnail(const std::string& outDir, const std::string& folder, const std::string& name,
                      const char* label, int height) {
  if (!ResultSet::hasPicture(outDir, folder, name)) return "<td class=\"note\">no picture</td>";
  std::string href = percentEncode(folder) + "/" + percentEncode(name);
  return "<td><a href=\"" + href + "\"><img src=\"" + href + "\" width=\"" +
         std::to_string(kThumbWidth) + "\" height=\"" + std::to_string(height) + "\" alt=\"" +
         label + "\" loading=\"lazy\"></a></td>";
}

// Builds one results row, whose cells must match the eleven header columns of classPage: seven
// always, then four for the worst case, or one cell spanning those four when there is none.
std::string row(const GradedSubmission& s, const std::string& outDir) {
  const GradeResult& r = s.result;
  const std::string& name = r.name;
  const std::string& status = r.status;
  std::string html = "<tr class=\"" + rowClass(status) + "\">";
  // The name links to the submission's page in its own folder; the folder is shown beneath only
  // when it differs from the name.
  html += "<td><a href=\"" + percentEncode(s.folder) + "/index.html\">" + escape(name) + "</a>";
  if (s.folder != name) html += "<div class=\"note\">folder " + escape(s.folder) + "</div>";
  if (r.late) html += "<div class=\"note late\">late</div>";
  html += "</td><td><span class=\"status\">" + escape(ReportText::status(status)) + "</span>";
  // The grade is still shown when ResultSet::stale reports the files changed since, only flagged.
  if (ResultSet::stale(outDir, s))
    html +=
        "<div class=\"stale\">stale: its files changed after this grade; run the grader "
        "again to grade them</div>";
  if (!r.message.empty()) html += "<div class=\"message\">" + escape(r.message) + "</div>";
  // Only the first finding is shown, the same one findingCounts tallies across the class.
  if (!r.findings.empty())
    html += "<div class=\"finding\">Look at: " + escape(r.findings[0].ingredient) + "</div>";
  if (r.findingsPartial) html += "<div class=\"note partial\">findings partial</div>";
  html += "</td><td class=\"number\">" + std::to_string(r.casesPassed()) + " of " +
          std::to_string(r.casesTotal) + "</td>";

  // Every figure of the row is the worst case's, the one pictured.
  const int index = r.worstCase();
  std::string worst = "n/a", regions = "n/a";
  if (index >= 0) {
    const CaseResult& c = r.cases[size_t(index)];
    static const char* kNames[] = {"red", "green", "blue"};
    worst.clear();
    // One share per line, in the fixed red, green, blue order of share[0] to share[2].
    for (size_t i = 0; i < 3; ++i)
      worst += std::string(i ? "<br>" : "") + kNames[i] + " " + ReportText::percent(c.share[i]);
    regions = escape(ReportText::worstFigures(r));
  }
  html += "<td class=\"number\">" + worst + "</td>";
  html += "<td class=\"number\">" + regions + "</td>";
  const double points = ReportText::points(r);
  double lost = 0;
  std::string why;
  // deducted fills why with the reason and returns whether the deduction note goes under the
  // score.
  const bool partial = ReportText::deducted(r, lost, why);
  // A NaN points value prints n/a; otherwise the cell shows score and points, each with two
  // decimals.
  html += "<td class=\"number\">" +
          (std::isnan(points) ? std::string("n/a")
                              : ReportText::decimal(ReportText::score(r), 2) + " of " +
                                    ReportText::decimal(points, 2)) +
          (partial ? "<div class=\"deducted\">deducted " + escape(why) + "</div>" : "") +
          "</td>";
  html += "<td class=\"number\">" + ReportText::decimal(r.seconds, 1) + " s</td>";

  // The early return keeps the cell count at eleven with one cell spanning the four worst-case
  // columns.
  if (index < 0) return html + "<td colspan=\"4\" class=\"note\">no case drawn</td></tr>\n";
  double width = r.settings.width, height = r.settings.height;
  // A zero or negative width would make the division meaningless, so the height falls back to 0.
  int thumbHeight = width > 0 ? static_cast<int>(std::lround(kThumbWidth * height / width)) : 0;
  const CaseResult& worstCase = r.cases[size_t(index)];
  html += "<td>" + escape(worstCase.name) + "</td>";
  html += thumbnail(outDir, s.folder, worstCase.student, "student", thumbHeight);
  html += thumbnail(outDir, s.folder, worstCase.reference, "reference", thumbHeight);
  html += thumbnail(outDir, s.folder, worstCase.difference, "difference", thumbHeight);
  return html + "</tr>\n";
}

// How many submissions each ingredient comes first for, the most first:
// what the next lecture explains.
std::string findingCounts(const ResultSet& results) {
  std::map<std::string, int> counts;
  for (const GradedSubmission& s : results.submissions)
    if (!s.result.findings.empty()) counts[s.result.findings[0].ingredient]++;
  // With no findings the whole section is left out, its heading included.
  if (counts.empty()) return "";
  std::vector<std::pair<std::string, int>> order(counts.begin(), counts.end());
  // The map is already alphabetical and the stable sort keeps that order among ties: counts {b:2,
  // a:2, c:5} list c, then a, then b.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string html =
      "<h2>What failing submissions get wrong</h2>\n<p class=\"note\">The first finding of each "
      "failed submission, counted over the class.</p>\n<ul class=\"findings\">\n";
  for (const auto& [ingredient, count] : order)
    html += "<li>" + escape(ingredient) + ": " + std::to_string(count) +
            (count == 1 ? " student" : " students") + "</li>\n";
  return html + "</ul>\n";
}

// The students the class has no grade for, at the top: a status that is
// no verdict, or no result at all, is never read as a grade.
std::string withoutGrade(const ResultSet& results) {
  // An empty list leaves the section out; otherwise the wording switches between one student and
  // several.
  std::vector<std::string> names = results.withoutGrade();
  if (names.empty()) return "";
  std::string html =
      "<section class=\"no-grade\">\n<h2>No grade</h2>\n<p>" + std::to_string(names.size()) +
      (names.size() == 1 ? " student of the class has" : " students of the class have") +
      " no grade yet. Run the same command again; add --retry to grade again those "
      "that timed out, crashed or ran out of memory, or --timeout to allow more "
      "time.</p>\n<ul>\n";
  for (const std::string& name : names) html += "<li>" + escape(name) + "</li>\n";
  return html + "</ul>\n</section>\n";
}

}  // namespace

std::string classPage(const ResultSet& results, const std::string& outDir) {
  // The sections are appended in the order they appear on the page.
  std::string body = "<h1>Grading report</h1>\n" + settingsTable(results);
  body += "<p>For a spreadsheet: <a href=\"grades.csv\">grades.csv</a>.</p>\n";
  body += withoutGrade(results);
  body += findingCounts(results);
  body += "<p class=\"note\">Every figure of a row is its worst case's, the one pictured. " +
          escape(ReportText::differenceLegend()) + "</p>\n";
  body +=
      "<table class=\"results\">\n<thead><tr><th>Submission</th><th>Status</th>"
      "<th>Cases passed</th><th>Worst case's share per channel</th>"
      "<th>Worst case's share on the shape, the floor</th><th>Score</th><th>Time</th>"
      "<th>Worst case</th>"
      "<th>Student</th><th>Reference</th><th>Difference</th></tr></thead>\n<tbody>\n";
  // Rows follow the order of results.submissions, since nothing here sorts them.
  for (const GradedSubmission& s : results.submissions) body += row(s, outDir);
  body += "</tbody>\n</table>\n";
  if (!results.unreadable.empty()) {
    body += "<p class=\"note\">Results that could not be read (damaged or unfinished), left out:";
    for (const std::string& folder : results.unreadable) body += " " + escape(folder) + ";";
    // The list is non-empty here, so the last character is always the ";" just appended, replaced
    // by a full stop.
    body.back() = '.';
    body += "</p>\n";
  }
  body += NotGradedList::read(outDir).html();
  body += ClassRoll::read(outDir).gradebookHtml();
  if (!results.notInClass.empty()) {
    // Kept on disk, never listed with the class: a student no longer in
    // it, an earlier assignment's results in the same report folder.
    body += "<p class=\"note\">Result folders not in this class, left out:";
    for (const std::string& folder : results.notInClass) body += " " + escape(folder) + ";";
    body.back() = '.';
    body += "</p>\n";
  }
  return HtmlText::document("Grading report", body);
}
