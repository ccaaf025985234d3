/*
 * Turns a result's figures into the words the reports show and the numbers a spreadsheet is given,
 * and works out a result's points and score. Formatting rests on decimal(), which fixes the number
 * of decimals and trims trailing zeros. Both percent() overloads build on it, and caseFigures(),
 * cases() and settings() compose whole sentences and labelled lines from those pieces. Scoring
 * goes from points() for the planned total, through deducted() for partial credit on narrow
 * findings, to score(), which picks either the deduction or the sum of the passed cases.
 */
#include "ReportText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace ReportText {

std::string decimal(double value, int decimals) {
  char buffer[64];
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  // A value too long for the buffer in fixed form gives "?" rather than a cut-off number.
  if (result.ec != std::errc()) return "?";
  std::string text(buffer, result.ptr);
  // Zeros are trimmed only after a decimal point, so 1200 keeps its zeros while "1.2300" becomes
  // "1.23" and "2.00" becomes "2". A small negative value rounding to zero, such as -0.001 with
  // two decimals, first gives "-0.00", then "-0", and is returned as "0".
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  return text == "-0" ? "0" : text;
}

std::string number(double value) {
  if (!std::isfinite(value)) return "";
  char buffer[32];
  // Without a format, to_chars writes the shortest text that reads back as the same double.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string percent(double share) {
  if (std::isnan(share)) return "n/a";
  double value = share * 100;
  // A positive share below 0.00005 would print as "0 %" with two decimals. For example, 0.00002
  // becomes 0.002 and is shown as "< 0.01 %".
  if (value > 0 && value < 0.005) return "< 0.01 %";
  return decimal(value, 2) + " %";
}

std::string percent(double share, double limit) {
  std::string text = percent(share);
  // Only a share strictly above its limit and below 100 % gets extra decimals. For example, a
  // share of 0.00504 against a limit of 0.005 first gives "0.5 %" for both, and at three decimals
  // the share reads "0.504 %". If six decimals still match the limit, the text stays as it is.
  if (std::isnan(share) || !(share > limit) || share >= 1) return text;
  const std::string bound = percent(limit);
  for (int decimals = 3; decimals <= 6 && text == bound; ++decimals)
    text = decimal(share * 100, decimals) + " %";
  return text;
}

std::string differenceLegend() {
  return "Difference pictures light a colour channel wherever the student's value and the "
         "reference's differ at all, by 1/255 or more, within the tolerance or not: red, green "
         "or blue where that channel alone differs, yellow for red and green, magenta for red "
         "and blue, cyan for green and blue, white for all three, black where the pixels agree. "
         "A lit pixel says that a channel differs, not by how much: the figures say that.";
}

std::string signedLegend(double tolerance) {
  return "\"How much, which way\" shows each pixel by the channel that differs most: orange "
         "where the student's is brighter, blue where it is darker, from dim for 1/255 beyond "
         "the tolerance to full colour at 32/255 beyond it and more; grey where it differs by at "
         "most the tolerance (" +
         decimal(tolerance, 2) + "/255), which passes; black where the pixels agree.";
}

std::string share(double value) {
  if (!std::isfinite(value)) return "";
  // Rounds up to six decimals, so a share above a limit never prints as that limit. The 1e-6 slack
  // keeps a value already on six decimals from rising a step because of floating-point error. For
  // example, 0.0050001 becomes 5000.099999, then 5001, then 0.005001. Negative values clamp to 0.
  return number(std::max(0.0, std::ceil(value * 1e6 - 1e-6)) / 1e6);
}

double points(const GradeResult& result) {
  double total = 0;
  const std::vector<double>& planned = result.settings.casePoints;
  for (double p : planned) {
    // A negative planned value (a case given no points) makes the total unknown, as does an empty
    // plan.
    if (p < 0) return std::numeric_limits<double>::quiet_NaN();
    total += p;
  }
  // Cases sharing a total evenly sum to it only up to rounding (11 × 100/11).
  return planned.empty() ? std::numeric_limits<double>::quiet_NaN() : std::round(total * 1e6) / 1e6;
}

