/*
 * Checks a setup's control values against the scene's property tree and applies them. The
 * constructor walks the tree once, recording each plain value under its group's name together with
 * its start value. check() matches each setup value by item and label and refuses unknown names
 * (with a nearest-name hint), the shape and program a case chooses itself, and values of the wrong
 * kind or outside the control's range. apply() puts every control back to its start value before
 * setting the setup's own, and relies on check() having passed.
 */
#include "SceneControls.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "NearestName.h"

namespace {
// "%g" keeps messages short: 10 prints as "10" and 0.5 as "0.5", not "10.000000".
std::string number(double value) {
  char text[40];
  snprintf(text, sizeof text, "%g", value);
  return text;
}

// The entries of a choice, split at its bars.
std::vector<std::string> entries(const ChoiceProperty& choice) {
  std::vector<std::string> list;
  std::string all = choice.getChoices();
  size_t from = 0;
  // Each bar closes one entry; the text after the last bar is pushed after the loop, so "A|B"
  // gives "A" and "B", and a string without bars gives one entry.
  for (size_t bar; (bar = all.find('|', from)) != std::string::npos; from = bar + 1)
    list.push_back(all.substr(from, bar - from));
  list.push_back(all.substr(from));
  return list;
}

// Matches exactly and case-sensitively; the -1 for an unlisted entry is what check() reports as a
// problem.
int entryIndex(const ChoiceProperty& choice, const std::string& entry) {
  std::vector<std::string> list = entries(choice);
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == entry) return int(i);
  return -1;
}

// The shape and the program are what a case itself chooses.
bool chosenByCase(const std::string& item, const std::string& label) {
  // The labels carry the trailing colon, as the panel shows them.
  return item == "Scene" && (label == "Model Shape:" || label == "Shader To Use:");
}

std::string where(const SetupValue& v) { return "\"" + v.item + "\" \"" + v.label + "\""; }

std::string quotedList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "\"" : ", \"") + name + "\"";
  return list;
}
}  // namespace

SceneControls::SceneControls(GroupProperty* root) { collect(root); }

// Groups are recursed into but not recorded; a control's item is the name of its immediate parent
// group. Children of any other property kind are skipped, so a setup cannot name them.
void SceneControls::collect(GroupProperty* group) {
  for (Property* child : *group->getChildren()) {
    if (auto* nested = dynamic_cast<GroupProperty*>(child)) {
      collect(nested);
      continue;
    }
    // The unused channels stay 0; only a colour fills all three.
    Control c{group->getName(), child, {0, 0, 0}};
    if (auto* range = dynamic_cast<RangeProperty*>(child)) {
      c.start[0] = range->getValue();
    } else if (auto* colour = dynamic_cast<RGBProperty*>(child)) {
      c.start[0] = colour->getRed();
      c.start[1] = colour->getGreen();
      c.start[2] = colour->getBlue();
    } else if (auto* flag = dynamic_cast<BooleanProperty*>(child)) {
      c.start[0] = flag->getValue() ? 1.0f : 0.0f;
    } else if (auto* choice = dynamic_cast<ChoiceProperty*>(child)) {
      // A choice's start is its selected index, kept as a float.
      c.start[0] = float(choice->getValue());
    } else {
      continue;
    }
    controls.push_back(c);
  }
}

Property* SceneControls::find(const std::string& item, const std::string& label) const {
  // The first control with this item and label is returned, so a later duplicate would never be
  // found.
  for (const Control& c : controls)
    if (c.item == item && label == c.property->getName()) return c.property;
  return nullptr;
}

// Each item once, in the order its first control was collected.
std::vector<std::string> SceneControls::items() const {
  std::vector<std::string> list;
  for (const Control& c : controls)
    if (std::find(list.begin(), list.end(), c.item) == list.end()) list.push_back(c.item);
  return list;
}

// The shape and program controls are left out, so they are never listed or suggested as settable.
std::vector<std::string> SceneControls::labels(const std::string& item) const {
  std::vector<std::string> list;
  for (const Control& c : controls)
    if (c.item == item && !chosenByCase(c.item, c.property->getName()))
      list.push_back(c.property->getName());
  return list;
}

