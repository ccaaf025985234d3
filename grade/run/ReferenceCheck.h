#pragma once

#include <string>
#include <vector>

#include "GradeResult.h"

class CaseRenderer;

// What a run checks before any student is blamed for differing from the
// reference: in a worker, the run folder's texture and the reference
// program load, on the renderer asked for, and the reference draws some
// pixel in every case (a case it leaves empty would compare nothing, and a
// run-folder solution that draws nothing would pass a whole class).
class ReferenceCheck {
 public:
  // Runs the check in the calling process, working in the empty folder
  // `workDir`; with `software`, the renderer must be Mesa's llvmpipe.
  // Writes the driver's renderer string into `rendererFile`, then a line
  // for each light warning (unlitLights()), and, unless
  // `framesFolder` is empty, every case's reference frame into it for the
  // workers to share. Returns 0, or 3 with the reason on standard error.
  static int run(const GradeSettings& settings, const std::string& runDir,
                 const std::string& workDir, bool software, const std::string& rendererFile,
                 const std::string& framesFolder);
  // A warning for each light the reference's sources read (by its
  // gl_LightSource index, or every light through an index that is not a
  // number) that lights no pixel in any case: switched off, no case's
  // picture changes. Stops at the first case a light changes.
  static std::vector<std::string> unlitLights(const GradeSettings& settings,
                                              const std::string& runDir, CaseRenderer& renderer);
};
