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

  // What each file chooser showed, and the scripted answers, consumed front
  // to back (a cancel when none is left).
  struct ChooserSeen {
    int type;
    std::string title, filter;
    std::string directory;  // where it opened; empty for the toolkit's default
    int options;
  };
  struct FileAnswer {
    int result;  // 0 chosen, 1 cancelled, -1 error
    std::string path;
    int filterIndex;
  };
  std::vector<ChooserSeen> choosers;
  std::vector<FileAnswer> fileAnswers;

  // JPEG quality prompt answers; -1000 stands for closing the prompt without
  // "Ok". When empty, the prompt answers 95 like a person pressing "Ok".
  std::vector<int> qualityAnswers;
  int qualityPrompts = 0;

 private:
  // Nested scripts restore the one they replaced.
  ScriptedDialogs* previous;
  DialogHandlers previousHandlers;
};
