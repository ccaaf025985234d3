#pragma once

#include <string>
#include <vector>

#include "Property.h"
#include "Setup.h"

// The controls of a scene, found by the names the window shows them under:
// each group of the property tree is an item of the model tree and each of
// its plain values a control of the panel. Walks the tree as it is, so a
// control added to the scene can be set by a setup without a change here.
// Keeps every control's start value, so that each case starts from the
// scene the window starts with.
class SceneControls {
 public:
  explicit SceneControls(GroupProperty* root);

  // Whether `setup` names only controls that exist, with values of their
  // kind inside their ranges; false with a message naming the first that
  // does not, led by its place in the file named `source`.
  bool check(const Setup& setup, const std::string& source, std::string& error) const;
  // The model tree's items, and the labels of an item's controls a setup
  // may set, in the window's order.
  std::vector<std::string> items() const;
  std::vector<std::string> labels(const std::string& item) const;
  // Every control back to its start value, then the setup's values. The
  // setup must have passed check().
  void apply(const Setup& setup);
  // Every control back to its start value.
  void reset();

  // The control `label` of the item `item`, or null.
  Property* find(const std::string& item, const std::string& label) const;

 private:
  struct Control {
    std::string item;
    Property* property;
    // The start value: a number, a colour's channels, a flag or an entry.
    float start[3];
  };
  void collect(GroupProperty* group);

  std::vector<Control> controls;
};
