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
  // Two turns, each with both setups; the file's points are scaled to
  // --points, keeping their proportions.
  ASSERT_EQ(s.caseCount(), 4);
  EXPECT_EQ(s.cases()[3].name, "Teapot, view 2, narrow and near");
  EXPECT_DOUBLE_EQ(s.cases()[3].points, 2.5);

  // Without --points, a setup's points are shared by its cases.
  GradeSettings file;
  ASSERT_TRUE(planGrade(withFile(VEXEL_RUN_DIR "/cases/spotlight.toml"), file, error)) << error;
  double total = 0;
  for (const GradeSettings::Case& c : file.cases()) total += c.points;
  EXPECT_DOUBLE_EQ(total, 100);
}

// Every mistake the reader refuses, each with the whole message a teacher
// reads: where in the file, what is wrong, and what was probably meant.
TEST(CaseFileTest, MistakesAreRefusedWithTheirPlace) {
  struct Broken {
    const char* text;
    const char* message;  // the start of the error
  };
  const Broken table[] = {
      {"shapes = [\"Sphere\"\nviews = 2\n", "cases.toml:2:1:"},
      {"shape = [\"Sphere\"]\n",
       "cases.toml:1:9: unknown key \"shape\" (did you mean \"shapes\"?); the keys are reference, "
       "shapes, quality, size, tolerance, max_share, max_share_floor, points_per_case, views, "
       "setups"},
      {"points = 5\n",
       "cases.toml:1:10: unknown key \"points\" (did you mean \"points_per_case\"?)"},
      {"[[views]]\nname = \"v\"\nturns = 10\n",
       "cases.toml:3:9: unknown key \"turns\" in a view (did you mean \"turn\"?); the keys are "
       "name, turn, distance"},
      {"[[setups]]\nname = \"s\"\nshape = [\"Cube\"]\n",
       "cases.toml:3:9: unknown key \"shape\" in a setup (did you mean \"shapes\"?)"},
      {"shapes = [\"Sphere\", \"Donut\"]\n", "cases.toml:1:21: unknown shape \"Donut\""},
      // A share: a percentage in a string, or a fraction of at most 0.1.
      {"max_share = 0.5\n",
       "cases.toml:1:13: max_share = 0.5 is a fraction: 50 % of the pixels. For 0.5 %, write "
       "max_share = \"0.5%\" or max_share = 0.005; for 50 %, write max_share = \"50%\""},
      {"max_share_floor = 1\n",
       "cases.toml:1:19: max_share_floor = 1 is a fraction: 100 % of the pixels. For 1 %, write "
       "max_share_floor = \"1%\" or max_share_floor = 0.01"},
      {"max_share = \"0.5 percent\"\n",
       "cases.toml:1:13: max_share must be a percentage from \"0%\" to \"100%\" or a fraction from "
       "0 "
       "to 0.1, not \"0.5 percent\""},
      {"max_share = nan\n", "cases.toml:1:13: max_share must be a percentage such as \"0.5%\""},
      {"[[views]]\nturn = 10\n", "cases.toml:1:1: a view needs a name"},
      // A view given only a name is the start view again.
      {"[[views]]\nname = \"view 1\"\n[[views]]\nname = \"view 2\"\n",
       "cases.toml:3:1: the view \"view 2\" has the same camera as \"view 1\": give it another "
       "turn or distance"},
      {"[[views]]\nname = \"a\"\nturn = -90\n[[views]]\nname = \"b\"\nturn = 270\n",
       "cases.toml:4:1: the view \"b\" has the same camera as \"a\""},
      {"[[setups]]\nname = \"s\"\nviews = [\"close-up\"]\n",
       "cases.toml:1:1: setup \"s\" names the view \"close-up\", which the file's [[views]] do "
       "not have"},
      {"[[setups]]\nname = \"s\"\n[setups.\"Spot Lamp\"]\n\"Cutoff\" = 20\n",
       "cases.toml:4:12: unknown item \"Spot Lamp\" in setup \"s\" (did you mean \"Spot "
       "Light\"?); the model tree has \"Point Light\", \"Directional Light\", \"Spot Light\", "
       "\"Scene\""},
      {"[[setups]]\nname = \"s\"\n[setups.\"Spot Light\"]\n\"Attenuation ^ 5\" = 0.5\n",
       "cases.toml:4:21: unknown control \"Spot Light\" \"Attenuation ^ 5\" in setup \"s\"; "
       "\"Spot Light\" has \"This light is on\", \"Diffuse\", \"Specular\", \"Ambient\", \"Light "
       "X\", \"Light Y\", \"Light Z\", \"Quadratic Attenuation ^ 5\", \"Linear Attenuation ^ 5\", "
       "\"Constant Attenuation ^ 5\", \"Spotlight X\""},
      {"[[setups]]\nname = \"s\"\n[setups.\"Spot Light\"]\n\"Cut off\" = 20\n",
       "cases.toml:4:13: unknown control \"Spot Light\" \"Cut off\" in setup \"s\" (did you mean "
       "\"Cutoff\"?)"},
      {"[[setups]]\nname = \"s\"\n[setups.\"Spot Light\"]\n\"Cutoff\" = 120\n",
       "cases.toml:4:12: \"Spot Light\" \"Cutoff\" in setup \"s\" must be from 0 to 90, not 120"},
      {"[[setups]]\nname = \"s\"\n[setups.\"Spot Light\"]\n\"Cutoff\" = nan\n",
       "cases.toml:4:12: \"Cutoff\" needs a number, not nan or inf"},
      {"[[setups]]\nname = \"s\"\n[setups.Scene]\n\"Specular Color\" = [1, nan, 0]\n",
       "cases.toml:4:24: a colour's channels must be numbers from 0 to 1"},
      {"[[setups]]\nname = \"s\"\n[setups.Scene]\n\"Specular Color\" = [1, 2, 0]\n",
       "cases.toml:4:20: \"Scene\" \"Specular Color\" in setup \"s\" needs channels from 0 to 1, "
       "not 2"},
      {"[[setups]]\nname = \"s\"\n[setups.Scene]\n\"Specular Color\" = 1\n",
       "cases.toml:4:20: \"Scene\" \"Specular Color\" in setup \"s\" needs a colour"},
      {"[[setups]]\nname = \"s\"\n[setups.Scene]\n\"Model Shape:\" = \"Cube\"\n",
       "cases.toml:4:18: \"Scene\" \"Model Shape:\" in setup \"s\" is chosen by each case"},
      {"[[setups]]\nname = \"s\"\nreferences = [\"Spotlight\"]\n",
       "cases.toml:3:14: setup \"s\" names the reference \"Spotlight\""},
      {"reference = \"Phong\"\n", "cases.toml:1:13: the reference \"Phong\" is not a solution"},
      // Nothing to grade: the only setup is limited to a shape not drawn.
      {"shapes = [\"Teapot\"]\n[[setups]]\nname = \"s\"\nshapes = [\"Sphere\"]\n",
       "cases.toml:4:10: no case to grade: each setup for Solution Shader (textureless) is "
       "limited to shapes or views the run does not draw (it draws Teapot)"},
      // Points for some setups and not others.
      {"[[setups]]\nname = \"a\"\npoints = 10\n[[setups]]\nname = \"b\"\n",
       "cases.toml:4:1: setup \"b\" has no points, but setup \"a\" has: give every setup points, "
       "or points_per_case for the others"},
      // Joined names that meet: "close" + "up light" and "close up" + "light".
      {"shapes = [\"Sphere\"]\n[[views]]\nname = \"close\"\n[[views]]\nname = \"close up\"\n"
       "distance = 4\n[[setups]]\nname = \"up light\"\n[[setups]]\nname = \"light\"\n",
       "cases.toml:9:1: the cases \"Sphere, close, up light\" and \"Sphere, close up, light\" "
       "would "
       "both be named \"sphere-close-up-light\" in the pictures: rename a view or a setup"},
  };
  for (const Broken& b : table) {
    TempFolder temp;
    std::string path = temp.file("cases.toml");
    std::ofstream(path) << b.text;
    GradeSettings settings;
    std::string error;
    EXPECT_FALSE(planGrade(withFile(path), settings, error)) << b.text;
    // Messages name the file as it was given.
    std::string expected = path.substr(0, path.size() - 10) + b.message;
    EXPECT_EQ(error.substr(0, expected.size()), expected) << b.text << "\ngot: " << error;
  }
}

