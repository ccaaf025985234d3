#include "CaseRenderer.h"

#include <time.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>

#include "CurveFile.h"
#include "Dialogs.h"
#include "DrawState.h"
#include "FrameDifference.h"
#include "GradeOptions.h"
#include "PngWriter.h"

namespace fs = std::filesystem;

namespace {
// Alerts become the grade's log instead of windows nobody would close.
std::string alertLog;
void recordAlert(const char* message) {
  if (!alertLog.empty()) alertLog += "\n";
  alertLog += message;
}

int qualityLevel(const std::string& quality) {
  if (quality == "High") return High;
  if (quality == "Low") return Low;
  if (quality == "Poor") return Poor;
  return Medium;
}
}  // namespace

// Where the floor alone lies at the same depth. The floor drawn by a
// program and by the fixed pipeline may round its depth apart by a few
// steps; the shape is always a good way in front of it.
void CaseRenderer::floorPixels(const std::vector<std::uint32_t>& reference,
                               const std::vector<std::uint32_t>& floor,
                               std::vector<std::uint8_t>& onFloor) {
  const std::uint32_t kSlack = 64;  // of 2^24 depth steps
  onFloor.resize(floor.size());
  for (size_t i = 0; i < floor.size(); ++i) {
    const std::uint32_t f = floor[i] >> 8, r = reference[i] >> 8;
    onFloor[i] = f < 0xFFFFFFu && r + kSlack >= f;
  }
}

// The reference picture at `path`: a hard link to the run's shared copy
// at `shared`, which the first worker to get there writes (under a name of
// its own, then renamed, so that no worker links a half-written file; two
// workers racing write the same bytes). Where no link can be made, or
// without a shared folder, the picture is written at `path` itself.
bool CaseRenderer::writeReference(const std::string& path, const std::string& shared, int w, int h,
                                  const std::uint8_t* pixels, std::string& error) {
  std::error_code ec;
  if (!shared.empty() && !fs::exists(shared, ec)) {
    const std::string mine = shared + "." + std::to_string(getpid());
    if (PngWriter::writeRGB(mine, w, h, pixels, error)) fs::rename(mine, shared, ec);
    fs::remove(mine, ec);
  }
  if (!shared.empty() && fs::exists(shared, ec)) {
    fs::remove(path, ec);
    fs::create_hard_link(shared, path, ec);
    if (!ec) return true;
  }
  return PngWriter::writeRGB(path, w, h, pixels, error);
}

namespace {
double threadSeconds() {
  timespec t = {};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
}  // namespace

CaseRenderer::CaseRenderer(const GradeSettings& settings)
    : settings(settings),
      controls(scene.getProperties()),
      camera(settings.width, settings.height),
      startDistance(camera.distance()),
      current(0) {}

CaseRenderer::~CaseRenderer() {
  std::string ignored;
  finishPictures(ignored);
}

bool CaseRenderer::finishPictures(std::string& error) {
  if (!pending.valid()) return true;
  std::string failed = pending.get();
  if (failed.empty()) return true;
  error = failed;
  return false;
}

bool CaseRenderer::setUp(std::string& error, bool withReference) {
  dialogHandlers().alert = recordAlert;
  if (!context.create(settings.width, settings.height, error)) return false;
  setQuality(qualityLevel(settings.quality));
  // The student's program gets, besides its brightness, whatever the
  // reference's program receives, under the same names.
  scene.setStudentReference(settings.referenceChoice);
  scene.setClock(float(settings.time));
  openDefaultCurveFile();
  alertLog.clear();
  try {
    scene.loadForChoice(settings.referenceChoice, false);
  } catch (...) {
    error = "the reference \"" + settings.reference + "\" cannot be used: " + alertLog;
    return false;
  }
  return !withReference || loadReference(error);
}

bool CaseRenderer::loadReference(std::string& error) {
  if (referenceLoaded) return true;
  alertLog.clear();
  try {
    scene.loadProgramOfChoice(settings.referenceChoice);
  } catch (...) {
    error = "the reference \"" + settings.reference + "\" cannot be used: " + alertLog;
    return false;
  }
  referenceLoaded = true;
  return true;
}

bool CaseRenderer::loadStudent(std::string& log) {
  alertLog.clear();
  try {
    scene.loadStudentProgram();
  } catch (...) {
    log = alertLog;
    return false;
  }
  return true;
}

void CaseRenderer::prepareCase(const GradeSettings::Case& c) {
  controls.apply(settings.setups[size_t(c.setup)]);
  const GradeView& view = settings.views[size_t(c.view)];
  camera.setDistance(view.distance > 0 ? float(view.distance) : startDistance);
  scene.setModelShape(c.shape);
}

void CaseRenderer::placeCamera(const GradeSettings::Case& c) {
  camera.setViewport(settings.width, settings.height);
  camera.applyProjection();
  camera.applyView();
  // The other views: the camera carried round the vertical axis through the
  // target, the lights staying where they are in the world.
  const double turn = settings.views[size_t(c.view)].turn;
  if (turn != 0) glRotatef(-float(turn), 0, 1, 0);
}

void CaseRenderer::drawFrame(bool student, const GradeSettings::Case& c) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  placeCamera(c);
  scene.setShaderChoice(student ? Scene::studentChoice() : settings.referenceChoice);
  scene.draw();
}

