#include "NotGradedList.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "AtomicFile.h"
#include "HtmlText.h"

using nlohmann::json;

const char* const NotGradedList::kFileName = "not-graded.json";

NotGradedList NotGradedList::read(const std::string& outDir) {
  NotGradedList list;
  std::ifstream in(outDir + "/" + kFileName, std::ios::binary);
  if (!in) return list;
  json document = json::parse(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(),
                              nullptr, false);
  if (!document.is_object() || !document["not_graded"].is_array()) return list;
  for (const json& item : document["not_graded"]) {
    if (!item.is_object() || !item.value("path", json()).is_string()) continue;
    list.entries.push_back({item["path"].get<std::string>(), item.value("reason", std::string())});
  }
  return list;
}

bool NotGradedList::write(const std::string& outDir, std::string& error) const {
  std::string file = outDir + "/" + kFileName;
  if (entries.empty()) {
    if (std::remove(file.c_str()) == 0 || errno == ENOENT) return true;
    error = "cannot remove \"" + file + "\": " + strerror(errno);
    return false;
  }
  json items = json::array();
  for (const Entry& entry : entries)
    items.push_back({{"path", entry.path}, {"reason", entry.reason}});
  json document = {{"format", 1}, {"not_graded", items}};
  // Names are bytes from the disk: what is not UTF-8 becomes U+FFFD
  // rather than making the file unreadable.
  return writeFileAtomically(
      file, document.dump(2, ' ', false, json::error_handler_t::replace) + "\n", error);
}

std::string NotGradedList::html() const {
  if (entries.empty()) return "";
  std::string html = "<h2>Not graded</h2>\n<ul class=\"note\">\n";
  for (const Entry& entry : entries)
    html +=
        "<li>" + HtmlText::escape(entry.path) + ": " + HtmlText::escape(entry.reason) + "</li>\n";
  return html + "</ul>\n";
}
