#pragma once

#include <string>
#include <vector>

#include "Dialogs.h"

// Answers the program's modal dialogs without a person and remembers what
// they would have shown. Installs itself on construction and puts the real
// dialogs (or the script it replaced) back on destruction.
class ScriptedDialogs {
 public:
  ScriptedDialogs();
  ~ScriptedDialogs();

  std::vector<std::string> alerts;
  std::vector<std::string> questions;
  std::vector<int> choiceAnswers;  // consumed front to back; 0 when empty

 private:
  // Nested scripts restore the one they replaced.
  ScriptedDialogs* previous;
  DialogHandlers previousHandlers;
};