bool deducted(const GradeResult& result, double& points, std::string& why) {
  points = 0;
  why.clear();
  const std::map<std::string, double>& table = result.settings.deductions;
  // A deduction applies only to a failed result that has findings and a deduct table. A single
  // finding that is not narrow, or has no price, voids the whole deduction.
  if (table.empty() || result.status != "failed" || result.findings.empty()) return false;
  for (const Finding& f : result.findings) {
    const std::string how = f.evidence.empty() ? "" : f.evidence[0].how;
    // A finding is narrow when it names a known mistake, or when its ingredient is not the
    // geometry, the texture or a Light and its first evidence's "how" is one of the five listed
    // kinds.
    const bool narrow = !f.mistake.empty() ||
                        (f.ingredient != "geometry" && f.ingredient != "texture" &&
                         f.ingredient.find(" Light") == std::string::npos &&
                         (how == "cleared" || how == "ignored" || how == "swapped" ||
                          how == "turned" || how == "covers"));
    auto price = table.find(f.ingredient);
    if (!narrow || price == table.end()) return false;
    points += price->second;
    // Prices of 2 for A and 1.5 for B give the text "2 for A, 1.5 for B" and 3.5 points.
    why += (why.empty() ? "" : ", ") + decimal(price->second, 2) + " for " + f.ingredient;
  }
  return true;
}

double score(const GradeResult& result) {
  double total = points(result), score = 0;
  if (std::isnan(total)) return total;
  double lost = 0;
  std::string why;
  // A deduction larger than the total scores 0: a total of 10 less 12 gives 0.
  if (deducted(result, lost, why)) return std::max(0.0, total - lost);
  // Only passed cases with positive points add to the score. Cases without points (-1) add
  // nothing.
  for (const CaseResult& c : result.cases) score += c.passed && c.points > 0 ? c.points : 0;
  // Every case passed is every point, not a sum rounded short of it.
  return result.casesTotal > 0 && result.casesPassed() == result.casesTotal
             ? total
             : std::min(score, total);
}

std::string worstFigures(const GradeResult& result) {
  int worst = result.worstCase();
  if (worst < 0) return "";
  const CaseResult& c = result.cases[size_t(worst)];
  const GradeSettings& s = result.settings;
  // A case without regions measured shows a single figure against maxShare.
  if (!hasRegions(c)) return percent(c.shareCase, s.maxShare);
  return "shape " + percent(c.shareShape, s.maxShare) + ", floor " +
         percent(c.shareFloor, s.maxShareFloor);
}

std::string status(const std::string& status) {
  std::string text = status;
  // Every hyphen becomes a space, not only the first.
  for (char& c : text)
    if (c == '-') c = ' ';
  return text.empty() ? "unknown" : text;
}

double worstShare(const GradeResult& result) {
  int worst = result.worstCase();
  return worst < 0 ? std::numeric_limits<double>::quiet_NaN()
                   : result.cases[size_t(worst)].shareCase;
}

double meanShare(const GradeResult& result) {
  return result.cases.empty() ? std::numeric_limits<double>::quiet_NaN() : result.meanShare();
}

bool hasRegions(const CaseResult& c) { return c.coveredShape + c.coveredFloor > 0; }

namespace {

double worstOf(const GradeResult& result, double CaseResult::*share) {
  double worst = std::numeric_limits<double>::quiet_NaN();
  for (const CaseResult& c : result.cases)
    if (hasRegions(c) && !(c.*share <= worst)) worst = c.*share;
  return worst;
}

}  // namespace

double worstShareShape(const GradeResult& result) {
  return worstOf(result, &CaseResult::shareShape);
}

double worstShareFloor(const GradeResult& result) {
  return worstOf(result, &CaseResult::shareFloor);
}

