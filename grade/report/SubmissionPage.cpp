/*
 * Builds one submission's HTML page from its GradeResult: a table of status, message, figures and
 * run settings, then the compile log, the findings section, and one section per case with its
 * channel table and pictures. The helpers each return an HTML fragment that submissionPage joins
 * into the body it hands to HtmlText::document. Text taken from the result is escaped, and picture
 * file names are percent-encoded in links. The reader decides whether the teacher's parts appear:
 * the link back to the class page and the submission folder.
 */
#include "SubmissionPage.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "HtmlText.h"
#include "ReportText.h"

using HtmlText::escape;
using HtmlText::percentEncode;

namespace {

// Only the label is escaped here; `html` goes in as it is, so every caller escapes its own text
// first, as the Status row does around its span.
std::string line(const std::string& label, const std::string& html) {
  return "<tr><th>" + escape(label) + "</th><td>" + html + "</td></tr>\n";
}

// Indexes 0 to 2 of share, max and mean are read in the order of kNames; the largest difference is
// shown whole and the mean with two decimals.
std::string channelTable(const CaseResult& c) {
  static const char* kNames[] = {"red", "green", "blue"};
  std::string html =
      "<table class=\"channels\">\n<tr><th>Channel</th><th>Pixels differing</th>"
      "<th>Largest difference (of 255)</th><th>Mean difference</th></tr>\n";
  for (size_t i = 0; i < 3; ++i) {
    html += std::string("<tr><td>") + kNames[i] + "</td><td class=\"number\">" +
            ReportText::percent(c.share[i]) + "</td><td class=\"number\">" +
            ReportText::decimal(c.max[i], 0) + "</td><td class=\"number\">" +
            ReportText::decimal(c.mean[i], 2) + "</td></tr>\n";
  }
  return html + "</table>\n";
}

// The image links to itself so a click opens it at full size, and its size comes from the run's
// settings so the page lays out before it loads. `label` is written unescaped into alt and
// caption; the callers pass fixed literals.
std::string picture(const GradedSubmission& s, const std::string& outDir, const std::string& name,
                    const char* label) {
  const GradeSettings& settings = s.result.settings;
  std::string html = "<figure>";
  if (ResultSet::hasPicture(outDir, s.folder, name)) {
    html += "<a href=\"" + percentEncode(name) + "\"><img src=\"" + percentEncode(name) + "\"";
    html += " width=\"" + std::to_string(settings.width) + "\" height=\"" +
            std::to_string(settings.height) + "\"";
    html += std::string(" alt=\"") + label + "\" loading=\"lazy\"></a>";
  } else {
    // A missing picture still gets its caption, so the row keeps its labels.
    html += "<p class=\"note\">no picture</p>";
  }
  return html + "<figcaption>" + label + "</figcaption></figure>";
}

// What the probes found, the likeliest first, each with its sentence and
// the probes behind it; under the first, the pictures of its probe.
std::string findings(const GradedSubmission& s, const std::string& outDir) {
  const std::vector<Finding>& list = s.result.findings;
  // A diagnosis stopped early is reported even when it found nothing, so the section appears with
  // findings or with the partial flag.
  if (list.empty() && !s.result.findingsPartial) return "";
  std::string html = "<section class=\"findings\">\n<h2>What to look at</h2>\n";
  if (s.result.findingsPartial)
    html +=
        "<p class=\"partial\">The findings are partial: the diagnosis was stopped before it "
        "finished, having run out of its own time or memory. The status stands.</p>\n";
  // With the partial flag alone, the section holds only its note.
  if (list.empty()) return html + "</section>\n";
  html += "<ol>\n";
  for (const Finding& f : list) {
    html += "<li><p><strong class=\"ingredient\">" + escape(f.ingredient) + "</strong>" +
            (f.mistake.empty() ? ""
                               : " <span class=\"mistake\">(" + escape(f.mistake) + ")</span>") +
            ": " + escape(f.sentence) + "</p>\n<ul class=\"note\">\n";
    for (const ProbeEvidence& e : f.evidence)
      html += "<li>" + escape(e.caseName) + ", " + escape(e.probe) + " (" + escape(e.how) +
              "): " + escape(ReportText::percent(e.beforeShape)) + " of the shape and " +
              escape(ReportText::percent(e.beforeFloor)) + " of the floor differ before, " +
              escape(ReportText::percent(e.afterShape)) + " and " +
              escape(ReportText::percent(e.afterFloor)) + " under the probe</li>\n";
    html += "</ul>\n";
    // Only the first finding, compared by address, gets pictures, and only from its first evidence
    // when that names a student picture.
    if (&f == &list.front() && !f.evidence.empty() && !f.evidence[0].student.empty()) {
      const ProbeEvidence& proof = f.evidence[0];
      html += "<div class=\"probe\">";
      html += picture(s, outDir, proof.student, "Student under the probe");
      html += picture(s, outDir, proof.reference, "Reference under the probe");
      html += picture(s, outDir, proof.difference, "Difference under the probe");
      html += "</div>\n";
    }
    html += "</li>\n";
  }
  html += "</ol>\n";
  double lost = 0;
  std::string why;
  // The partial-credit line uses the score and points ReportText gives for the result, with the
  // reason `deducted` fills in.
  if (ReportText::deducted(s.result, lost, why))
    html += "<p class=\"deducted\">Partial credit: " +
            escape(ReportText::decimal(ReportText::score(s.result), 2)) + " of " +
            escape(ReportText::decimal(ReportText::points(s.result), 2)) +
            " points (deducted " + escape(why) + ").</p>\n";
  return html + "</section>\n";
}

}  // namespace