// What the reader accepts beside the plain forms: shares as percentages,
// points scaled to a total given on the command line.
TEST(CaseFileTest, SharesAsPercentagesAndPointsScaledToATotal) {
  TempFolder temp;
  std::string path = temp.file("cases.toml");
  std::ofstream(path) << "shapes = [\"Sphere\"]\nmax_share = \"0.5%\"\nmax_share_floor = 0.02\n"
                         "[[setups]]\nname = \"a\"\npoints = 10\n[[setups]]\nname = \"b\"\n"
                         "points = 30\n";
  GradeSettings settings;
  std::string error;
  ASSERT_TRUE(planGrade(withFile(path), settings, error)) << error;
  EXPECT_DOUBLE_EQ(settings.maxShare, 0.005);
  EXPECT_DOUBLE_EQ(settings.maxShareFloor, 0.02);
  std::vector<double> points;
  for (const GradeSettings::Case& c : settings.cases()) points.push_back(c.points);
  // Three views, two setups: each setup's points shared by its three cases.
  ASSERT_EQ(points.size(), 6u);
  EXPECT_DOUBLE_EQ(points[0], 10.0 / 3);
  EXPECT_DOUBLE_EQ(points[1], 10.0);

  GradeOptions scaled = withFile(path);
  scaled.points = 100;
  scaled.given.insert("--points");
  ASSERT_TRUE(planGrade(scaled, settings, error)) << error;
  double a = 0, b = 0;
  for (const GradeSettings::Case& c : settings.cases()) (c.setup == 0 ? a : b) += c.points;
  EXPECT_DOUBLE_EQ(a, 25);
  EXPECT_DOUBLE_EQ(b, 75);

  // No points in the file: the total shared evenly.
  std::ofstream(path) << "shapes = [\"Sphere\", \"Cube\"]\n";
  ASSERT_TRUE(planGrade(withFile(path), settings, error)) << error;
  for (double p : settings.casePoints) EXPECT_DOUBLE_EQ(p, 100.0 / 6);
}

