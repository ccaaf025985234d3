#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "Application.h"
#include "CurveFile.h"
#include "DrawState.h"
#include "GlTestWindow.h"
#include "MenuTable.h"
#include "Scene.h"
#include "ScriptedDialogs.h"
#include "VexelView.h"

namespace fs = std::filesystem;

namespace {
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

ChoiceProperty* choice(Model* model, const char* name) {
  for (Property* p : *model->getProperties()->getChildren())
    if (strcmp(p->getName(), name) == 0) return dynamic_cast<ChoiceProperty*>(p);
  return nullptr;
}

// The real program's window and scene, run from the shipped run folder
// (read only); files are written to a temporary folder.
class FileCommandsGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = fs::current_path();
    fs::current_path(VEXEL_RUN_DIR);
    dir = fs::temp_directory_path() / ("vexel-files-" + std::to_string(getpid()));
    fs::create_directories(dir);
    scene = new Scene;
    app.setModel(scene);
    app.show();
    pumpEvents(0.5);
  }
  void TearDown() override {
    fs::current_path(previous);
    fs::remove_all(dir);
  }
  std::string path(const char* name) { return (dir / name).string(); }
  // Picks a File menu row as a person would, through the menu bar.
  void pick(int row) { app.menuBar->picked(&menuTable[row]); }

  ScriptedDialogs dialogs;
  Application app;
  Scene* scene = nullptr;
  fs::path previous, dir;
};
}  // namespace

TEST_F(FileCommandsGLTest, SaveRaytracerFileWritesOneCameraBlockAndTheCone) {
  ASSERT_EQ(dialogs.alerts.size(), 0u);
  ChoiceProperty* shape = choice(scene, "Model Shape:");
  ASSERT_NE(shape, nullptr);
  shape->setValue(2);  // "Cylinder"
  dialogs.fileAnswers.push_back({0, path("scene.ray"), 0});
  pick(2);
  ASSERT_EQ(dialogs.choosers.size(), 1u);
  EXPECT_EQ(dialogs.choosers[0].title, "Save Raytracer File");
  EXPECT_EQ(dialogs.choosers[0].filter, "RAY File (*.ray)\t*.ray");
  EXPECT_EQ(dialogs.choosers[0].type, Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
  EXPECT_EQ(drawState().rayFile, nullptr);
  EXPECT_TRUE(dialogs.alerts.empty());

  std::string text = readAll(path("scene.ray"));
  EXPECT_EQ(text.rfind("QVT-raytracer 1.0\n\ncamera {\n\tposition = (", 0), 0u) << text;
  // The view is 550 × 600 and the camera's field of view 40°.
  EXPECT_NE(text.find("\taspectratio = 0.916667\n\tfov = 40.000000; }\n\n"), std::string::npos);
  EXPECT_NE(text.find("cone { height="), std::string::npos);
  size_t cameras = 0;
  for (size_t at = text.find("camera {"); at != std::string::npos;
       at = text.find("camera {", at + 1))
    ++cameras;
  EXPECT_EQ(cameras, 1u);

  // A second export truncates the first; the default sphere writes no record.
  shape->setValue(0);
  dialogs.fileAnswers.push_back({0, path("scene.ray"), 0});
  pick(2);
  text = readAll(path("scene.ray"));
  EXPECT_EQ(text.find("cone {"), std::string::npos);
  const std::string end = "fov = 40.000000; }\n\n";  // the camera block ends the file
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

TEST_F(FileCommandsGLTest, SaveRaytracerFileFailuresAndCancel) {
  pick(2);  // cancelled: nothing happens
  EXPECT_TRUE(dialogs.alerts.empty());
  EXPECT_TRUE(fs::is_empty(dir));

  // The alert says only that; the file and the system's reason are on
  // standard error.
  dialogs.fileAnswers.push_back({0, path("no-such-folder/scene.ray"), 0});
  testing::internal::CaptureStderr();
  pick(2);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0], "Error opening file.");
  EXPECT_NE(said.find("Error opening file " + path("no-such-folder/scene.ray") +
                      ": No such file or directory\n"),
            std::string::npos)
      << said;
  EXPECT_TRUE(fs::is_empty(dir));

  // A device that takes no bytes: opening works, the writes do not.
  dialogs.fileAnswers.push_back({0, "/dev/full", 0});
  pick(2);
  ASSERT_EQ(dialogs.alerts.size(), 2u);
  EXPECT_EQ(dialogs.alerts[1], "Could not write /dev/full.");
  EXPECT_EQ(drawState().rayFile, nullptr);
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(FileCommandsGLTest, ARayExportCutShortLeavesNoFileBehind) {
  openDefaultCurveFile();
  choice(scene, "Model Shape:")->setValue(6);  // "Revolution": a long polymesh
  // A file size limit makes the writes fail part-way, as a full disk would;
  // the signal it raises is ignored so that the write itself reports it.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*previousHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  dialogs.fileAnswers.push_back({0, path("cut.ray"), 0});
  pick(2);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previousHandler);
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0], "Could not write " + path("cut.ray") + ".");
  EXPECT_FALSE(fs::exists(path("cut.ray")));

  // Without the limit the same export is whole, and far longer than it.
  dialogs.fileAnswers.push_back({0, path("whole.ray"), 0});
  pick(2);
  EXPECT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_GT(fs::file_size(path("whole.ray")), 4096u);
}

