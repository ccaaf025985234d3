#include "ScriptedDialogs.h"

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
}

ScriptedDialogs::~ScriptedDialogs() {
  dialogHandlers() = previousHandlers;
  active = previous;
}
