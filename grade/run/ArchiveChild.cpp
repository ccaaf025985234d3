/*
 * Runs Archive::unpack in a Worker child process under the deadline and memory limit, and carries
 * what the child learned back to the parent's Archive. The child serialises the outcome and the
 * archive's fields into JSON and writes it atomically to folder + ".found". The parent polls until
 * the child ends and removes any nested archive copies. It then turns a timeout or the memory
 * limit into kBad, and otherwise parses the file back field by field. Any failure to start, to
 * exit with 0 or to read the document becomes kFailed.
 */
#include "ArchiveChild.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "AtomicFile.h"
#include "PathBytes.h"
#include "Worker.h"

using nlohmann::json;

namespace {
json found(Archive::Outcome outcome, const std::string& message, const std::string& unsafePath,
           const std::vector<Archive::Skipped>& skipped) {
  json list = json::array();
  // Each skipped entry is stored as a three-element array [path, reason, what], the order
  // skippedOf reads back.
  for (const Archive::Skipped& skip : skipped) list.push_back({skip.path, skip.reason, skip.what});
  return {{"outcome", int(outcome)},
          {"message", message},
          {"unsafe_path", unsafePath},
          {"skipped", list}};
}

std::vector<Archive::Skipped> skippedOf(const json& document) {
  std::vector<Archive::Skipped> skipped;
  // at() throws a json exception on a missing key or index; the caller's catch turns that into
  // kFailed.
  for (const json& skip : document.at("skipped"))
    skipped.push_back({skip.at(0).get<std::string>(), skip.at(1).get<std::string>(),
                       skip.at(2).get<std::string>()});
  return skipped;
}
}  // namespace

Archive::Outcome ArchiveChild::operator()(Archive& archive, int archiveFd,
                                          const std::string& folder,
                                          const std::string& member) const {
  const std::string foundFile = folder + ".found";
  Worker child;
  std::string error;
  bool started = child.start(
      [&]() {
        Archive::Outcome outcome = archive.unpack(archiveFd, folder, member);
        // This runs in the child, so its changes to archive reach the parent only through the file
        // written below.
        json document = found(outcome, archive.message, archive.unsafePath, archive.skipped);
        // Names are bytes, which JSON text would turn into U+FFFD.
        json own = json::object();
        for (const auto& [disk, name] : archive.ownNames)
          own[PathBytes::encode(disk)] = PathBytes::encode(name);
        document["own_names"] = own;
        document["students"] = json::array();
        for (const Archive::Student& s : archive.students)
          document["students"].push_back({{"path", s.path}, {"archive", s.archive}});
        document["damage"] = archive.damage;
        document["unread"] = archive.unread;
        document["cut_after"] = archive.cutAfter;
        std::string ignored;
        // The replace handler writes bytes that are not UTF-8 as U+FFFD instead of throwing. A
        // failed write ends the child with kRunFailure, which the parent reports as kFailed.
        return writeFileAtomically(foundFile,
                                   document.dump(-1, ' ', false, json::error_handler_t::replace),
                                   ignored)
                   ? 0
                   : Worker::kRunFailure;
      },
      timeoutSeconds, memoryBytes, error);
  if (!started) {
    archive.message = error;
    return Archive::kFailed;
  }
  while (!child.poll()) usleep(5000);
  // The copies the child made of archives inside the one it read go with
  // it, whether it ended or was stopped: up to the size of the archive.
  for (int level = 1; level <= Archive::kMaxNesting + 1; ++level)
    std::remove(Archive::copyFile(folder, level).c_str());
  char limit[32];
  // %g keeps the deadline short: 30 prints "30" and 2.5 prints "2.5".
  snprintf(limit, sizeof limit, "%g", timeoutSeconds);
  if (child.timedOut()) {
    archive.message = std::string("unpacking the archive took longer than ") + limit +
                      " s, as only an archive made to stall the grader does";
    return Archive::kBad;
  }
  if (child.memoryLimitReached()) {
    archive.message = "unpacking the archive needed more memory than the grader allows";
    return Archive::kBad;
  }
  std::ifstream in(foundFile, std::ios::binary);
  // Parsed without exceptions: a missing or cut-short file gives a value that is not an object,
  // which is rejected below.
  json document = json::parse(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(),
                              nullptr, false);
  const ChildProcess::Ending& end = child.ending();
  if (!end.exited || end.code != 0 || !document.is_object()) {
    // The machine's failure (a disk that cannot be written, a process
    // killed from outside), not the student's.
    archive.message = "the process unpacking the archive failed";
    return Archive::kFailed;
  }
  try {
    archive.message = document.at("message").get<std::string>();
    archive.unsafePath = document.at("unsafe_path").get<std::string>();
    archive.skipped = skippedOf(document);
    archive.ownNames.clear();
    for (const auto& [disk, name] : document.at("own_names").items()) {
      std::string diskBytes, nameBytes;
      // A pair whose key or value does not decode is dropped rather than failing the whole
      // document.
      if (PathBytes::decode(disk, diskBytes) &&
          PathBytes::decode(name.get<std::string>(), nameBytes))
        archive.ownNames[diskBytes] = nameBytes;
    }
    archive.students.clear();
    for (const json& s : document.at("students"))
      archive.students.push_back(
          {s.at("path").get<std::string>(), s.at("archive").get<std::string>()});
    archive.damage = document.at("damage").get<std::string>();
    archive.unread = document.at("unread").get<std::vector<std::string>>();
    archive.cutAfter = document.at("cut_after").get<std::string>();
    std::remove(foundFile.c_str());
    return Archive::Outcome(document.at("outcome").get<int>());
  } catch (const json::exception&) {
    archive.message = "the process unpacking the archive failed";
    return Archive::kFailed;
  }
}
