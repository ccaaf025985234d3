#pragma once

#include <string>
#include <utility>
#include <vector>

#include "GradeResult.h"

// The figures of a result in words, the same on the pages, in the CSV's
// neighbours and in the course platform's file. Shares are fractions in
// the result and percentages for people; differences are in 1/255.
namespace ReportText {

// 0.0123 as "1.23 %"; a share too small for two decimals but not zero as
// "< 0.01 %", so a single differing pixel never reads as none; "n/a" when
// the value is not a number (NaN stands for a share never measured).
std::string percent(double share);

// A share measured against its limit: as percent(), with as many more
// decimals as it takes (up to six) for a share above the limit never to
// read as the limit itself ("0.504 %" against "0.5 %", not "0.5 %").
std::string percent(double share, double limit);

// A fraction for the grade book: six decimals, so the percentage keeps
// four, and never rounded down onto a limit it exceeds.
std::string share(double value);

// The points of a result's cases, and those of the cases it passed; NaN
// when the result has none recorded (from before points were kept).
double points(const GradeResult& result);
double score(const GradeResult& result);
// Partial credit from the cases file's "deduct": for a failed result whose
// findings are all narrow (a known mistake, or a probe that names one part
// rather than a whole light, the texture or the geometry) and all priced,
// the points deducted and why ("2 for anisotropic normalisation"). False
// otherwise: the result scores its passed cases, as without a "deduct".
bool deducted(const GradeResult& result, double& points, std::string& why);

// The worst case's figures by region, "shape 0 %, floor 62.58 %" (or
// "62.58 %" for a case from before regions were measured); empty when no
// case was drawn.
std::string worstFigures(const GradeResult& result);

// What the colours of a difference picture mean, in one paragraph.
std::string differenceLegend();
// What the colours of the picture of how much and which way pixels differ
// mean, with its scale.
std::string signedLegend(double tolerance);

// A number with at most `decimals` decimals, trailing zeros dropped.
std::string decimal(double value, int decimals);

// The shortest text that reads back as `value` ("0.0035", "2"): what a
// spreadsheet is given. Empty when `value` is not finite.
std::string number(double value);

// "compile-error" as "compile error": the status as a person reads it.
std::string status(const std::string& status);

// The worst and the mean share of a result's cases; NaN when no case was
// drawn.
double worstShare(const GradeResult& result);
double meanShare(const GradeResult& result);
// The worst share on the shape and on the floor over the cases; NaN when
// no case measured them (no case drawn, or a result from before they
// were measured).
double worstShareShape(const GradeResult& result);
double worstShareFloor(const GradeResult& result);

// Whether a case's shares on the shape and on the floor were measured.
bool hasRegions(const CaseResult& testCase);

// One case's figures: differing shares, largest and mean differences per
// channel, and the pixels covered.
std::string caseFigures(const CaseResult& testCase, const GradeSettings& settings);

// The per-channel shares of one case, "red 1.2 %, green 0 %, blue 0.5 %".
std::string channels(const double (&shares)[3]);

// "21: 7 shapes × 3 views (Sphere, …), Medium quality, 550 × 600 pixels".
std::string cases(const GradeSettings& settings);

// The reference as its label, with its program's name when given.
std::string reference(const GradeSettings& settings);

// The run's settings as labelled lines, in the order pages show them; the
// date is left out (pages show it as a span of dates).
std::vector<std::pair<std::string, std::string>> settings(const GradeSettings& settings);

}  // namespace ReportText