bool SceneControls::check(const Setup& setup, const std::string& source, std::string& error) const {
  std::string in = setup.name.empty() ? "" : " in setup \"" + setup.name + "\"";
  for (const SetupValue& v : setup.values) {
    // Messages lead with the value's place in the file, as the file's own do.
    std::string at = v.line > 0 && !source.empty() ? source + ":" + std::to_string(v.line) + ":" +
                                                         std::to_string(v.column) + ": "
                                                   : "";
    // An item whose only controls are the case-chosen ones also has no labels and is reported as
    // unknown.
    std::vector<std::string> known = labels(v.item);
    if (known.empty()) {
      error = at + "unknown item \"" + v.item + "\"" + in + didYouMean(v.item, items()) +
              "; the model tree has " + quotedList(items());
      return false;
    }
    Property* p = find(v.item, v.label);
    if (!p) {
      error = at + "unknown control " + where(v) + in + didYouMean(v.label, known) + "; \"" +
              v.item + "\" has " + quotedList(known);
      return false;
    }
    // find() does succeed for these two labels, so this test is what refuses them.
    if (chosenByCase(v.item, v.label)) {
      error = at + where(v) + in + " is chosen by each case, not by a setup";
      return false;
    }
    std::string problem;
    if (auto* range = dynamic_cast<RangeProperty*>(p)) {
      if (v.kind != SetupValue::Number) problem = "needs a number";
      // Compared as the control holds it: 0.1 in the file is the slider's
      // 0.1f, though the double is the smaller.
      else if (float(v.numbers[0]) < range->getMin() || float(v.numbers[0]) > range->getMax())
        problem = "must be from " + number(range->getMin()) + " to " + number(range->getMax()) +
                  ", not " + number(v.numbers[0]);
    } else if (dynamic_cast<RGBProperty*>(p)) {
      // Every channel is tested, and the message names the last one out of range.
      if (v.kind != SetupValue::Colour)
        problem = "needs a colour: three numbers from 0 to 1";
      else
        for (double channel : v.numbers)
          if (channel < 0 || channel > 1)
            problem = "needs channels from 0 to 1, not " + number(channel);
    } else if (dynamic_cast<BooleanProperty*>(p)) {
      if (v.kind != SetupValue::Flag) problem = "needs true or false";
    } else if (auto* choice = dynamic_cast<ChoiceProperty*>(p)) {
      if (v.kind != SetupValue::Entry || entryIndex(*choice, v.entry) < 0)
        problem = "needs one of its entries, not \"" + v.entry + "\"";
    }
    if (!problem.empty()) {
      error = at + where(v) + in + " " + problem;
      return false;
    }
  }
  return true;
}

void SceneControls::reset() {
  for (const Control& c : controls) {
    if (auto* range = dynamic_cast<RangeProperty*>(c.property)) {
      // Only a value that differs from the start is written back.
      if (range->getValue() != c.start[0]) range->setValue(c.start[0]);
    } else if (auto* colour = dynamic_cast<RGBProperty*>(c.property)) {
      if (colour->getRed() != c.start[0] || colour->getGreen() != c.start[1] ||
          colour->getBlue() != c.start[2])
        colour->setColor(c.start[0], c.start[1], c.start[2]);
    } else if (auto* flag = dynamic_cast<BooleanProperty*>(c.property)) {
      if (flag->getValue() != (c.start[0] != 0)) flag->setValue(c.start[0] != 0);
    } else if (auto* choice = dynamic_cast<ChoiceProperty*>(c.property)) {
      // The case sets the shape and the program itself, after this.
      if (!chosenByCase(c.item, choice->getName())) choice->setValue(int(c.start[0]));
    }
  }
}

void SceneControls::apply(const Setup& setup) {
  // Resetting first returns every control this setup does not name to the window's start, rather
  // than leaving the previous case's value.
  reset();
  for (const SetupValue& v : setup.values) {
    Property* p = find(v.item, v.label);
    // With NDEBUG the assert disappears; a null p then matches none of the branches below, since
    // dynamic_cast of null yields null, and the value is skipped.
    assert(p && "apply() of a setup that check() refused");
    if (auto* range = dynamic_cast<RangeProperty*>(p))
      range->setValue(float(v.numbers[0]));
    else if (auto* colour = dynamic_cast<RGBProperty*>(p))
      colour->setColor(float(v.numbers[0]), float(v.numbers[1]), float(v.numbers[2]));
    else if (auto* flag = dynamic_cast<BooleanProperty*>(p))
      flag->setValue(v.flag);
    else if (auto* choice = dynamic_cast<ChoiceProperty*>(p))
      choice->setValue(entryIndex(*choice, v.entry));
  }
}