std::string submissionPage(const GradedSubmission& s, const std::string& outDir,
                           PageReader reader) {
  const GradeResult& r = s.result;
  const std::string& name = r.name;
  const std::string& status = r.status;
  const bool teacher = reader == PageReader::Teacher;
  // Any status other than passed or failed gets the "other" class, so the CSS class is always one
  // of three.
  std::string kind = status == "passed" || status == "failed" ? status : "other";
  std::string body = teacher ? "<p><a href=\"../index.html\">All submissions</a></p>\n" : "";
  body += "<h1>" + escape(name) + "</h1>\n<table class=\"settings\">\n";
  body += line("Status", "<span class=\"status " + kind + "\">" +
                             escape(ReportText::status(status)) + "</span>");
  if (!r.message.empty()) body += line("Message", escape(r.message));
  if (r.late) body += line("Handed in", "late, as the course site marked it (not deducted)");
  body +=
      line("Cases passed", std::to_string(r.casesPassed()) + " of " + std::to_string(r.casesTotal));
  body += line("Worst share", escape(ReportText::percent(ReportText::worstShare(r))));
  double shape = ReportText::worstShareShape(r);
  // The shape and floor row is left out when the shape share is NaN.
  if (!std::isnan(shape))
    body += line("Worst share on the shape / floor",
                 escape(ReportText::percent(shape) + " / " +
                        ReportText::percent(ReportText::worstShareFloor(r))));
  body += line("Mean share", escape(ReportText::percent(ReportText::meanShare(r))));
  body += line("Time", ReportText::decimal(r.seconds, 2) + " s");
  // The folder on the grading machine is for the teacher's page only.
  if (teacher) body += line("Submission folder", escape(r.path));
  for (const auto& [label, text] : ReportText::settings(r.settings))
    body += line(label, escape(text));
  body += line("Graded", escape(r.date));
  body += "</table>\n";

  const std::string& log = r.compileLog;
  if (!log.empty()) body += "<h2>Compile log</h2>\n<pre class=\"log\">" + escape(log) + "</pre>\n";
  body += findings(s, outDir);

  // The worst case first, where the eye lands; the others in their order.
  std::vector<const CaseResult*> cases;
  for (const CaseResult& c : r.cases) cases.push_back(&c);
  const int worst = r.worstCase();
  // Rotation moves the worst case to the front and keeps the rest in order: worst 2 of [a, b, c,
  // d] gives [c, a, b, d]. A worst of 0 is already first; a negative or out-of-range index leaves
  // the order as it is.
  if (worst >= 1 && size_t(worst) < cases.size())
    std::rotate(cases.begin(), cases.begin() + worst, cases.begin() + worst + 1);
  // The legends are written once, above all cases, and only when there are cases.
  if (!cases.empty())
    body += "<p class=\"note\">" + escape(ReportText::differenceLegend()) + " " +
            escape(ReportText::signedLegend(r.settings.tolerance)) + "</p>\n";
  for (const CaseResult* casePointer : cases) {
    const CaseResult& c = *casePointer;
    body += "<h2 class=\"" + std::string(c.passed ? "passed" : "failed") + "\">" + escape(c.name) +
            ": " + (c.passed ? "passed" : "failed") + "</h2>\n";
    const GradeSettings& limits = r.settings;
    // With regions, the shape and the floor are each shown against their own limit; otherwise the
    // whole case's share is shown against maxShare.
    if (ReportText::hasRegions(c))
      body += "<p>" + escape(ReportText::percent(c.shareShape, limits.maxShare)) +
              " of the shape's " + std::to_string(c.coveredShape) + " pixels differ and " +
              escape(ReportText::percent(c.shareFloor, limits.maxShareFloor)) + " of the floor's " +
              std::to_string(c.coveredFloor);
    else
      body += "<p>" + escape(ReportText::percent(c.shareCase, limits.maxShare)) +
              " of the pixels differ";
    // Both sentence forms end here with the count of pixels compared.
    body += ", of " + std::to_string(c.covered) + " compared.</p>\n" + channelTable(c) + "<div>";
    body += picture(s, outDir, c.student, "Student");
    body += picture(s, outDir, c.reference, "Reference");
    body += picture(s, outDir, c.difference, "Difference");
    // Results from before it was drawn have no second picture.
    if (!c.signedDifference.empty())
      body += picture(s, outDir, c.signedDifference, "How much, which way");
    body += "</div>\n";
  }
  return HtmlText::document(name + ": grading report", body);
}
