#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "Camera.h"
#include "GradeResult.h"
#include "HeadlessContext.h"
#include "ReferenceFrame.h"
#include "Scene.h"
#include "SceneControls.h"

// Draws the cases of one grade in a headless context with the window's own
// scene and camera: for each case (a shape, a view and a setup of the
// scene's controls), a frame with the student's program and one with the
// reference, compared and saved as pictures. The
// files the scene reads ("checkers.png", the curve, the shader sources) come
// from the working directory, as in the window.
class CaseRenderer {
 public:
  explicit CaseRenderer(const GradeSettings& settings);
  ~CaseRenderer();
  CaseRenderer(const CaseRenderer&) = delete;
  CaseRenderer& operator=(const CaseRenderer&) = delete;

  // The context, the texture, the curve, the cube map and the reference
  // program. Returns false with the reason in `error`. A worker of a run
  // that shares the reference frames draws no reference: it passes
  // `withReference` false, and the program is compiled only if a shared
  // frame turns out to be missing.
  bool setUp(std::string& error, bool withReference = true);
  // Compiles and links the student's pair. Returns false with the driver's
  // log (file names and line numbers kept) in `log`.
  bool loadStudent(std::string& log);
  // Draws one case and starts comparing its frames into `result` and
  // writing its three pictures into `folder`; that work goes on while the
  // next case is drawn, and `result` is complete once finishPictures() (or
  // the next gradeCase()) has returned, so it must stay in place until
  // then. Returns false with a message when an earlier case's pictures
  // could not be written.
  bool gradeCase(const GradeSettings::Case& c, const std::string& folder, CaseResult& result,
                 std::string& error);
  // Waits for the case still being compared and written.
  bool finishPictures(std::string& error);
  // The processor time spent writing the cases' pictures so far, in
  // seconds.
  double pictureSeconds() const { return pictureTime.load(); }
  // Draws the reference frame of every case once for the whole run, into
  // `folder`: the frame ("<case id>.frame", see ReferenceFrame) and its
  // picture ("<case id>-reference.png"). Workers given that folder (as the
  // settings' shared folder) then draw only the student's frames. With an
  // empty `folder`, only draws them. Returns false with a message when a
  // file cannot be written or the reference draws nothing in a case.
  bool drawReferences(const std::string& folder, std::string& error);

  // Sets the scene's controls to the case's setup and places the camera
  // for its view.
  void prepareCase(const GradeSettings::Case& c);
  // One frame of the prepared case with the student's program (true) or
  // the reference's, into the framebuffer.
  void drawFrame(bool student, const GradeSettings::Case& c);
  // The depth of the floor alone, drawn without colour, for telling the
  // floor's pixels from the shape's.
  void drawFloorDepth(const GradeSettings::Case& c, std::vector<std::uint32_t>& depth);
  // Reads back the framebuffer: four-byte pixels and depths as unsigned
  // ints (the far plane is all ones).
  void readFrame(std::vector<std::uint8_t>& pixels, std::vector<std::uint32_t>& depth);
  // Whether a frame read back holds any pixel nearer than the far plane.
  static bool drewAnything(const std::vector<std::uint32_t>& depth);
  void readDepth(std::vector<std::uint32_t>& depth);
  // The pixels where the reference's nearest surface is the floor (1),
  // from the reference's depths and the floor's alone.
  static void floorPixels(const std::vector<std::uint32_t>& reference,
                          const std::vector<std::uint32_t>& floor,
                          std::vector<std::uint8_t>& onFloor);
  Scene& getScene() { return scene; }
  // The scene's controls, for drawing a case with further values over its
  // setup (after prepareCase()).
  SceneControls& getControls() { return controls; }
  // Compiles the reference's program if it is not yet; false with the
  // reason in `error`.
  bool loadReference(std::string& error);

 private:
  void placeCamera(const GradeSettings::Case& c);
  static bool writeReference(const std::string& path, const std::string& shared, int w, int h,
                             const std::uint8_t* pixels, std::string& error);
  // The frames and pictures of a case. Two sets take turns: one is
  // compared and written out while the next case is drawn into the other.
  // The reference's side is the run's shared frame where there is one.
  struct Pictures {
    std::vector<std::uint8_t> student, reference, difference, signedDifference;
    std::vector<std::uint32_t> studentDepth, referenceDepth, floorDepth;
    std::vector<std::uint8_t> onFloor;
    ReferenceFrame shared;
  };

  GradeSettings settings;
  HeadlessContext context;
  Scene scene;
  SceneControls controls;
  Camera camera;
  float startDistance;
  Pictures pictures[2];
  int current;
  bool referenceLoaded = false;
  std::future<std::string> pending;
  std::atomic<double> pictureTime{0};  // the error of the write under way, empty on success
};
