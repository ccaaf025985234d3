// Reference frames drawn once per run: the frames the run shares are the
// very frames a worker draws itself, a worker grades against the shared
// frame when there is one, and a file that is not a frame of the run's size
// is never read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../draw/TempFolder.h"
#include "CaseRenderer.h"
#include "GradeOptions.h"
#include "GradePlan.h"
#include "ReferenceFrame.h"
#include "Worker.h"

namespace fs = std::filesystem;

namespace {

// The built-in cases (every shape, view and setup) in small frames.
GradeSettings smallSettings() {
  GradeSettings settings;
  std::string error;
  EXPECT_TRUE(planGrade(GradeOptions(), settings, error)) << error;
  settings.width = 96;
  settings.height = 80;
  return settings;
}

// Runs `body` in a worker process, as the grader does: each process has
// a driver of its own, and its working folder (a fresh one under `temp`
// holding the shipped student pair or `student`'s pair). Returns its exit
// status.
int inWorker(const TempFolder& temp, const std::function<int()>& body,
             const std::string& student = VEXEL_RUN_DIR "/shader") {
  static int serial = 0;
  const std::string work = temp.file("work-" + std::to_string(++serial));
  fs::create_directories(work);
  for (const char* suffix : {".vert", ".frag"})
    fs::copy_file(student + suffix, work + "/shader" + suffix);
  Worker worker;
  std::string error;
  bool started = worker.start(
      [&]() {
        std::string failed;
        if (!Worker::enterWorkDir(VEXEL_RUN_DIR, work, failed)) return 90;
        return body();
      },
      600, 0, error);
  EXPECT_TRUE(started) << error;
  while (started && !worker.poll()) usleep(10000);
  const ChildProcess::Ending& end = worker.ending();
  return !worker.timedOut() && end.exited ? end.code : -1;
}

TEST(ReferenceFramesGLTest, SharedFramesAreTheFramesAWorkerDraws) {
  TempFolder temp;
  const GradeSettings settings = smallSettings();
  const std::string shared = temp.file("shared"), own = temp.file("own");
  fs::create_directories(shared);
  fs::create_directories(own);
  ASSERT_EQ(inWorker(temp,
                     [&]() {
                       CaseRenderer once(settings);
                       std::string error;
                       return once.setUp(error) && once.drawReferences(shared, error) ? 0 : 1;
                     }),
            0);
  // A worker's own drawing: the student's frame, then the reference's and
  // the floor's.
  const std::vector<GradeSettings::Case> cases = settings.cases();
  ASSERT_GT(settings.setups.size(), 1u);
  ASSERT_EQ(inWorker(temp,
                     [&]() {
                       CaseRenderer worker(settings);
                       std::string error;
                       if (!worker.setUp(error) || !worker.loadStudent(error)) return 1;
                       std::vector<std::uint8_t> pixels, onFloor;
                       std::vector<std::uint32_t> depth, floor;
                       for (const GradeSettings::Case& c : cases) {
                         worker.prepareCase(c);
                         worker.drawFrame(true, c);
                         worker.readFrame(pixels, depth);
                         worker.drawFrame(false, c);
                         worker.readFrame(pixels, depth);
                         worker.drawFloorDepth(c, floor);
                         CaseRenderer::floorPixels(depth, floor, onFloor);
                         if (!ReferenceFrame::write(own + "/" + c.id + ".frame", settings.width,
                                                    settings.height, pixels.data(), depth.data(),
                                                    onFloor.data(), error))
                           return 2;
                       }
                       return 0;
                     }),
            0);
  for (const GradeSettings::Case& c : cases) {
    const std::string file = shared + "/" + c.id + ".frame";
    const std::string frame = temp.read("shared/" + c.id + ".frame");
    EXPECT_EQ(frame.size(), size_t(settings.width * settings.height * 9)) << c.id;
    EXPECT_TRUE(frame == temp.read("own/" + c.id + ".frame")) << c.id;
    // Workers read the frame; none may change it for the others.
    struct stat status;
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0222, 0u) << file << " is writable";
    EXPECT_TRUE(fs::exists(shared + "/" + c.id + "-reference.png")) << c.id;
  }
}

