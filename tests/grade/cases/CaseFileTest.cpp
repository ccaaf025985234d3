// The cases file: the shipped ones plan as they are, a broken or mistaken
// one is refused with its place in the file, and the command line wins.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "../../draw/TempFolder.h"
#include "CaseFile.h"
#include "GradePlan.h"

namespace fs = std::filesystem;

namespace {

GradeOptions withFile(const std::string& path) {
  GradeOptions options;
  options.casesFile = path;
  return options;
}

TEST(CaseFileTest, ShippedFilesPlanWithTheirSetups) {
  int files = 0;
  for (const auto& entry : fs::directory_iterator(VEXEL_RUN_DIR "/cases")) {
    GradeSettings settings;
    std::string error;
    EXPECT_TRUE(planGrade(withFile(entry.path()), settings, error))
        << entry.path() << ": " << error;
    EXPECT_GT(settings.caseCount(), 0) << entry.path();
    ++files;
  }
  EXPECT_GE(files, 6);

  // The built-in cases are default.toml: setups for the reference only.
  GradeSettings plain, ward;
  std::string error;
  ASSERT_TRUE(planGrade(GradeOptions(), plain, error)) << error;
  GradeOptions wardOptions;
  wardOptions.reference = "sample_ward";
  wardOptions.given.insert("--reference");
  ASSERT_TRUE(planGrade(wardOptions, ward, error)) << error;
  EXPECT_EQ(plain.caseCount(), 36);
  EXPECT_EQ(ward.caseCount(), 44);
  std::vector<GradeSettings::Case> cases = plain.cases();
  EXPECT_EQ(cases[0].name, "Sphere, view 1, aimed spot");
  EXPECT_EQ(cases[0].id, "sphere-1-aimed-spot");
  EXPECT_EQ(cases[1].name, "Sphere, view 1, back light");
  EXPECT_EQ(cases.back().id, "revolution-close-up-aimed-spot");
}

TEST(CaseFileTest, CommandLineWinsOverTheFile) {
  GradeOptions options;
  const char* argv[] = {"vexel-grade", "--shapes", "teapot",   "--views", "2",
                        "--max-share", "2%",       "--points", "10",      "folder"};
  std::string error;
  ASSERT_TRUE(options.parse(10, const_cast<char**>(argv), error)) << error;
  options.casesFile = VEXEL_RUN_DIR "/cases/spotlight.toml";
  GradeSettings s;
  ASSERT_TRUE(planGrade(options, s, error)) << error;
  EXPECT_EQ(s.reference, "Spotlight Shader");
  EXPECT_EQ(s.shapes, std::vector<std::string>{"Teapot"});
  EXPECT_DOUBLE_EQ(s.maxShare, 0.02);
  EXPECT_DOUBLE_EQ(s.maxShareFloor, 0.02);
  // Two turns, each with both setups; the file's points give way to --points.
  ASSERT_EQ(s.caseCount(), 4);
  EXPECT_EQ(s.cases()[3].name, "Teapot, view 2, narrow and near");
  EXPECT_LT(s.cases()[3].points, 0);

  // Without --points, a setup's points are shared by its cases.
  GradeSettings file;
  ASSERT_TRUE(planGrade(withFile(VEXEL_RUN_DIR "/cases/spotlight.toml"), file, error)) << error;
  double total = 0;
  for (const GradeSettings::Case& c : file.cases()) total += c.points;
  EXPECT_DOUBLE_EQ(total, 100);
}

TEST(CaseFileTest, MistakesAreRefusedWithTheirPlace) {
  struct Broken {
    const char* text;
    const char* message;
  };
  const std::string setup = "[[setups]]\nname = \"s\"\n";
  for (const Broken& b : {
           Broken{"shapes = [\"Sphere\"\nviews = 2\n", "cases.toml:2:1:"},
           Broken{"shape = [\"Sphere\"]\n", "cases.toml:1:9: unknown key \"shape\""},
           Broken{"shapes = [\"Sphere\", \"Donut\"]\n", "cases.toml:1:21: unknown shape \"Donut\""},
           Broken{"max_share = 5\n", "cases.toml:1:13: max_share must be a number from 0 to 1"},
           Broken{"[[views]]\nturn = 10\n", "cases.toml:1:1: a view needs a name"},
           Broken{"[[setups]]\nname = \"s\"\nviews = [\"close-up\"]\n",
                  "names the view \"close-up\", which the file's [[views]] do not have"},
           Broken{"[[setups]]\nname = \"s\"\n[setups.\"Spot Lamp\"]\n\"Cutoff\" = 20\n",
                  "unknown item \"Spot Lamp\" in setup \"s\""},
           Broken{"[[setups]]\nname = \"s\"\n[setups.\"Spot Light\"]\n\"Cut off\" = 20\n",
                  "unknown control \"Spot Light\" \"Cut off\" (line 4, column 13)"},
           Broken{"[[setups]]\nname = \"s\"\n[setups.\"Spot Light\"]\n\"Cutoff\" = 120\n",
                  "\"Spot Light\" \"Cutoff\" (line 4, column 12) in setup \"s\" must be from 0 "
                  "to 90, not 120"},
           Broken{"[[setups]]\nname = \"s\"\n[setups.Scene]\n\"Specular Color\" = [1, 2, 0]\n",
                  "needs channels from 0 to 1, not 2"},
           Broken{"[[setups]]\nname = \"s\"\n[setups.Scene]\n\"Specular Color\" = 1\n",
                  "needs a colour"},
           Broken{"[[setups]]\nname = \"s\"\n[setups.Scene]\n\"Model Shape:\" = \"Cube\"\n",
                  "is chosen by each case"},
           Broken{"[[setups]]\nname = \"s\"\nreferences = [\"Spotlight\"]\n",
                  "names the reference \"Spotlight\""},
       }) {
    TempFolder temp;
    std::string path = temp.file("cases.toml");
    std::ofstream(path) << b.text;
    GradeSettings settings;
    std::string error;
    EXPECT_FALSE(planGrade(withFile(path), settings, error)) << b.text;
    EXPECT_NE(error.find(b.message), std::string::npos) << b.text << "\ngot: " << error;
  }
}

// A broken file costs nothing: a usage error before any grade.
TEST(CaseFileTest, ProgramRefusesABrokenFileBeforeGrading) {
  TempFolder temp;
  std::string path = temp.file("cases.toml");
  std::ofstream(path) << "shapes = [\"Sphere\"\nviews = 2\n";
  std::string out = temp.file("report");
  std::string command = std::string(VEXEL_GRADE_PROGRAM) + " --cases " + path + " --out " + out +
                        " " + VEXEL_RUN_DIR + " > " + temp.file("out.txt") + " 2>&1";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(temp.file("out.txt"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("cases.toml:2:1:"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
