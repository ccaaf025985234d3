/*
 * Makes the program's dialog handlers record what they were asked and answer from the most
 * recently constructed `ScriptedDialogs`. Each handler reaches that object through the file-level
 * `active` pointer. Each destructor restores the handlers and the pointer it replaced, so scripts
 * must end in the reverse order of their creation.
 */
#include "ScriptedDialogs.h"

#include <FL/Fl_Native_File_Chooser.H>

namespace {
ScriptedDialogs* active = nullptr;
}

ScriptedDialogs::ScriptedDialogs() : previous(active), previousHandlers(dialogHandlers()) {
  active = this;
  dialogHandlers().alert = [](const char* message) { active->alerts.push_back(message); };
  dialogHandlers().choice = [](const char* message, const char*, const char*, const char*) {
    active->questions.push_back(message);
    if (active->choiceAnswers.empty()) return 0;
    int answer = active->choiceAnswers.front();
    active->choiceAnswers.erase(active->choiceAnswers.begin());
    return answer;
  };
  dialogHandlers().showFileChooser = [](Fl_Native_File_Chooser& chooser, std::string& path,
                                        int& filterIndex) {
    active->choosers.push_back({chooser.type(), chooser.title() ? chooser.title() : "",
                                chooser.filter() ? chooser.filter() : "",
                                chooser.directory() ? chooser.directory() : "", chooser.options()});
    // With no answers left, the chooser reports a cancel.
    if (active->fileAnswers.empty()) return 1;
    FileAnswer answer = active->fileAnswers.front();
    active->fileAnswers.erase(active->fileAnswers.begin());
    // Only a chosen file writes back the path and filter index. A cancel or an error leaves the
    // caller's values as they were.
    if (answer.result == 0) {
      path = answer.path;
      filterIndex = answer.filterIndex;
    }
    return answer.result;
  };
  dialogHandlers().askQuality = [](int& quality) {
    ++active->qualityPrompts;
    int answer = 95;
    if (!active->qualityAnswers.empty()) {
      answer = active->qualityAnswers.front();
      active->qualityAnswers.erase(active->qualityAnswers.begin());
    }
    // This value stands for closing the prompt, so the quality is left unchanged.
    if (answer == -1000) return false;
    quality = answer;
    return true;
  };
}

ScriptedDialogs::~ScriptedDialogs() {
  dialogHandlers() = previousHandlers;
  active = previous;
}
