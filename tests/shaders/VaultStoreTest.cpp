// Keeps the compiled-in shader store honest: every entry must decrypt to its
// source file (the student pair in run/, the solutions in shaders/glsl/), and
// once the store holds anything, every one of those sources must be in it.
// A failure here means scripts/make-vault.sh needs to be run (and its
// shaders/shaders.cpp committed).
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ScriptedDialogs.h"
#include "vault.h"

namespace {

struct Store {
  const char* key;
  int count;
  const char* const* names;
  const char* const* data;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::set<std::string> shaderSources(const std::string& dir) {
  std::set<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
  if (!d) return names;
  static const std::regex shader(".+\\.(vert|frag)");
  while (dirent* e = readdir(d.get()))
    if (std::regex_match(e->d_name, shader)) names.insert(e->d_name);
  return names;
}

// Everything that makes `store` disagree with the shader sources in `dir`,
// one line per problem.
std::vector<std::string> staleness(const Store& store, const std::string& dir) {
  std::vector<std::string> problems;
  std::set<std::string> sources = shaderSources(dir);
  // An empty store is what the program ships before any program loads a
  // shader; nothing in it can be stale, and the sources are then simply
  // read from disk. Once entries exist, the store must be complete.
  if (store.count == 0) return problems;
  if (!std::regex_match(store.key, std::regex("[a-zA-Z0-9]{40}")))
    problems.push_back(std::string("malformed key ") + store.key);
  for (int i = 0; i < store.count; ++i) {
    std::string name = store.names[i];
    if (i > 0 && !(std::string(store.names[i - 1]) < name))
      problems.push_back(name + ": names not in ascending order");
    if (!sources.count(name)) {
      problems.push_back(name + ": no such source file");
      continue;
    }
    sources.erase(name);
    std::string text = slurp(dir + "/" + name);
    std::string expected = text + std::string((16 - text.size() % 16) % 16, ' ');
    try {
      std::unique_ptr<char[]> stored(decryptEntry(store.data[i], store.key));
      if (stored.get() != expected) problems.push_back(name + ": differs from its source file");
    } catch (...) {
      problems.push_back(name + ": does not decrypt");
    }
  }
  for (const std::string& missing : sources) problems.push_back(missing + ": not in the store");
  return problems;
}

}  // namespace

TEST(VaultStoreTest, CompiledInStoreMatchesTheShaderSources) {
  // The sources side by side, as scripts/make-vault.sh gathers them.
  char templ[] = "/tmp/vault-sources-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  const std::string dir = templ;
  for (const std::string& from :
       {std::string(VEXEL_RUN_DIR), std::string(VEXEL_RUN_DIR) + "/../shaders/glsl"})
    for (const std::string& name : shaderSources(from))
      std::ofstream(dir + "/" + name, std::ios::binary) << slurp(from + "/" + name);

  ScriptedDialogs dialogs;
  Store store = {SHADER_KEY, SHADER_COUNT, SHADER_FILENAMES, SHADER_DATA};
  std::vector<std::string> problems = staleness(store, dir);
  for (const std::string& p : problems) ADD_FAILURE() << p;
  EXPECT_TRUE(dialogs.alerts.empty());
  if (SHADER_COUNT == 0 && !shaderSources(dir).empty())
    std::cout << "note: the shader store is empty; run scripts/make-vault.sh once the programs "
                 "load their shaders\n";
  std::string command = "rm -rf '" + dir + "'";
  ASSERT_EQ(system(command.c_str()), 0);
}

// The check itself, on a small store built in a temporary folder: it must
// see every way the store can fall behind its sources.
TEST(VaultStoreTest, StalenessCheckSeesChangedMissingAndExtraSources) {
  char templ[] = "/tmp/vault-store-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  const std::string dir = templ;
  const char* key = "Kq3ZRt0wbNc8YmA1uE5vLs7XdH2pJf9gTiO4xW6z";
  std::ofstream(dir + "/a.frag") << "void main() { gl_FragColor = vec4(1.0); }\n";
  std::ofstream(dir + "/b.vert") << "void main() { gl_Position = ftransform(); }\n";
  std::ofstream(dir + "/notes.txt") << "not a shader";
  std::unique_ptr<char[]> a(encryptSource(slurp(dir + "/a.frag").c_str(), key));
  std::unique_ptr<char[]> b(encryptSource(slurp(dir + "/b.vert").c_str(), key));
  const char* names[] = {"a.frag", "b.vert"};
  const char* data[] = {a.get(), b.get()};
  ScriptedDialogs dialogs;

  EXPECT_TRUE(staleness({key, 2, names, data}, dir).empty());
  EXPECT_TRUE(staleness({key, 0, names, data}, dir).empty());
  EXPECT_EQ(staleness({key, 1, names, data}, dir),
            std::vector<std::string>{"b.vert: not in the store"});

  std::ofstream(dir + "/b.vert", std::ios::app) << "// edited\n";
  std::ofstream(dir + "/c.frag") << "void main() {}\n";
  EXPECT_EQ(staleness({key, 2, names, data}, dir),
            (std::vector<std::string>{"b.vert: differs from its source file",
                                      "c.frag: not in the store"}));

  unlink((dir + "/a.frag").c_str());
  EXPECT_EQ(staleness({key, 2, names, data}, dir).front(), "a.frag: no such source file");
  std::string command = "rm -rf '" + dir + "'";
  ASSERT_EQ(system(command.c_str()), 0);
}
