// The vault-building mode as the view runs it: the recording is written
// into "shaders.cpp" after the first load that succeeds, not after one that
// fails, and holds the texts the programs really compiled, whether they came
// from a file or from the vault itself.
#include <FL/Fl.H>
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "GlTestWindow.h"
#include "Model.h"
#include "ScriptedDialogs.h"
#include "ShaderProgram.h"
#include "VexelView.h"
#include "vault.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string own(char* text) {
  std::unique_ptr<char[]> owned(text);
  return owned ? owned.get() : "";
}

// A vertex shader from the vault (no such file in the working directory)
// and the student's fragment shader from a file.
class ProgramModel : public Model {
 public:
  ProgramModel() : Model("Program"), program("sample_shader.vert", "shader.frag") {}
  void load() override {
    ++loads;
    program.load();
  }
  ShaderProgram program;
  int loads = 0;
};

// The entries of a generated "shaders.cpp", deciphered, by file name.
std::map<std::string, std::string> generatedEntries(const std::string& file) {
  std::map<std::string, std::string> entries;
  std::smatch match;
  if (!std::regex_search(file, match, std::regex("SHADER_KEY = \"([a-zA-Z0-9]+)\";")))
    return entries;
  const std::string key = match[1];
  std::istringstream lines(file);
  std::string line;
  std::vector<std::string> names, data;
  std::string current;
  int section = 0;  // 1 names, 2 data
  while (std::getline(lines, line)) {
    if (line.find("SHADER_FILENAMES[] = {") != std::string::npos) {
      section = 1;
    } else if (line.find("SHADER_DATA[] = {") != std::string::npos) {
      section = 2;
    } else if (line == "};") {
      section = 0;
    } else if (section != 0 && line.size() >= 2 && line[0] == '"') {
      bool last = line.back() == ',';
      std::string literal = line.substr(1, line.size() - (last ? 3 : 2));
      if (section == 1) {
        names.push_back(literal);
      } else {
        current += literal;
        if (last) {
          data.push_back(current);
          current.clear();
        }
      }
    }
  }
  if (!current.empty()) data.push_back(current);
  for (size_t i = 0; i < names.size() && i < data.size(); ++i)
    entries[names[i]] = own(decryptEntry(data[i].c_str(), key.c_str()));
  return entries;
}

std::string padded(const std::string& text) {
  return text + std::string((16 - text.size() % 16) % 16, ' ');
}

}  // namespace

TEST(VaultRecordingGLTest, WrittenOnceAfterTheFirstLoadThatSucceedsWithTheCompiledTexts) {
  char pattern[] = "/tmp/vault-recording-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  fs::path previous = fs::current_path();
  fs::current_path(pattern);
  const std::string fixed = "void main() { gl_FragColor = vec4(0.25, 0.5, 1.0, 1.0); }\n";
  // Broken by a byte-order mark alone: sources are read byte for byte in
  // this mode too, and the compiler rejects the mark.
  const std::string broken = "\xEF\xBB\xBF" + fixed;
  std::ofstream("shader.frag") << broken;

  ScriptedDialogs dialogs;
  ProgramModel model;
  auto* view = new VexelView(0, 0, 64, 64, "");
  view->setModel(&model);
  startVaultRecording();
  view->show();
  auto frame = [view] {
    view->redraw();
    pumpEvents(0.2);
  };
  frame();

  // The first load fails on the broken file: nothing is written, and the
  // recording waits for the next load.
  EXPECT_EQ(model.loads, 1);
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0].rfind("Failed to compile shader shader.frag:\n", 0), 0u)
      << dialogs.alerts[0];
  EXPECT_FALSE(fs::exists("shaders.cpp"));
  EXPECT_TRUE(vaultRecordingActive());

  std::ofstream("shader.frag") << fixed;
  view->reloadResources();
  frame();
  EXPECT_EQ(model.loads, 2);
  EXPECT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_FALSE(vaultRecordingActive());
  ASSERT_TRUE(fs::exists("shaders.cpp"));
  const std::string written = slurp("shaders.cpp");

  int entry = findEntry("sample_shader.vert");
  ASSERT_GE(entry, 0);
  const std::string fromVault = own(decryptEntry(SHADER_DATA[entry], SHADER_KEY));
  std::map<std::string, std::string> entries = generatedEntries(written);
  ASSERT_EQ(entries.size(), 2u) << written;
  EXPECT_EQ(entries["shader.frag"], padded(fixed));
  EXPECT_EQ(entries["sample_shader.vert"], padded(fromVault));

  // Later loads leave the file alone.
  std::ofstream("shader.frag") << "void main() { gl_FragColor = vec4(1.0); }\n";
  view->reloadResources();
  frame();
  EXPECT_EQ(model.loads, 3);
  EXPECT_EQ(slurp("shaders.cpp"), written);

  delete view;
  fs::current_path(previous);
  fs::remove_all(pattern);
}
