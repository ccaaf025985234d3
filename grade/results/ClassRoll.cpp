#include "ClassRoll.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "AtomicFile.h"
#include "HtmlText.h"

using nlohmann::json;

const char* const ClassRoll::kFileName = "class.json";

namespace {
std::vector<std::string> strings(const json& document, const char* key) {
  std::vector<std::string> found;
  if (!document.contains(key) || !document[key].is_array()) return found;
  for (const json& item : document[key])
    if (item.is_string()) found.push_back(item.get<std::string>());
  return found;
}

std::string list(const std::string& title, const std::vector<std::string>& names) {
  if (names.empty()) return "";
  std::string html = "<p>" + HtmlText::escape(title) + ":</p>\n<ul class=\"note\">\n";
  for (const std::string& name : names) html += "<li>" + HtmlText::escape(name) + "</li>\n";
  return html + "</ul>\n";
}
}  // namespace

ClassRoll ClassRoll::read(const std::string& outDir) {
  ClassRoll roll;
  std::ifstream in(outDir + "/" + kFileName, std::ios::binary);
  if (!in) return roll;
  json document = json::parse(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(),
                              nullptr, false);
  if (!document.is_object()) return roll;
  roll.known = document.contains("folders") && document["folders"].is_array();
  roll.folders = strings(document, "folders");
  std::sort(roll.folders.begin(), roll.folders.end());
  if (document.contains("gradebook") && document["gradebook"].is_object()) {
    roll.filledGradebook = true;
    roll.notInSheet = strings(document["gradebook"], "not_in_sheet");
    roll.noSubmission = strings(document["gradebook"], "no_submission");
  }
  return roll;
}

bool ClassRoll::write(const std::string& outDir, std::string& error) const {
  json document = {{"format", 1}};
  if (known) {
    std::vector<std::string> sorted = folders;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    document["folders"] = sorted;
  }
  if (filledGradebook)
    document["gradebook"] = {{"not_in_sheet", notInSheet}, {"no_submission", noSubmission}};
  return writeFileAtomically(outDir + "/" + kFileName,
                             document.dump(2, ' ', false, json::error_handler_t::replace) + "\n",
                             error);
}

bool ClassRoll::has(const std::string& folder) const {
  return !known || std::binary_search(folders.begin(), folders.end(), folder);
}

std::string ClassRoll::gradebookHtml() const {
  if (!filledGradebook) return "";
  std::string html = "<h2>Gradebook</h2>\n";
  if (notInSheet.empty() && noSubmission.empty())
    return html + "<p class=\"note\">Every student of the sheet was graded and filled in.</p>\n";
  html += list("Graded, but not in the sheet (not filled in)", notInSheet);
  html += list("In the sheet, with no submission (left as they were)", noSubmission);
  return html;
}
