/*
 * Checks that the reference program and the run folder's files work on the chosen renderer, and
 * records which driver was used. run() enters the working folder, sets up the renderer and, when
 * asked, rejects a renderer that is not the software one. It then draws every case's reference
 * frame and writes the renderer name, GL_VERSION and unlitLights()' warnings into one file.
 * unlitLights() draws each case with a light on and then off, and warns about a light whose
 * switching changes no drawn pixel. Every failure prints its reason and returns 3.
 */
#include "ReferenceCheck.h"

#include <cstdint>
#include <cstdio>
#include <regex>
#include <vector>

#include "CaseRenderer.h"
#include "DriverEnvironment.h"
#include "ResumeKey.h"
#include "SceneControls.h"
#include "Worker.h"

namespace {
// Every failure in run() comes through here, so each one prints with the same prefix and ends with
// status 3.
int fail(const std::string& message) {
  fprintf(stderr, "vexel-grade: %s\n", message.c_str());
  return 3;
}
}  // namespace

std::vector<std::string> ReferenceCheck::unlitLights(const GradeSettings& settings,
                                                     const std::string& runDir,
                                                     CaseRenderer& renderer) {
  // The scene's lights and the gl_LightSource index each is drawn with.
  struct Light {
    const char* item;
    int index;
    const char* name;
    const char* remedy;
  };
  // Each index must be the one the reference's shaders use to read that light; item, together with
  // the property label, finds the light's on switch.
  static const Light kLights[] = {
      {"Directional Light", 0, "directional light", "turn it in a setup"},
      {"Point Light", 1, "point light", "move it in a setup"},
      {"Spot Light", 2, "spot light", "aim it in a setup"}};
  // Both stages are joined, so a read in either shader counts; a source with no file and no
  // built-in copy contributes the text "none".
  const std::string source = ResumeKey::referenceSource(runDir, settings.program + ".vert") +
                             ResumeKey::referenceSource(runDir, settings.program + ".frag");
  // An index that is not a number (a loop's) reads every light.
  const bool everyLight =
      std::regex_search(source, std::regex(R"(gl_LightSource\s*\[\s*[^0-9\s])"));
  SceneControls controls(renderer.getScene().getProperties());
  const std::vector<GradeSettings::Case> cases = settings.cases();
  std::vector<std::string> warnings;
  std::vector<std::uint8_t> lit, unlit;
  std::vector<std::uint32_t> litDepth, unlitDepth;
  for (const Light& light : kLights) {
    const std::string read = "gl_LightSource[" + std::to_string(light.index) + "]";
    auto* on = dynamic_cast<BooleanProperty*>(controls.find(light.item, "This light is on"));
    // A light with no on switch in the scene, or one the sources never read by its literal index,
    // is skipped and gets no warning.
    if (!on || (!everyLight && source.find(read) == std::string::npos)) continue;
    bool reaches = false;
    // The loop stops at the first case where the light makes a difference, so later cases are not
    // drawn.
    for (size_t i = 0; i < cases.size() && !reaches; ++i) {
      renderer.prepareCase(cases[i]);
      // The switch is read only after prepareCase has set the case up; a case that leaves this
      // light off adds nothing.
      if (!on->getValue()) continue;
      renderer.drawFrame(false, cases[i]);
      renderer.readFrame(lit, litDepth);
      // The light is turned off only after the lit frame is read, so the two draws differ in this
      // light alone.
      on->setValue(false);
      renderer.drawFrame(false, cases[i]);
      // readFrame gives four colour bytes and one depth value per pixel, and a depth of ~0u marks
      // a pixel that nothing drew. A pixel counts when either frame drew it and red, green or blue
      // differ; alpha is ignored. For example, lit (200,10,10) against unlit (120,10,10) counts as
      // reaching.
      renderer.readFrame(unlit, unlitDepth);
      // Only pixels some program drew are compared.
      for (size_t p = 0; p < litDepth.size() && !reaches; ++p)
        reaches = (litDepth[p] != ~0u || unlitDepth[p] != ~0u) &&
                  (lit[4 * p] != unlit[4 * p] || lit[4 * p + 1] != unlit[4 * p + 1] ||
                   lit[4 * p + 2] != unlit[4 * p + 2]);
    }
    // reaches also stays false when no case had the light on, so such a light is warned about as
    // well.
    if (!reaches)
      warnings.push_back(std::string("the ") + light.name +
                         " reaches nothing in any case: " + light.remedy);
  }
  return warnings;
}

int ReferenceCheck::run(const GradeSettings& settings, const std::string& runDir,
                        const std::string& workDir, bool software, const std::string& rendererFile,
                        const std::string& framesFolder) {
  std::string error;
  // The renderer finds the run folder's files by relative path inside workDir.
  if (!Worker::enterWorkDir(runDir, workDir, error)) return fail(error);
  CaseRenderer renderer(settings);
  if (!renderer.setUp(error)) return fail(error);

  // A null name becomes an empty string, which then fails the software check.
  const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::string rendererName = name ? name : "";
  if (software && !DriverEnvironment::isSoftware(rendererName))
    return fail("the software renderer was asked for, but the driver gave \"" + rendererName +
                "\" (--gpu grades with it)");
  // A failure here stops the run before anything is written to rendererFile.
  if (!renderer.drawReferences(framesFolder, error)) return fail(error);
  // The renderer's name; its GL_VERSION, since the renderer names no driver
  // version and a driver update may change what passes; then a line for
  // each light the reference reads that no case shows: a mistake in that
  // light would pass every case.
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  std::string lines = rendererName + "\n" + (version ? version : "");
  for (const std::string& warning : unlitLights(settings, runDir, renderer))
    lines += "\n" + warning;
  // written holds only when the file opened, fputs succeeded and fclose reported no error, since a
  // failing fclose can lose text still in the buffer.
  FILE* file = fopen(rendererFile.c_str(), "w");
  bool written = file && fputs(lines.c_str(), file) >= 0;
  if (file && fclose(file) != 0) written = false;
  if (!written) return fail("cannot write " + rendererFile);
  return 0;
}
