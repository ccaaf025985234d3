/*
 * Formats figures read from a result's JSON as short English text for reports: decimals,
 * percentages, statuses, per-channel triples, case summaries and settings tables. Each reader goes
 * through JsonValue lookups and prints "n/a" for a field that is missing or of the wrong type, so
 * a report works with an older or partial result.
 */
#include "ReportText.h"

#include <charconv>

namespace ReportText {

// Prints fixed-point text with `decimals` places, then trims trailing zeros and a bare point:
// 12.50 gives "12.5" and 3.00 gives "3". Integers like "100" skip the trimming because they have
// no point. "?" is returned when the text does not fit the buffer.
std::string decimal(double value, int decimals) {
  char buffer[64];
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return "?";
  std::string text(buffer, result.ptr);
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  // A small negative value such as -0.001 at two places prints "-0.00", which trims to "-0" and is
  // shown as "0".
  return text == "-0" ? "0" : text;
}

std::string percent(const JsonValue& share) {
  return share.isNumber() ? percent(share.asNumber()) : "n/a";
}

std::string percent(double share) {
  double value = share * 100;
  // A share of 0.00004 is 0.004 %, which would round to "0 %". It is shown as "< 0.01 %" so that a
  // difference above zero never reads as none.
  if (value > 0 && value < 0.005) return "< 0.01 %";
  return decimal(value, 2) + " %";
}

std::string status(const std::string& status) {
  std::string text = status;
  // "compile-error" reads as "compile error".
  for (char& c : text)
    if (c == '-') c = ' ';
  return text.empty() ? "unknown" : text;
}

std::string channels(const JsonValue& triple) {
  // size_t{0} picks the index overload; a plain 0 could also convert to the string key, so the
  // call would be ambiguous.
  return "red " + percent(triple[size_t{0}]) + ", green " + percent(triple[1]) + ", blue " +
         percent(triple[2]);
}

namespace {

std::string triple(const JsonValue& values, int decimals) {
  auto one = [&](size_t i) {
    return values[i].isNumber() ? decimal(values[i].asNumber(), decimals) : std::string("n/a");
  };
  return "red " + one(0) + ", green " + one(1) + ", blue " + one(2);
}

}  // namespace

std::string caseFigures(const JsonValue& c, const JsonValue& settings) {
  std::string text = std::string(c["passed"].asBool() ? "Passed" : "Failed") + ": ";
  // When a case has a shape share, its shape and floor figures are reported separately, each
  // against its own limit. Otherwise one figure covers the whole picture.
  if (c["share_shape"].isNumber())
    text += percent(c["share_shape"]) + " of the shape's pixels differ (at most " +
            percent(settings["max_share"]) + " may) and " + percent(c["share_floor"]) +
            " of the floor's (at most " + percent(limitFloor(settings)) + " may).";
  else
    text += percent(c["share_case"]) + " of the pixels differ (at most " +
            percent(settings["max_share"]) + " may).";
  text += " Per channel: " + channels(c["share"]) +
          ". Largest difference (of 255): " + triple(c["max"], 0) +
          ". Mean difference: " + triple(c["mean"], 2) + ".";
  if (c["covered"].isNumber())
    text += " Pixels compared: " + decimal(c["covered"].asNumber(), 0) + ".";
  return text;
}

std::string cases(const JsonValue& settings) {
  const JsonValue& shapes = settings["shapes"];
  double views = settings["views"].asNumber();
  std::string names;
  for (const JsonValue& shape : shapes.items())
    names += (names.empty() ? "" : ", ") + shape.asString();
  // The stored case names are counted when present, since setups may leave out some shape and view
  // pairs. Otherwise the count is shapes × views.
  double count = settings["case_names"].size() > 0 ? double(settings["case_names"].size())
                                                   : shapes.size() * views;
  std::string text = decimal(count, 0) + ": " + decimal(shapes.size(), 0) +
                     (shapes.size() == 1 ? " shape × " : " shapes × ") + decimal(views, 0) +
                     (views == 1 ? " view" : " views") + " (" + names + ")";
  std::string setups;
  for (const JsonValue& setup : settings["setups"].items())
    if (!setup.asString().empty()) setups += (setups.empty() ? "" : ", ") + setup.asString();
  if (!setups.empty()) text += " × setups (" + setups + ")";
  if (!settings["quality"].asString().empty())
    text += ", " + settings["quality"].asString() + " quality";
  if (settings["width"].isNumber() && settings["height"].isNumber())
    text += ", " + decimal(settings["width"].asNumber(), 0) + " × " +
            decimal(settings["height"].asNumber(), 0) + " pixels";
  if (settings["time"].isNumber())
    text += ", clock at " + decimal(settings["time"].asNumber(), 2) + " s";
  return text;
}

double limitFloor(const JsonValue& settings) {
  const JsonValue& floor = settings["max_share_floor"];
  // Results without a floor limit use the shape limit for the floor too.
  return floor.isNumber() ? floor.asNumber() : settings["max_share"].asNumber();
}

std::string reference(const JsonValue& settings) {
  std::string text = settings["reference"].asString();
  const std::string& program = settings["program"].asString();
  // The program is added only when it differs from the label. Label "A" with program "b" gives "A,
  // program b"; with no label the result is just "b".
  if (!program.empty() && program != text) text += text.empty() ? program : ", program " + program;
  return text.empty() ? "n/a" : text;
}

std::vector<std::pair<std::string, std::string>> settings(const JsonValue& settings) {
  std::string tolerance = settings["tolerance"].isNumber()
                              ? decimal(settings["tolerance"].asNumber(), 2) + " (of 255)"
                              : "n/a";
  std::string version = settings["version"].asString();
  std::string renderer = settings["renderer"].asString();
  return {{"Reference", reference(settings)},
          {"Tolerance", tolerance},
          {"A case passes with", "at most " + percent(settings["max_share"]) +
                                     " of the shape's pixels and " + percent(limitFloor(settings)) +
                                     " of the floor's differing"},
          {"Cases", cases(settings)},
          {"Version", "vexel-grade " + (version.empty() ? "n/a" : version)},
          {"Renderer", renderer.empty() ? "n/a" : renderer}};
}

}  // namespace ReportText