std::string channels(const double (&shares)[3]) {
  return "red " + percent(shares[0]) + ", green " + percent(shares[1]) + ", blue " +
         percent(shares[2]);
}

namespace {

// Used both for the largest differences, with no decimals, and for the mean differences, with two
// decimals.
template <class T>
std::string triple(const T (&values)[3], int decimals) {
  return "red " + decimal(values[0], decimals) + ", green " + decimal(values[1], decimals) +
         ", blue " + decimal(values[2], decimals);
}

}  // namespace

std::string caseFigures(const CaseResult& c, const GradeSettings& settings) {
  std::string text = std::string(c.passed ? "Passed" : "Failed") + ": ";
  if (hasRegions(c))
    text += percent(c.shareShape, settings.maxShare) + " of the shape's pixels differ (at most " +
            percent(settings.maxShare) + " may) and " +
            percent(c.shareFloor, settings.maxShareFloor) + " of the floor's (at most " +
            percent(settings.maxShareFloor) + " may).";
  else
    text += percent(c.shareCase, settings.maxShare) + " of the pixels differ (at most " +
            percent(settings.maxShare) + " may).";
  return text + " Per channel: " + channels(c.share) +
         ". Largest difference (of 255): " + triple(c.max, 0) +
         ". Mean difference: " + triple(c.mean, 2) +
         ". Pixels compared: " + decimal(double(c.covered), 0) + ".";
}

std::string cases(const GradeSettings& settings) {
  size_t shapes = settings.shapes.size();
  std::string names;
  for (const std::string& shape : settings.shapes) names += (names.empty() ? "" : ", ") + shape;
  size_t views = settings.views.size();
  // Explicit case names set the count. Otherwise it is shapes × views, and setups appear in the
  // text without changing the count.
  size_t count = settings.caseNames.empty() ? shapes * views : settings.caseNames.size();
  std::string text = std::to_string(count) + ": " + std::to_string(shapes) +
                     (shapes == 1 ? " shape × " : " shapes × ") + std::to_string(views) +
                     (views == 1 ? " view" : " views") + " (" + names + ")";
  std::string setups;
  for (const Setup& setup : settings.setups)
    if (!setup.name.empty()) setups += (setups.empty() ? "" : ", ") + setup.name;
  if (!setups.empty()) text += " × setups (" + setups + ")";
  if (!settings.quality.empty()) text += ", " + settings.quality + " quality";
  return text + ", " + std::to_string(settings.width) + " × " + std::to_string(settings.height) +
         " pixels, clock at " + decimal(settings.time, 2) + " s";
}

std::string reference(const GradeSettings& settings) {
  std::string text = settings.reference;
  const std::string& program = settings.program;
  // The program is added only when it differs from the reference, and it stands alone when there
  // is no reference.
  if (!program.empty() && program != text) text += text.empty() ? program : ", program " + program;
  return text.empty() ? "n/a" : text;
}

std::vector<std::pair<std::string, std::string>> settings(const GradeSettings& settings) {
  std::string version = settings.version;
  std::string renderer = settings.renderer;
  std::vector<std::pair<std::string, std::string>> lines = {
      {"Reference", reference(settings)},
      {"Tolerance", decimal(settings.tolerance, 2) + " (of 255)"},
      {"A case passes with", "at most " + percent(settings.maxShare) +
                                 " of the shape's pixels and " + percent(settings.maxShareFloor) +
                                 " of the floor's differing"},
      {"Cases", cases(settings)},
      {"Version", "vexel-grade " + (version.empty() ? "n/a" : version)},
      {"Renderer", renderer.empty() ? "n/a" : renderer}};
  // Each reference warning gets its own line after the fixed lines.
  for (const std::string& warning : settings.referenceWarnings)
    lines.push_back({"Warning", warning});
  return lines;
}

}  // namespace ReportText
