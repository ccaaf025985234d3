// The cases file's reference, in the README and in the man page, lists
// exactly the keys the reader accepts and, item by item, the controls a
// setup may set as the window labels them: a key or a control added to
// one and not the other fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "CaseFile.h"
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

TEST(CasesReferenceTest, ReadmeListsEveryKeyAndControl) {
  std::vector<std::string> lines =
      section(readFile(VEXEL_RUN_DIR "/../README.md"), "### Cases file reference", "## ");
  ASSERT_FALSE(lines.empty()) << "no \"Cases file reference\" section in the README";
  std::vector<std::string> keys;
  Controls controls;
  for (const std::string& line : lines) {
    // A table row: | `key` | type | default | example |
    if (line.rfind("| `", 0) == 0) keys.push_back(line.substr(3, line.find('`', 3) - 3));
    // An item: - **Spot Light**: "Light X", "Light Y", …
    if (line.rfind("- **", 0) == 0) {
      size_t end = line.find("**", 4);
      controls[line.substr(4, end - 4)] = quoted(line.substr(end));
    }
  }
  EXPECT_EQ(sorted(keys), sorted(CaseFile::keys()));
  EXPECT_EQ(controls, windowControls());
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
