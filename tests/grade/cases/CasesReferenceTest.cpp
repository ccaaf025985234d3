// The cases file's reference, on its page of the manual and in the man
// page, lists exactly the keys the reader accepts and, item by item, the
// controls a setup may set as the window labels them: a key or a control
// added to one and not the other fails here. The page also gives each
// control's range and start value, which must be the scene's own, so that
// a teacher learns them there rather than from the reader's messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "CaseFile.h"
#include "Property.h"
#include "Scene.h"
#include "SceneControls.h"

namespace {

using Controls = std::map<std::string, std::vector<std::string>>;

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines from the one starting with `first` to the next starting with
// `next`.
std::vector<std::string> section(const std::string& text, const std::string& first,
                                 const std::string& next) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (inside && line.rfind(next, 0) == 0) break;
    if (line.rfind(first, 0) == 0) inside = true;
    if (inside) lines.push_back(line);
  }
  return lines;
}

// The quoted names of a list: "A", "B" (the man page's quotes made plain).
std::vector<std::string> quoted(std::string list) {
  for (const char* roff : {"\\(lq", "\\(rq"})
    for (size_t at; (at = list.find(roff)) != std::string::npos;) list.replace(at, 4, "\"");
  for (size_t at; (at = list.find("\\-")) != std::string::npos;) list.replace(at, 2, "-");
  std::vector<std::string> names;
  for (size_t open = list.find('"'); open != std::string::npos; open = list.find('"', open)) {
    size_t close = list.find('"', open + 1);
    if (close == std::string::npos) break;
    names.push_back(list.substr(open + 1, close - open - 1));
    open = close + 1;
  }
  return names;
}

Controls windowControls() {
  Scene scene;
  SceneControls controls(scene.getProperties());
  Controls all;
  for (const std::string& item : controls.items()) all[item] = controls.labels(item);
  return all;
}

std::vector<std::string> sorted(std::vector<std::string> list) {
  std::sort(list.begin(), list.end());
  return list;
}

// A number as the reader's messages write it.
std::string number(double value) {
  char text[40];
  snprintf(text, sizeof text, "%g", value);
  return text;
}

// The row the page gives a control: | "label" | what it takes | start |.
std::string controlRow(Property* control) {
  std::string takes, start;
  if (auto* range = dynamic_cast<RangeProperty*>(control)) {
    takes = "a number from " + number(range->getMin()) + " to " + number(range->getMax());
    start = number(range->getValue());
  } else if (auto* colour = dynamic_cast<RGBProperty*>(control)) {
    takes = "a colour: three numbers from 0 to 1";
    start = "[" + number(colour->getRed()) + ", " + number(colour->getGreen()) + ", " +
            number(colour->getBlue()) + "]";
  } else if (auto* flag = dynamic_cast<BooleanProperty*>(control)) {
    takes = "`true` or `false`";
    start = flag->getValue() ? "`true`" : "`false`";
  } else if (auto* choice = dynamic_cast<ChoiceProperty*>(control)) {
    std::string entries = choice->getChoices(), list;
    std::vector<std::string> names;
    for (size_t from = 0, bar;; from = bar + 1) {
      bar = entries.find('|', from);
      names.push_back(entries.substr(from, bar == std::string::npos ? bar : bar - from));
      if (bar == std::string::npos) break;
    }
    for (const std::string& name : names) list += (list.empty() ? "\"" : ", \"") + name + "\"";
    takes = "one of " + list;
    int at = choice->getValue();
    start = at >= 0 && at < int(names.size()) ? "\"" + names[at] + "\"" : "";
  }
  return std::string("| \"") + control->getName() + "\" | " + takes + " | " + start + " |";
}

TEST(CasesReferenceTest, PageListsEveryKeyAndControlWithItsRange) {
  std::vector<std::string> lines =
      section(readFile(VEXEL_RUN_DIR "/../docs/cases.md"), "## Reference: keys", "# ");
  ASSERT_FALSE(lines.empty()) << "no \"Reference: keys\" section in docs/cases.md";
  std::vector<std::string> keys;
  // Item by item, the controls' rows in the page's order.
  std::map<std::string, std::vector<std::string>> rows;
  std::string item;
  for (const std::string& line : lines) {
    // A key's row: | `key` | type | default | example |
    if (line.rfind("| `", 0) == 0) keys.push_back(line.substr(3, line.find('`', 3) - 3));
    // An item's table of controls follows its heading: ### Spot Light
    if (line.rfind("### ", 0) == 0) item = line.substr(4);
    if (line.rfind("| \"", 0) == 0) rows[item].push_back(line);
  }
  EXPECT_EQ(sorted(keys), sorted(CaseFile::keys()));

  Scene scene;
  SceneControls controls(scene.getProperties());
  std::map<std::string, std::vector<std::string>> expected;
  for (const std::string& each : controls.items())
    for (const std::string& label : controls.labels(each))
      expected[each].push_back(controlRow(controls.find(each, label)));
  if (rows == expected) return;
  // The tables as they should read, in the window's order, to paste in.
  std::string page;
  for (const std::string& each : controls.items()) {
    page += "\n### " + each + "\n\n| Control | Takes | Start |\n|---|---|---|\n";
    for (const std::string& row : expected[each]) page += row + "\n";
  }
  ADD_FAILURE() << "docs/cases.md's controls differ from the scene's; they are:\n" << page;
}

TEST(CasesReferenceTest, ManPageListsEveryKeyAndControl) {
  std::vector<std::string> lines = section(readFile(VEXEL_RUN_DIR "/../packaging/vexel-grade.1.in"),
                                           ".SH CASES FILE REFERENCE", ".SH ");
  ASSERT_FALSE(lines.empty()) << "no CASES FILE REFERENCE section in the man page";
  std::vector<std::string> keys;
  Controls controls;
  bool inControls = false;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    inControls = inControls || lines[i] == ".SS Controls";
    if (lines[i] != ".TP" || lines[i + 1].rfind(".B ", 0) != 0) continue;
    std::string name = lines[i + 1].substr(3);
    if (inControls && i + 2 < lines.size())
      controls[name] = quoted(lines[i + 2]);
    else
      keys.push_back(name);
  }
  EXPECT_EQ(sorted(keys), sorted(CaseFile::keys()));
  EXPECT_EQ(controls, windowControls());
}

}  // namespace
