/*
 * Keeps the report folder's list of things a run skipped as one JSON file, always read and written
 * whole. Parts running at once each write their own list under a prefixed part file. mergeParts()
 * joins those lists, drops repeats, keeps the earlier entries of sources no part revisited, and
 * writes the class's list. An empty list means no file at all, and html() turns the list into a
 * section of the class page.
 */
#include "NotGradedList.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "AtomicFile.h"
#include "HtmlText.h"
#include "PathBytes.h"

namespace fs = std::filesystem;
using nlohmann::json;

const char* const NotGradedList::kFileName = "not-graded.json";

namespace {
const char* const kPartPrefix = ".vexel-grade-not-graded-";
}  // namespace

std::string NotGradedList::partFile(int index, int count) {
  return kPartPrefix + std::to_string(index) + "-of-" + std::to_string(count) + ".json";
}

NotGradedList NotGradedList::read(const std::string& outDir, const std::string& name) {
  NotGradedList list;
  std::ifstream in(outDir + "/" + name, std::ios::binary);
  // A missing file is an empty list, not an error.
  if (!in) return list;
  // Parsing without exceptions turns malformed text into a discarded value, which fails the object
  // check, so a damaged file also reads as empty.
  json document = json::parse(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(),
                              nullptr, false);
  if (!document.is_object() || !document["not_graded"].is_array()) return list;
  for (const json& item : document["not_graded"]) {
    // Items without a string path are skipped. A missing reason or source reads as empty, and an
    // empty source marks an entry of the first format.
    if (!item.is_object() || !item.value("path", json()).is_string()) continue;
    Entry entry{item["path"].get<std::string>(), item.value("reason", std::string()), ""};
    PathBytes::decode(item.value("source", std::string()), entry.source);
    list.entries.push_back(entry);
  }
  return list;
}

bool NotGradedList::write(const std::string& outDir, std::string& error,
                          const std::string& name) const {
  std::string file = outDir + "/" + name;
  if (entries.empty()) {
    // An already absent file counts as removed, so writing an empty list twice succeeds both
    // times.
    if (std::remove(file.c_str()) == 0 || errno == ENOENT) return true;
    error = "cannot remove \"" + file + "\": " + strerror(errno);
    return false;
  }
  json items = json::array();
  for (const Entry& entry : entries)
    items.push_back({{"path", entry.path},
                     {"reason", entry.reason},
                     {"source", PathBytes::encode(entry.source)}});
  json document = {{"format", 1}, {"not_graded", items}};
  // Names are bytes from the disk: what is not UTF-8 becomes U+FFFD
  // rather than making the file unreadable.
  return writeFileAtomically(
      file, document.dump(2, ' ', false, json::error_handler_t::replace) + "\n", error);
}

bool NotGradedList::mergeParts(const std::string& outDir, std::string& error) {
  std::vector<std::string> parts;
  std::error_code ec;
  for (fs::directory_iterator it(outDir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.rfind(kPartPrefix, 0) == 0) parts.push_back(name);
  }
  if (parts.empty()) return true;
  // Sorting makes the merged order independent of the order the directory lists its files in.
  std::sort(parts.begin(), parts.end());
  NotGradedList merged;
  std::set<std::pair<std::string, std::string>> seen;
  std::set<std::string> sources;
  for (const std::string& part : parts) {
    for (const Entry& entry : read(outDir, part).entries) {
      sources.insert(entry.source);
      // An entry with the same path and reason from several parts is kept once, with the source of
      // the first part that names it.
      if (seen.insert({entry.path, entry.reason}).second) merged.entries.push_back(entry);
    }
  }
  // Earlier entries survive only when none of the parts found entries in their source, and they go
  // before the parts' entries.
  merged.keep(read(outDir), sources);
  return merged.write(outDir, error);
}

void NotGradedList::keep(const NotGradedList& earlier, const std::set<std::string>& replaced) {
  std::vector<Entry> kept;
  for (const Entry& entry : earlier.entries)
    if (!entry.source.empty() && !replaced.count(entry.source)) kept.push_back(entry);
  entries.insert(entries.begin(), kept.begin(), kept.end());
}

std::string NotGradedList::html() const {
  if (entries.empty()) return "";
  std::string html = "<h2>Not graded</h2>\n<ul class=\"note\">\n";
  for (const Entry& entry : entries)
    html +=
        "<li>" + HtmlText::escape(entry.path) + ": " + HtmlText::escape(entry.reason) + "</li>\n";
  return html + "</ul>\n";
}
