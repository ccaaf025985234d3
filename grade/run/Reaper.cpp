/*
 * Keeps killed processes with their folders: adopt() kills, collect() reaps ended ones without
 * blocking, and collectAll(), also run by the destructor, waits for the rest. Folders go only
 * after their process ends.
 */
#include "Reaper.h"

#include "TreeRemover.h"

Reaper::~Reaper() { collectAll(); }

void Reaper::adopt(ChildProcess process, std::vector<std::string> folders) {
  process.kill();
  dying.push_back({std::move(process), std::move(folders)});
}

void Reaper::removeFolders(const Dying& dying) {
  for (const std::string& folder : dying.folders)
    if (!folder.empty()) TreeRemover::remove(folder);
}

void Reaper::collect() {
  for (size_t i = 0; i < dying.size();) {
    ChildProcess::Ending ending;
    if (dying[i].process.poll(ending)) {
      removeFolders(dying[i]);
      // i is not increased here, because erasing moves the next entry into index i.
      dying.erase(dying.begin() + long(i));
    } else {
      ++i;
    }
  }
}

void Reaper::collectAll() {
  for (Dying& d : dying) {
    d.process.killAndWait();
    removeFolders(d);
  }
  dying.clear();
}
