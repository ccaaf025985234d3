#include "ReferenceCheck.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "CaseRenderer.h"
#include "DriverEnvironment.h"
#include "Worker.h"

namespace {
int fail(const std::string& message) {
  fprintf(stderr, "vexel-grade: %s\n", message.c_str());
  return 3;
}
}  // namespace

int ReferenceCheck::run(const GradeSettings& settings, const std::string& runDir,
                        const std::string& workDir, bool software, const std::string& rendererFile,
                        const std::string& framesFolder) {
  std::string error;
  if (!Worker::enterWorkDir(runDir, workDir, error)) return fail(error);
  CaseRenderer renderer(settings);
  if (!renderer.setUp(error)) return fail(error);

  const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::string rendererName = name ? name : "";
  if (software && !DriverEnvironment::isSoftware(rendererName))
    return fail("the software renderer was asked for, but the driver gave \"" + rendererName +
                "\" (--gpu grades with it)");
  // The renderer names no driver version; GL_VERSION does (Mesa's), and
  // a driver update may change what passes.
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  FILE* file = fopen(rendererFile.c_str(), "w");
  bool written =
      file && fprintf(file, "%s\n%s\n", rendererName.c_str(), version ? version : "") > 0;
  if (file && fclose(file) != 0) written = false;
  if (!written) return fail("cannot write " + rendererFile);

  if (!renderer.drawReferences(framesFolder, error)) return fail(error);
  return 0;
}
