#pragma once

#include <vector>

#include "SignalDispatcher.h"

class Property;
using PropertyList = std::vector<Property*>;

// A named, observable value. The name is a string literal that outlives the
// property; it is the label in the panel and, for groups, in the model tree.
class Property : public SignalDispatcher {
 public:
  explicit Property(const char* name) : name(name) {}
  const char* getName() const { return name; }
  // The nested properties, or null for a plain value.
  virtual PropertyList* getChildren() { return nullptr; }

 private:
  const char* name;
};

// An ordered container of properties it does not own; duplicates are kept.
class GroupProperty : public Property {
 public:
  explicit GroupProperty(const char* name) : Property(name) {}
  // Returns the group so that several adds chain on one expression.
  GroupProperty& add(Property* child) {
    children.push_back(child);
    return *this;
  }
  PropertyList* getChildren() override { return &children; }

 private:
  PropertyList children;
};

// A number edited with a slider. The value is stored as given: min, max and
// step only bound what the slider lets the user enter.
class RangeProperty : public Property {
 public:
  RangeProperty(const char* name, float min, float max, float value, float step)
      : Property(name), value(value), min(min), max(max), step(step) {}
  float getValue() const { return value; }
  float getMin() const { return min; }
  float getMax() const { return max; }
  float getStep() const { return step; }
  void setValue(float v) {
    value = v;
    dispatch();
  }

 private:
  float value, min, max, step;
};

// A colour kept only as its three channel properties, so each channel can be
// observed on its own as well as the colour as a whole.
class RGBProperty : public Property {
 public:
  RGBProperty(const char* name, float r, float g, float b);
  float getRed() const { return red.getValue(); }
  float getGreen() const { return green.getValue(); }
  float getBlue() const { return blue.getValue(); }
  // Four dispatches: red's, green's, blue's, then the colour's own once all
  // three channels hold their new values.
  void setColor(float r, float g, float b);
  PropertyList* getChildren() override { return channels.getChildren(); }

 private:
  GroupProperty channels;
  RangeProperty red, green, blue;
};

class BooleanProperty : public Property {
 public:
  BooleanProperty(const char* name, bool value) : Property(name), value(value) {}
  bool getValue() const { return value; }
  void setValue(bool v) {
    value = v;
    dispatch();
  }

 private:
  bool value;
};

// One of several entries, given as one "|"-separated string literal. The
// index is not checked against the entries: the panel and the models that
// read it decide what an out-of-range index means.
class ChoiceProperty : public Property {
 public:
  ChoiceProperty(const char* name, const char* choices, int value)
      : Property(name), value(value), choices(choices) {}
  int getValue() const { return value; }
  const char* getChoices() const { return choices; }
  void setValue(int v) {
    value = v;
    dispatch();
  }

 private:
  int value;
  const char* choices;
};
