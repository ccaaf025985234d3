// The catalog of known mistakes against the solutions it is written for:
// every entry must change its solution's own source (a text that is no
// longer there would silently leave a variant out, or draw the solution
// itself), compile, and name a word of the diagnosis' vocabulary; every
// solution has at least five mistakes of its own technique.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "Diagnosis.h"
#include "HeadlessContext.h"
#include "MistakeCatalog.h"
#include "Technique.h"

namespace {

const char* const kPrograms[] = {"sample_shader",         "sample_texture",
                                 "sample_spotlight",      "sample_cartoon",
                                 "sample_ashikhmin",      "sample_ward",
                                 "sample_schlick",        "sample_diffraction",
                                 "sample_cook_torrance",  "sample_environment_mapping",
                                 "sample_texture_mipmap", "sample_stencil",
                                 "sample_perlin"};

TEST(MistakeCatalogTest, EveryEntryChangesItsSolutionAndCompiles) {
  HeadlessContext context;
  std::string error;
  ASSERT_TRUE(context.create(16, 16, error)) << error;
  const std::vector<std::string>& words = Diagnosis::vocabulary();
  for (const char* program : kPrograms) {
    const std::vector<MistakeCatalog::Mistake> entries = MistakeCatalog::of(program);
    const std::string vert = MistakeCatalog::source(program, 'v'),
                      frag = MistakeCatalog::source(program, 'f');
    ASSERT_FALSE(vert.empty() || frag.empty()) << program;
    std::set<std::string> names;
    int ownTechnique = 0;
    const Technique& technique = Technique::of(program);
    for (const MistakeCatalog::Mistake& m : entries) {
      std::string v = vert, f = frag;
      EXPECT_TRUE(MistakeCatalog::apply(m, 'v', v) && MistakeCatalog::apply(m, 'f', f))
          << program << ": \"" << m.name << "\" does not apply";
      EXPECT_TRUE(v != vert || f != frag) << program << ": \"" << m.name << "\" changes nothing";
      EXPECT_TRUE(names.insert(m.name).second) << program << ": \"" << m.name << "\" twice";
      EXPECT_NE(std::find(words.begin(), words.end(), m.ingredient), words.end())
          << program << ": \"" << m.ingredient << "\" is not a word of the vocabulary";
      EXPECT_FALSE(m.check.empty()) << m.name;
      const bool techniqueWord = std::find(technique.words.begin(), technique.words.end(),
                                           m.ingredient) != technique.words.end();
      ownTechnique += techniqueWord;
    }
    EXPECT_GE(entries.size(), 5u) << program;
    // The techniques with words of their own have five mistakes in them.
    if (!technique.words.empty()) EXPECT_GE(ownTechnique, 5) << program;

    MistakeCatalog catalog(program);
    catalog.compile();
    EXPECT_EQ(catalog.mistakes().size(), entries.size())
        << program << ": an entry does not compile";
    for (size_t i = 0; i < catalog.mistakes().size(); ++i) EXPECT_NE(catalog.program(i), 0u);
  }
}

}  // namespace