void CaseRenderer::drawFloorDepth(const GradeSettings::Case& c, std::vector<std::uint32_t>& depth) {
  // A shape outside "Model Shape:" draws the floor alone; the fixed
  // pipeline places it as the programs do, and no colour is written.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glClear(GL_DEPTH_BUFFER_BIT);
  placeCamera(c);
  scene.setModelShape(GradeOptions::shapeCount());
  scene.setShaderChoice(0);
  scene.draw();
  scene.setModelShape(c.shape);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  readDepth(depth);
}

void CaseRenderer::readFrame(std::vector<std::uint8_t>& pixels, std::vector<std::uint32_t>& depth) {
  const size_t count = size_t(settings.width) * size_t(settings.height);
  pixels.resize(count * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, settings.width, settings.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  readDepth(depth);
}

void CaseRenderer::readDepth(std::vector<std::uint32_t>& depth) {
  depth.resize(size_t(settings.width) * size_t(settings.height));
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  // Depth and stencil packed as the framebuffer keeps them (depth in the top
  // 24 bits), so the driver copies rather than converts: the comparison only
  // asks whether a pixel is nearer than the far plane.
  glReadPixels(0, 0, settings.width, settings.height, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
               depth.data());
}

bool CaseRenderer::drewAnything(const std::vector<std::uint32_t>& depth) {
  // A 24-bit depth of 1.0 reads back as all ones; a nearer one has a zero
  // among its top 24 bits.
  for (std::uint32_t d : depth)
    if (d < 0xFFFFFF00u) return true;
  return false;
}

bool CaseRenderer::drawReferences(const std::string& folder, std::string& error) {
  const int w = settings.width, h = settings.height;
  for (const GradeSettings::Case& c : settings.cases()) {
    Pictures& p = pictures[current];
    prepareCase(c);
    drawFrame(false, c);
    readFrame(p.reference, p.referenceDepth);
    // A case the reference leaves empty would compare nothing.
    if (!drewAnything(p.referenceDepth)) {
      std::string ignored;
      finishPictures(ignored);
      error = "the reference \"" + settings.reference + "\" draws nothing on " + c.name;
      return false;
    }
    if (folder.empty()) continue;
    drawFloorDepth(c, p.floorDepth);
    // The whole batch waits for these frames: they are written beside the
    // next case's drawing, as a worker writes its pictures.
    if (!finishPictures(error)) return false;
    const std::string base = folder + "/" + c.id;
    pending = std::async(std::launch::async, [&p, base, w, h]() {
      floorPixels(p.referenceDepth, p.floorDepth, p.onFloor);
      std::string failed;
      ReferenceFrame::write(base + ".frame", w, h, p.reference.data(), p.referenceDepth.data(),
                            p.onFloor.data(), failed) &&
          PngWriter::writeRGB(base + "-reference.png", w, h, p.reference.data(), failed);
      return failed;
    });
    current = 1 - current;
  }
  return finishPictures(error);
}

bool CaseRenderer::gradeCase(const GradeSettings::Case& c, const std::string& folder,
                             CaseResult& result, std::string& error) {
  Pictures& p = pictures[current];
  const int w = settings.width, h = settings.height;
  prepareCase(c);
  drawFrame(true, c);
  readFrame(p.student, p.studentDepth);
  // The run's reference frame where it was drawn beforehand; this set's
  // earlier mapping is no longer read (its case was waited for).
  const bool shared = !settings.sharedPictures.empty() &&
                      p.shared.map(settings.sharedPictures + "/" + c.id + ".frame", w, h);
  if (!shared) {
    if (!loadReference(error)) return false;
    drawFrame(false, c);
    readFrame(p.reference, p.referenceDepth);
    drawFloorDepth(c, p.floorDepth);
  }

  result.shape = GradeOptions::kShapeNames[c.shape];
  result.view = c.view + 1;
  result.setup = settings.setups[size_t(c.setup)].name;
  result.name = c.name;
  result.id = c.id;
  result.points = c.points;
  result.student = result.id + "-student.png";
  result.reference = result.id + "-reference.png";
  result.difference = result.id + "-difference.png";
  result.signedDifference = result.id + "-signed.png";

  // Comparing the frames and compressing the pictures cost about as much
  // as drawing them: they run beside the next case, which draws into the
  // other set of frames. The set this case fills is not drawn into again
  // until the work on it has been waited for, nor is `result` read.
  if (!finishPictures(error)) return false;
  const double tolerance = settings.tolerance, maxShape = settings.maxShare,
               maxFloor = settings.maxShareFloor;
  std::string base = folder + "/";
  std::string names[4] = {base + result.student, base + result.reference, base + result.difference,
                          base + result.signedDifference};
  const std::string& sharedFolder = settings.sharedPictures;
  const std::string sharedPicture =
      sharedFolder.empty() ? "" : sharedFolder + "/" + result.reference;
  pending = std::async(std::launch::async, [this, &p, &result, w, h, tolerance, maxShape, maxFloor,
                                            names, sharedFolder, sharedPicture, shared]() {
    if (!shared) floorPixels(p.referenceDepth, p.floorDepth, p.onFloor);
    const std::uint8_t* reference = shared ? p.shared.pixels() : p.reference.data();
    FrameDifference::compare(p.student.data(), reference, p.studentDepth.data(),
                             shared ? p.shared.depth() : p.referenceDepth.data(),
                             shared ? p.shared.onFloor() : p.onFloor.data(), p.studentDepth.size(),
                             tolerance, result, p.difference);
    // Frames alike in every pixel (no channel's largest difference above
    // 0) differ nowhere: their signed picture is black.
    const bool same = result.max[0] == 0 && result.max[1] == 0 && result.max[2] == 0;
    if (same)
      p.signedDifference.assign(p.studentDepth.size() * 4, 0);
    else
      FrameDifference::signedPicture(p.student.data(), reference, p.studentDepth.size(), tolerance,
                                     p.signedDifference);
    // Nothing compared is no pass: a program that draws nothing matches a
    // reference that draws only the background colour.
    result.studentDrew = drewAnything(p.studentDepth);
    result.passed = result.covered > 0 && result.studentDrew && result.shareShape <= maxShape &&
                    result.shareFloor <= maxFloor;
    std::string failed;
    // The pictures are the grader's cost, not the student's program's:
    // their processor time is counted apart (pictureSeconds()).
    const double begin = threadSeconds();
    if (same) {
      // A frame that is the reference's pixel for pixel (what a correct
      // submission draws in most cases) has the reference's very picture
      // and two black differences: linked to the run's copies rather than
      // encoded again, the same files to whoever opens them.
      const std::string black = sharedFolder.empty() ? "" : sharedFolder + "/black.png";
      writeReference(names[1], sharedPicture, w, h, reference, failed) &&
          writeReference(names[0], sharedPicture, w, h, reference, failed) &&
          writeReference(names[2], black, w, h, p.signedDifference.data(), failed) &&
          writeReference(names[3], black, w, h, p.signedDifference.data(), failed);
    } else {
      PngWriter::writeRGB(names[0], w, h, p.student.data(), failed) &&
          writeReference(names[1], sharedPicture, w, h, reference, failed) &&
          PngWriter::writeDifference(names[2], w, h, p.difference.data(), failed) &&
          PngWriter::writeFewColours(names[3], w, h, p.signedDifference.data(), failed);
    }
    pictureTime.store(pictureTime.load() + threadSeconds() - begin);
    return failed;
  });
  current = 1 - current;
  return true;
}