// Partial credit: the findings' words and their points reach the settings
// (and so every result); a word without a number is refused at its place.
TEST(CaseFileTest, DeductionsReachTheSettings) {
  TempFolder temp;
  std::string path = temp.file("cases.toml");
  std::ofstream(path) << "shapes = [\"Sphere\"]\n"
                         "deduct = { \"anisotropic normalisation\" = 2, \"anisotropic axes\" = 3 }\n";
  GradeSettings settings;
  std::string error;
  ASSERT_TRUE(planGrade(withFile(path), settings, error)) << error;
  ASSERT_EQ(settings.deductions.size(), 2u);
  EXPECT_DOUBLE_EQ(settings.deductions["anisotropic axes"], 3);
  EXPECT_DOUBLE_EQ(settings.deductions["anisotropic normalisation"], 2);

  std::ofstream(path) << "deduct = { \"specular\" = \"two\" }\n";
  EXPECT_FALSE(planGrade(withFile(path), settings, error));
  EXPECT_EQ(error.rfind(path + ":1:", 0), 0u) << error;
  std::ofstream(path) << "deduct = 2\n";
  EXPECT_FALSE(planGrade(withFile(path), settings, error));
  EXPECT_NE(error.find("deduct must be a table"), std::string::npos) << error;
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
  // The options' help says nothing of the file: its reference does.
  EXPECT_NE(text.find("See \"Cases file reference\" in 'man vexel-grade'"), std::string::npos)
      << text;
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