TEST_F(FileCommandsGLTest, ChoosersOpenInTheRunFolderThenWhereTheLastFileWas) {
  // A ray file saved in the temporary folder, then one more cancelled.
  dialogs.fileAnswers.push_back({0, path("first.ray"), 0});
  pick(2);
  pick(2);
  // The curve chooser, twice: the second time after a file was picked.
  {
    std::ofstream out(path("line.apts"));
    out << "1 0\n1 2\n";
  }
  pick(1);
  dialogs.fileAnswers.push_back({0, path("line.apts"), 0});
  pick(1);
  pick(1);
  pick(3);  // the image chooser, cancelled
  openDefaultCurveFile();

  std::string run = fs::current_path().string();  // the run folder
  struct Expected {
    const char* title;
    std::string directory;
    int options;
  };
  const Expected expected[] = {
      {"Save Raytracer File", run, Fl_Native_File_Chooser::SAVEAS_CONFIRM},
      {"Save Raytracer File", dir.string(), Fl_Native_File_Chooser::SAVEAS_CONFIRM},
      {"Open Dense Point Sample File", run + "/curves", Fl_Native_File_Chooser::NO_OPTIONS},
      {"Open Dense Point Sample File", run + "/curves", Fl_Native_File_Chooser::NO_OPTIONS},
      {"Open Dense Point Sample File", dir.string(), Fl_Native_File_Chooser::NO_OPTIONS},
      {"Save Screenshot", run, Fl_Native_File_Chooser::SAVEAS_CONFIRM},
  };
  ASSERT_EQ(dialogs.choosers.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(dialogs.choosers[i].title, expected[i].title) << i;
    EXPECT_EQ(dialogs.choosers[i].directory, expected[i].directory) << i;
    EXPECT_EQ(dialogs.choosers[i].options, expected[i].options) << i;
  }
}

TEST_F(FileCommandsGLTest, LoadRevolutionCurveFileReplacesTheCurvesAndCancelKeepsThem) {
  {
    std::ofstream out(path("line.apts"));
    out << "1 0\n1 2\n";
  }
  dialogs.fileAnswers.push_back({0, path("line.apts"), 0});
  pick(1);
  ASSERT_EQ(dialogs.choosers.size(), 1u);
  EXPECT_EQ(dialogs.choosers[0].title, "Open Dense Point Sample File");
  EXPECT_EQ(dialogs.choosers[0].filter, "Dense Point Sample File (*.apts)\t*.apts");
  EXPECT_EQ(dialogs.choosers[0].type, Fl_Native_File_Chooser::BROWSE_FILE);
  for (auto& curve : revolutionCurves) {
    ASSERT_EQ(curve.size(), 2u);
    EXPECT_EQ(curve[1].y, 2);
  }

  pick(1);  // cancelled
  dialogs.fileAnswers.push_back({0, path("missing.apts"), 0});
  pick(1);  // unreadable: reported on the console, curves kept
  EXPECT_EQ(revolutionCurves[0].size(), 2u);
  EXPECT_TRUE(dialogs.alerts.empty());

  // Points that coincide are a curve, which sweeps no surface: it loads
  // without a word.
  {
    std::ofstream out(path("point.apts"));
    out << "1 1\n1 1\n";
  }
  dialogs.fileAnswers.push_back({0, path("point.apts"), 0});
  pick(1);
  EXPECT_TRUE(dialogs.alerts.empty());
  for (auto& curve : revolutionCurves) {
    ASSERT_EQ(curve.size(), 2u);
    EXPECT_EQ(curve[1].y, 1);
  }

  // A file that opens but holds no point (empty, or nothing finite) empties
  // the curves without a word either: the shape draws nothing.
  {
    std::ofstream out(path("nan.apts"));
    out << "nan nan\n";
  }
  { std::ofstream out(path("empty.apts")); }
  for (const char* name : {"empty.apts", "nan.apts"}) {
    dialogs.fileAnswers.push_back({0, path("point.apts"), 0});
    pick(1);
    ASSERT_EQ(revolutionCurves[0].size(), 2u);
    dialogs.fileAnswers.push_back({0, path(name), 0});
    pick(1);
    EXPECT_TRUE(dialogs.alerts.empty()) << name;
    for (auto& curve : revolutionCurves) EXPECT_TRUE(curve.empty()) << name;
  }
  openDefaultCurveFile();
}
