// The grader's verdicts against a teacher's: student variants of every
// solution (tests/grade/validity/variants.toml), graded against their
// solution with the built-in cases. A correct rewrite must pass and every
// common mistake must fail, or the default cases miss something a student
// really gets wrong. The diagnosis is held to the teacher's words too: a
// passing submission gets no finding, and the first finding of a caught
// mistake is among the ingredients the table names for it, for at least
// 85 % of them. Each solution's line of figures (the README's table) also
// counts the mistakes named exactly by the catalog of known mistakes, the
// variants the catalog has an entry for, and the first findings that name
// an ingredient the mistake does not touch.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../draw/TempFolder.h"
#include "Diagnosis.h"
#include "ResultJson.h"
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
  std::vector<std::string> ingredients;  // any is right as the first finding
  std::string undiagnosable;             // why probes cannot tell it apart
  std::string catalogName;               // the catalog's entry, if it has one
};

bool inVocabulary(const std::string& ingredient) {
  for (const std::string& word : Diagnosis::vocabulary()) {
    const size_t own = word.find("<label>");
    if (own == std::string::npos ? ingredient == word
                                 : ingredient.rfind(word.substr(0, own), 0) == 0 &&
                                       ingredient.size() > own)
      return true;
  }
  return false;
}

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
                    "v" + std::to_string(variants.size()),
                    {},
                    v["undiagnosable"].value_or(std::string()),
                    v["mistake"].value_or(std::string())};
    if (const toml::array* words = v["ingredients"].as_array())
      for (const toml::node& word : *words) variant.ingredients.push_back(*word.value<std::string>());
    EXPECT_TRUE(!variant.mistake || !variant.ingredients.empty())
        << variant.name << ": a mistake names its ingredients";
    fs::create_directories(batch / variant.folder);
    std::ofstream(batch / variant.folder / "shader.vert", std::ios::binary)
        << stage(v, program, "vert", variant.name);
    std::ofstream(batch / variant.folder / "shader.frag", std::ios::binary)
        << stage(v, program, "frag", variant.name);
    variants.push_back(variant);
  }
  // The four solutions the verdicts were first measured on have a dozen
  // and more variants each; the others a rewrite and five mistakes or more.
  const bool first = program == "sample_shader" || program == "sample_spotlight" ||
                     program == "sample_ward" || program == "sample_texture";
  ASSERT_GE(variants.size(), first ? 9u : 5u) << program;

  // The built-in cases, as a teacher who gives no --cases grades, at a
  // quarter of their pixels to keep the suite's time moderate under the
  // sanitizers: every verdict was checked to be the same at the full size
  // (the table in docs/verdicts.md).
  std::string out = temp.file("report");
  std::string command = std::string(VEXEL_GRADE_PROGRAM) + " --run " + VEXEL_RUN_DIR +
                        " --reference " + program +
                        " --size 275x300 --jobs 2 --timeout 900 --out " + out + " " +
                        batch.string() + " > " + temp.file("table.txt") + " 2>&1";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(temp.file("table.txt"));

  int rewritesPassed = 0, rewrites = 0, caught = 0, mistakes = 0, named = 0, exact = 0,
      inCatalog = 0, wrongBlame = 0, outOfReach = 0;
  for (const Variant& v : variants) {
    std::string json = readFile(out + "/" + v.folder + "/result.json");
    std::string got = field(json, "status");
    std::string expected = v.mistake ? "failed" : "passed";
    EXPECT_EQ(got, expected) << program << ": " << v.name << " (" << field(json, "message") << ")";
    (v.mistake ? mistakes : rewrites)++;

    GradeResult result;
    std::string error;
    ASSERT_TRUE(ResultJson::readFile(out + "/" + v.folder + "/result.json", result, error))
        << error;
    // A rewrite counts as passed only with no finding beside it.
    if (got == expected && (v.mistake || result.findings.empty()))
      (v.mistake ? caught : rewritesPassed)++;
    if (got == "passed") EXPECT_TRUE(result.findings.empty()) << v.name << ": a pass has findings";
    for (const Finding& f : result.findings) {
      EXPECT_TRUE(inVocabulary(f.ingredient)) << v.name << ": \"" << f.ingredient << "\"";
      EXPECT_FALSE(f.sentence.empty()) << v.name;
      EXPECT_FALSE(f.evidence.empty()) << v.name;
    }
    const std::string first = result.findings.empty() ? "(none)" : result.findings[0].ingredient;
    const bool right = std::find(v.ingredients.begin(), v.ingredients.end(), first) !=
                       v.ingredients.end();
    if (v.mistake && got == "failed") named += right;
    const std::string exactName = result.findings.empty() ? "" : result.findings[0].mistake;
    inCatalog += v.mistake && !v.catalogName.empty();
    const bool exactRight = !v.catalogName.empty() && exactName == v.catalogName;
    if (v.mistake && got == "failed") exact += exactRight;
    // A first finding that names an ingredient the mistake does not touch
    // ("geometry" names none: it says what was ruled out).
    const bool blames = v.mistake && got == "failed" && !right && first != "(none)" &&
                        first != "geometry";
    wrongBlame += blames;
    outOfReach += v.mistake && got == "failed" && !right && !v.undiagnosable.empty();
    std::string labels;
    for (const std::string& word : v.ingredients) labels += (labels.empty() ? "" : ", ") + word;
    printf("%s | %s | %s | %s | %s of %s cases failed | %s | %s%s\n", program.c_str(),
           v.name.c_str(), v.mistake ? "mistake" : "rewrite", got.c_str(),
           std::to_string(std::stoi("0" + field(json, "cases_total")) -
                          std::stoi("0" + field(json, "cases_passed")))
               .c_str(),
           field(json, "cases_total").c_str(), first.c_str(), labels.c_str(),
           !v.mistake || right         ? ""
           : v.undiagnosable.empty() ? " | MISSED"
                                     : (" | cannot be told apart: " + v.undiagnosable).c_str());
    if (!exactName.empty() || !v.catalogName.empty())
      printf("    catalog: named \"%s\", labelled \"%s\"%s\n", exactName.c_str(),
             v.catalogName.c_str(),
             exactRight ? "" : exactName.empty() ? " | NOT NAMED" : " | OTHER");
  }
  printf("%s: %d of %d rewrites passed, %d of %d mistakes caught, %d of them named\n",
         program.c_str(), rewritesPassed, rewrites, caught, mistakes, named);
  // The README's row: rewrites passed with no finding, mistakes caught,
  // first finding among the teacher's words, exact mistake named, suite
  // mistakes with a catalog entry, first findings blaming what is not wrong.
  printf("| %s | %d of %d | %d of %d | %d of %d | %d of %d | %d of %d | %d |\n",
         program.c_str(), rewritesPassed, rewrites, caught, mistakes, named, caught, exact, caught,
         inCatalog, mistakes, wrongBlame);
  // Mistakes labelled as out of the probes' reach, and with no catalog
  // entry, are left out of the target, each with its reason above.
  EXPECT_GE(named, 0.85 * (caught - outOfReach))
      << program << ": the first finding names too few mistakes";
}

INSTANTIATE_TEST_SUITE_P(Solutions, ValidityGLTest,
                         testing::Values("sample_shader", "sample_spotlight", "sample_ward",
                                         "sample_texture", "sample_cartoon",
                                         "sample_environment_mapping", "sample_schlick",
                                         "sample_cook_torrance", "sample_ashikhmin",
                                         "sample_diffraction", "sample_texture_mipmap",
                                         "sample_stencil", "sample_perlin"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).substr(7);
                         });

}  // namespace
