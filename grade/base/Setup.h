#pragma once

#include <string>
#include <vector>

// One control of the scene given a value by a setup: the model tree's item
// ("Spot Light", "Scene") and the control panel's label ("Cutoff"), as the
// window shows them, so that a teacher can try the setup in the window.
struct SetupValue {
  enum Kind { Number, Colour, Flag, Entry };
  std::string item;
  std::string label;
  Kind kind = Number;
  double numbers[3] = {0, 0, 0};  // Number: [0]; Colour: red, green, blue
  bool flag = false;
  std::string entry;  // Entry: the name of a choice's entry
  // Where the file gave it, for messages; 0 when not from a file.
  int line = 0;
  int column = 0;
};

// A set of values for the scene's controls that a case draws with. It
// names only what it changes: every other control keeps its start value.
struct Setup {
  std::string name;  // "" for the window's start scene
  std::vector<SetupValue> values;
  // The references it is drawn for, by panel label; empty: every one.
  std::vector<std::string> references;
  // The shapes and the views (by name) it is drawn with; empty: all the
  // run's.
  std::vector<std::string> shapes;
  std::vector<std::string> views;
  // Points shared by its cases in the platform's results file; < 0: none given.
  double points = -1;

  // The name as it appears in picture names: lower case, dashes for the rest.
  std::string id() const;
  // Everything that changes the pictures, in one line.
  std::string key() const;
  bool appliesTo(const std::string& reference) const;
};

// One camera position: a turn of the camera round the vertical axis through
// the target and, for a close-up, the camera's distance from it.
struct GradeView {
  std::string name;     // "view 1", "close-up"
  std::string id;       // "1", "close-up"
  double turn = 0;      // degrees
  double distance = 0;  // 0: the window's start distance

  std::string key() const;
};
