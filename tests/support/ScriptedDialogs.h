#pragma once

#include <string>
#include <vector>

// Answers the program's modal dialogs without a person and remembers what
// they would have shown. Installs itself on construction and puts the real
// dialogs back on destruction.
class ScriptedDialogs {
 public:
  ScriptedDialogs();
  ~ScriptedDialogs();

  std::vector<std::string> alerts;
  std::vector<std::string> questions;
  std::vector<int> choiceAnswers;  // consumed front to back; 0 when empty
};
