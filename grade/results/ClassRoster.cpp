/*
 * Splits a class among parts by a hash of each submission's name, and records the result folders
 * each part saw, so that the merge can name folders that still have no result. Each part writes
 * its own hidden file, named by its index and count, into the report folder. missing() reads every
 * file with that prefix and checks each folder it lists for a result.json.
 */
#include "ClassRoster.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>

#include "AtomicFile.h"
#include "PathBytes.h"

namespace fs = std::filesystem;

namespace {
const char* const kPrefix = ".vexel-grade-class-";
}  // namespace

int ClassRoster::partOf(const std::string& name, int count) {
  // FNV-1a over the name's bytes: the same on every machine and build.
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  // Parts are numbered from 1. A count of zero or less puts every name in part 1. For example, a
  // hash of 10 with a count of 3 gives 10 % 3 + 1 = 2.
  return count > 0 ? int(hash % uint64_t(count)) + 1 : 1;
}

bool ClassRoster::write(const std::string& outDir, int index, int count,
                        const std::vector<std::string>& resultFolders, std::string& error) {
  std::string text;
  // Each folder is written encoded on its own line, so a name holding a newline or bytes that are
  // not UTF-8 reads back unchanged through decode().
  for (const std::string& folder : resultFolders) text += PathBytes::encode(folder) + "\n";
  const std::string file =
      outDir + "/" + kPrefix + std::to_string(index) + "-of-" + std::to_string(count) + ".txt";
  return writeFileAtomically(file, text, error);
}

std::vector<std::string> ClassRoster::missing(const std::string& outDir) {
  std::set<std::string> lacking;
  std::error_code ec;
  // A folder that cannot be listed ends the loop, giving an empty answer rather than an error.
  for (fs::directory_iterator it(outDir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind(kPrefix, 0) != 0) continue;
    std::ifstream in(it->path());
    std::string line, folder;
    while (std::getline(in, line)) {
      std::error_code status;
      // Lines that fail to decode or decode to nothing are skipped. The set reports a folder that
      // several parts listed only once, in sorted order.
      if (PathBytes::decode(line, folder) && !folder.empty() &&
          !fs::exists(fs::path(outDir) / folder / "result.json", status))
        lacking.insert(folder);
    }
  }
  return {lacking.begin(), lacking.end()};
}
