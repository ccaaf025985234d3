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

// What a control takes and its start value, in the words of the page.
struct Terms {
  std::string takes, start;
};

Terms describe(Property* control) {
  Terms terms;
  if (auto* range = dynamic_cast<RangeProperty*>(control)) {
    terms.takes = "a number from " + number(range->getMin()) + " to " + number(range->getMax());
    terms.start = number(range->getValue());
  } else if (auto* colour = dynamic_cast<RGBProperty*>(control)) {
    terms.takes = "a colour: three numbers from 0 to 1";
    terms.start = "[" + number(colour->getRed()) + ", " + number(colour->getGreen()) + ", " +
                  number(colour->getBlue()) + "]";
  } else if (auto* flag = dynamic_cast<BooleanProperty*>(control)) {
    terms.takes = "`true` or `false`";
    terms.start = flag->getValue() ? "`true`" : "`false`";
  } else if (auto* choice = dynamic_cast<ChoiceProperty*>(control)) {
    std::string entries = choice->getChoices(), list;
    std::vector<std::string> names;
    for (size_t from = 0, bar;; from = bar + 1) {
      bar = entries.find('|', from);
      names.push_back(entries.substr(from, bar == std::string::npos ? bar : bar - from));
      if (bar == std::string::npos) break;
    }
    for (const std::string& name : names) list += (list.empty() ? "\"" : ", \"") + name + "\"";
    terms.takes = "one of " + list;
    int at = choice->getValue();
    terms.start = at >= 0 && at < int(names.size()) ? "\"" + names[at] + "\"" : "";
  }
  return terms;
}

// The row the page gives a control: | "label" | what it takes | start |.
std::string controlRow(Property* control) {
  Terms terms = describe(control);
  return std::string("| \"") + control->getName() + "\" | " + terms.takes + " | " + terms.start +
         " |";
}

// The man page's entry of a control, its roff made plain: "label": what it
// takes, start value. A colour is only named: the section says once what
// a colour takes.
std::string manEntry(Property* control) {
  Terms terms = describe(control);
  std::string takes = terms.takes.substr(0, terms.takes.find(':'));
  std::string entry =
      std::string("\"") + control->getName() + "\": " + takes + ", start " + terms.start;
  entry.erase(std::remove(entry.begin(), entry.end(), '`'), entry.end());
  return entry;
}

// Roff's quotes and minus signs as plain text.
std::string plain(std::string roff) {
  for (const char* quote : {"\\(lq", "\\(rq"})
    for (size_t at; (at = roff.find(quote)) != std::string::npos;) roff.replace(at, 4, "\"");
  for (size_t at; (at = roff.find("\\-")) != std::string::npos;) roff.replace(at, 2, "-");
  return roff;
}

// And back, for the lines to paste into the page.
std::string roff(std::string text) {
  std::string out;
  bool open = false;
  for (char c : text) {
    if (c == '"')
      out += (open = !open) ? "\\(lq" : "\\(rq";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  return out;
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

TEST(CasesReferenceTest, ManPageListsEveryKeyAndControlWithItsRange) {
  std::vector<std::string> lines = section(readFile(VEXEL_RUN_DIR "/../packaging/vexel-grade.1.in"),
                                           ".SH CASES FILE REFERENCE", ".SH ");
  ASSERT_FALSE(lines.empty()) << "no CASES FILE REFERENCE section in the man page";
  std::vector<std::string> keys;
  // An item's line: its controls' entries, apart by "; ".
  std::map<std::string, std::string> entries;
  bool inControls = false;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    inControls = inControls || lines[i] == ".SS Controls";
    if (lines[i] != ".TP" || lines[i + 1].rfind(".B ", 0) != 0) continue;
    std::string name = lines[i + 1].substr(3);
    if (inControls && i + 2 < lines.size())
      entries[name] = plain(lines[i + 2]);
    else
      keys.push_back(name);
  }
  EXPECT_EQ(sorted(keys), sorted(CaseFile::keys()));

  Scene scene;
  SceneControls controls(scene.getProperties());
  std::map<std::string, std::string> expected;
  for (const std::string& item : controls.items()) {
    std::string line;
    for (const std::string& label : controls.labels(item))
      line += (line.empty() ? "" : "; ") + manEntry(controls.find(item, label));
    expected[item] = line;
  }
  if (entries == expected) return;
  std::string page;
  for (const std::string& item : controls.items())
    page += ".TP\n.B " + item + "\n" + roff(expected[item]) + "\n";
  ADD_FAILURE() << "the man page's controls differ from the scene's; they are:\n" << page;
}

}  // namespace