TEST(ReferenceFramesGLTest, WorkerGradesAgainstTheSharedFrameWhenThereIsOne) {
  TempFolder temp;
  GradeSettings settings = smallSettings();
  settings.shapes = {"Sphere"};
  settings.views.resize(1);
  settings.setups.resize(1);
  ASSERT_EQ(settings.cases().size(), 1u);
  const GradeSettings::Case sphere = settings.cases()[0];
  // The student's program is the reference's: against its own frames the
  // case has nothing different.
  const std::string solution = VEXEL_RUN_DIR "/../shaders/glsl/sample_shader";
  struct Case {
    const char* what;
    int width;       // of a white shared frame, all of it the shape; 0: none
    bool different;  // the case must differ
  };
  for (const Case& c : {Case{"drawn by the worker itself (no frame)", 0, false},
                        Case{"a shared white frame", 96, true},
                        Case{"a white frame of another size, not read", 80, false}}) {
    const std::string shared = temp.file(std::string("shared-") + std::to_string(c.width));
    fs::create_directories(shared + "/results");
    std::string error;
    if (c.width > 0) {
      std::vector<std::uint8_t> pixels(size_t(c.width) * 80 * 4, 255);
      std::vector<std::uint32_t> depth(size_t(c.width) * 80, 0);
      std::vector<std::uint8_t> onFloor(size_t(c.width) * 80, 0);
      ASSERT_TRUE(ReferenceFrame::write(shared + "/" + sphere.id + ".frame", c.width, 80,
                                        pixels.data(), depth.data(), onFloor.data(), error))
          << error;
    }
    settings.sharedPictures = shared;
    // The case's share, in hundredths, is the worker's exit status.
    int share = inWorker(
        temp,
        [&]() {
          CaseRenderer worker(settings);
          std::string failed;
          CaseResult result;
          // Set up as a worker of a sharing run is: without the reference's
          // program, which a missing frame must then bring in.
          if (!worker.setUp(failed, false) || !worker.loadStudent(failed) ||
              !worker.gradeCase(sphere, shared + "/results", result, failed) ||
              !worker.finishPictures(failed) || result.covered == 0)
            return 101;
          return int(result.shareCase * 100);
        },
        solution);
    EXPECT_NE(share, 101) << c.what;
    EXPECT_EQ(share > 50, c.different) << c.what << ": " << share;
    EXPECT_EQ(share == 0, !c.different) << c.what << ": " << share;
  }
}

TEST(ReferenceFramesTest, OnlyAFrameOfTheRunsSizeMaps) {
  TempFolder temp;
  std::vector<std::uint8_t> pixels(4 * 2 * 4);
  std::vector<std::uint32_t> depth(4 * 2);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 7);
  std::vector<std::uint8_t> onFloor = {1, 0, 0, 1, 1, 0, 1, 0};
  for (size_t i = 0; i < depth.size(); ++i) depth[i] = std::uint32_t(i) * 0x01010100u;
  std::string error;
  const std::string file = temp.file("a.frame");
  ASSERT_TRUE(ReferenceFrame::write(file, 4, 2, pixels.data(), depth.data(), onFloor.data(), error))
      << error;
  EXPECT_FALSE(fs::exists(file + ".part"));

  ReferenceFrame frame;
  ASSERT_TRUE(frame.map(file, 4, 2));
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), frame.pixels()));
  EXPECT_TRUE(std::equal(depth.begin(), depth.end(), frame.depth()));
  EXPECT_TRUE(std::equal(onFloor.begin(), onFloor.end(), frame.onFloor()));
  EXPECT_FALSE(frame.map(file, 2, 2));
  EXPECT_FALSE(frame.mapped());
  EXPECT_FALSE(frame.map(file, 4, 3));
  EXPECT_FALSE(frame.map(temp.file("missing.frame"), 4, 2));
  EXPECT_FALSE(frame.map(temp.path, 4, 2));
  // Where the folder cannot take it, the failure says which file.
  EXPECT_FALSE(ReferenceFrame::write(temp.file("no/such/folder.frame"), 4, 2, pixels.data(),
                                     depth.data(), onFloor.data(), error));
  EXPECT_NE(error.find("folder.frame"), std::string::npos) << error;
}

}  // namespace
