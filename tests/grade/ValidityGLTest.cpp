// The grader's verdicts against a teacher's: student variants of four
// solutions (tests/grade/validity/variants.toml), graded against their
// solution with the built-in cases. A correct rewrite must pass and every
// common mistake must fail, or the default cases miss something a student
// really gets wrong.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../draw/TempFolder.h"
#include "vault.h"

namespace fs = std::filesystem;

namespace {

const std::string kValidity = VEXEL_RUN_DIR "/../tests/grade/validity";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string vaultText(const std::string& name) {
  int entry = findEntry(name.c_str());
  if (entry < 0) return "";
  char* text = decryptEntry(SHADER_DATA[entry], SHADER_KEY);
  std::string copy = text;
  delete[] text;
  return copy;
}

struct Variant {
  std::string name;
  bool mistake;
  std::string folder;
};

// The stage's source: its own file, or the solution's with the pairs
// replaced. Each text to replace must be in the solution, or the variant
// would silently be the solution itself.
std::string stage(const toml::table& v, const std::string& program, const std::string& kind,
                  const std::string& name) {
  if (auto file = v[kind + "_file"].value<std::string>()) return readFile(kValidity + "/" + *file);
  std::string text = vaultText(program + "." + kind);
  EXPECT_FALSE(text.empty()) << program;
  if (const toml::array* pairs = v[kind].as_array()) {
    for (const toml::node& pair : *pairs) {
      const toml::array& p = *pair.as_array();
      std::string from = *p[0].value<std::string>(), to = *p[1].value<std::string>();
      size_t at = text.find(from);
      EXPECT_NE(at, std::string::npos) << name << ": the solution has no \"" << from << "\"";
      if (at != std::string::npos) text.replace(at, from.size(), to);
    }
  }
  return text;
}

std::string field(const std::string& json, const std::string& key) {
  std::smatch m;
  std::regex pattern("\n  \"" + key + "\": (\"((?:[^\"\\\\]|\\\\.)*)\"|[^,\n]*)");
  if (!std::regex_search(json, m, pattern)) return "<no " + key + ">";
  return m[2].matched ? m[2].str() : m[1].str();
}

class ValidityGLTest : public testing::TestWithParam<const char*> {};

TEST_P(ValidityGLTest, RewritesPassAndMistakesFail) {
  const std::string program = GetParam();
  toml::table table = toml::parse_file(kValidity + "/variants.toml");
  TempFolder temp;
  fs::path batch = fs::path(temp.path) / "batch";
  std::vector<Variant> variants;
  for (const toml::node& node : *table["variants"].as_array()) {
    const toml::table& v = *node.as_table();
    if (v["reference"].value_or(std::string()) != program) continue;
    Variant variant{v["name"].value_or(std::string()),
                    v["kind"].value_or(std::string()) == "mistake",
                    "v" + std::to_string(variants.size())};
    fs::create_directories(batch / variant.folder);
    std::ofstream(batch / variant.folder / "shader.vert", std::ios::binary)
        << stage(v, program, "vert", variant.name);
    std::ofstream(batch / variant.folder / "shader.frag", std::ios::binary)
        << stage(v, program, "frag", variant.name);
    variants.push_back(variant);
  }
  ASSERT_GE(variants.size(), 9u) << program;

  // The built-in cases, as a teacher who gives no --cases grades.
  std::string out = temp.file("report");
  std::string command = std::string(VEXEL_GRADE_PROGRAM) + " --run " + VEXEL_RUN_DIR +
                        " --reference " + program + " --jobs 2 --timeout 900 --out " + out + " " +
                        batch.string() + " > " + temp.file("table.txt") + " 2>&1";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(temp.file("table.txt"));

  int rewritesPassed = 0, rewrites = 0, caught = 0, mistakes = 0;
  for (const Variant& v : variants) {
    std::string json = readFile(out + "/" + v.folder + "/result.json");
    std::string got = field(json, "status");
    std::string expected = v.mistake ? "failed" : "passed";
    EXPECT_EQ(got, expected) << program << ": " << v.name << " (" << field(json, "message") << ")";
    (v.mistake ? mistakes : rewrites)++;
    if (got == expected) (v.mistake ? caught : rewritesPassed)++;
    printf("%s | %s | %s | %s | %s of %s cases failed\n", program.c_str(), v.name.c_str(),
           v.mistake ? "mistake" : "rewrite", got.c_str(),
           std::to_string(std::stoi("0" + field(json, "cases_total")) -
                          std::stoi("0" + field(json, "cases_passed")))
               .c_str(),
           field(json, "cases_total").c_str());
  }
  printf("%s: %d of %d rewrites passed, %d of %d mistakes caught\n", program.c_str(),
         rewritesPassed, rewrites, caught, mistakes);
}

INSTANTIATE_TEST_SUITE_P(Solutions, ValidityGLTest,
                         testing::Values("sample_shader", "sample_spotlight", "sample_ward",
                                         "sample_texture"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).substr(7);
                         });

}  // namespace
