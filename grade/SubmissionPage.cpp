/*
 * Builds the HTML page for one graded submission from its parsed result JSON. The page has a table
 * of status, summary figures and settings, then the compile log, then for each case a share
 * sentence, a channel table and three pictures. Strings from the result are escaped before they go
 * into markup. Pictures are linked by file name relative to the page, which sits one folder below
 * the report index, and only when ResultSet::hasPicture finds the file in the submission's folder
 * under outDir.
 */
#include "SubmissionPage.h"

#include "HtmlText.h"
#include "ReportText.h"

using HtmlText::escape;
using HtmlText::percentEncode;

namespace {

// The label is escaped but the cell is inserted as given, so callers pass ready HTML and escape
// text themselves.
std::string line(const std::string& label, const std::string& html) {
  return "<tr><th>" + escape(label) + "</th><td>" + html + "</td></tr>\n";
}

std::string channelTable(const JsonValue& c) {
  // Row i reads element i of the share, max and mean arrays, in red, green, blue order.
  static const char* kNames[] = {"red", "green", "blue"};
  std::string html =
      "<table class=\"channels\">\n<tr><th>Channel</th><th>Pixels differing</th>"
      "<th>Largest difference (of 255)</th><th>Mean difference</th></tr>\n";
  for (size_t i = 0; i < 3; ++i) {
    auto figure = [&](const char* key, int decimals) {
      const JsonValue& v = c[key][i];
      // A value that is not a number, such as null, shows as n/a.
      return v.isNumber() ? ReportText::decimal(v.asNumber(), decimals) : std::string("n/a");
    };
    html += std::string("<tr><td>") + kNames[i] + "</td><td class=\"number\">" +
            ReportText::percent(c["share"][i]) + "</td><td class=\"number\">" + figure("max", 0) +
            "</td><td class=\"number\">" + figure("mean", 2) + "</td></tr>\n";
  }
  return html + "</table>\n";
}

std::string picture(const GradedSubmission& s, const std::string& outDir, const JsonValue& c,
                    const char* key, const char* label, const JsonValue& settings) {
  const std::string& name = c[key].asString();
  std::string html = "<figure>";
  // Without the file, the figure keeps its caption but says no picture.
  if (ResultSet::hasPicture(outDir, s.folder, name)) {
    // The file name is percent-encoded for both the link and the image, and it resolves against
    // the page's own folder.
    html += "<a href=\"" + percentEncode(name) + "\"><img src=\"" + percentEncode(name) + "\"";
    // Width and height are set only when both settings are numbers, and are written with no
    // decimals.
    if (settings["width"].isNumber() && settings["height"].isNumber())
      html += " width=\"" + ReportText::decimal(settings["width"].asNumber(), 0) + "\" height=\"" +
              ReportText::decimal(settings["height"].asNumber(), 0) + "\"";
    html += std::string(" alt=\"") + label + "\" loading=\"lazy\"></a>";
  } else {
    html += "<p class=\"note\">no picture</p>";
  }
  return html + "<figcaption>" + label + "</figcaption></figure>";
}

}  // namespace

std::string submissionPage(const GradedSubmission& s, const std::string& outDir) {
  const JsonValue& r = s.result;
  const JsonValue& settings = r["settings"];
  const std::string& name = r["name"].asString();
  std::string status = r["status"].asString();
  // Any status other than passed or failed gets the class other, so the CSS class is always one of
  // three.
  std::string kind = status == "passed" || status == "failed" ? status : "other";
  std::string body = "<p><a href=\"../index.html\">All submissions</a></p>\n<h1>" + escape(name) +
                     "</h1>\n<table class=\"settings\">\n";
  body += line("Status", "<span class=\"status " + kind + "\">" +
                             escape(ReportText::status(status)) + "</span>");
  if (!r["message"].asString().empty()) body += line("Message", escape(r["message"].asString()));
  body += line("Cases passed", ReportText::decimal(r["cases_passed"].asNumber(), 0) + " of " +
                                   ReportText::decimal(r["cases_total"].asNumber(), 0));
  body += line("Worst share", escape(ReportText::percent(r["worst_share"])));
  // The shape and floor split is shown only for results that carry it as a number.
  if (r["worst_share_shape"].isNumber())
    body += line("Worst share on the shape / floor",
                 escape(ReportText::percent(r["worst_share_shape"]) + " / " +
                        ReportText::percent(r["worst_share_floor"])));
  body += line("Mean share", escape(ReportText::percent(r["mean_share"])));
  body += line("Time", ReportText::decimal(r["seconds"].asNumber(), 2) + " s");
  body += line("Submission folder", escape(r["path"].asString()));
  for (const auto& [label, text] : ReportText::settings(settings))
    body += line(label, escape(text));
  body += line("Graded", escape(settings["date"].asString()));
  body += "</table>\n";

  const std::string& log = r["compile_log"].asString();
  if (!log.empty()) body += "<h2>Compile log</h2>\n<pre class=\"log\">" + escape(log) + "</pre>\n";

  for (const JsonValue& c : r["cases"].items()) {
    bool passed = c["passed"].asBool();
    body += "<h2 class=\"" + std::string(passed ? "passed" : "failed") + "\">" +
            escape(c["name"].asString()) + ": " + (passed ? "passed" : "failed") + "</h2>\n";
    // A case with the split reads like: X of the shape's 1200 pixels differ and Y of the floor's
    // 800, of 2000 compared.
    if (c["share_shape"].isNumber())
      body += "<p>" + escape(ReportText::percent(c["share_shape"])) + " of the shape's " +
              ReportText::decimal(c["covered_shape"].asNumber(), 0) + " pixels differ and " +
              escape(ReportText::percent(c["share_floor"])) + " of the floor's " +
              ReportText::decimal(c["covered_floor"].asNumber(), 0);
    else
      body += "<p>" + escape(ReportText::percent(c["share_case"])) + " of the pixels differ";
    // The count of compared pixels is appended to either sentence when present.
    if (c["covered"].isNumber())
      body += ", of " + ReportText::decimal(c["covered"].asNumber(), 0) + " compared";
    body += ".</p>\n" + channelTable(c) + "<div>";
    body += picture(s, outDir, c, "student", "Student", settings);
    body += picture(s, outDir, c, "reference", "Reference", settings);
    body += picture(s, outDir, c, "difference", "Difference", settings);
    body += "</div>\n";
  }
  return HtmlText::document(name + ": grading report", body);
}
