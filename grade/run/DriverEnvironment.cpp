#include "DriverEnvironment.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
}  // namespace

bool DriverEnvironment::isDriverVariable(const std::string& name) {
  // Upper-case names only: the lower-case ones are drirc settings.
  for (const char* prefix :
       {"MESA_", "GALLIUM_", "LP_", "LIBGL_", "EGL_", "__EGL_", "__GLX_", "__GL_", "DRI_", "VK_"})
    if (startsWith(name, prefix)) return true;
  return false;
}

void DriverEnvironment::pin(bool gpu) {
  if (!gpu) {
    // Variables that choose or tune the driver (MESA_LOADER_DRIVER_OVERRIDE,
    // GALLIUM_DRIVER, LP_PERF, EGL_PLATFORM...) would make a grade depend
    // on the teacher's shell. The thread count alone is kept: it changes
    // speed, not pictures, and a user may set it for a busy machine.
    std::vector<std::string> names;
    for (char** entry = environ; *entry; ++entry) {
      std::string name(*entry);
      name = name.substr(0, name.find('='));
      if (isDriverVariable(name) && name != "LP_NUM_THREADS") names.push_back(name);
    }
    for (const std::string& name : names) unsetenv(name.c_str());
    // The surfaceless platform would otherwise take a GPU's render node
    // when there is one, where a shader that never ends occupies the real
    // GPU; Mesa's own EGL, not another vendor's through the dispatcher.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    if (access(VEXEL_MESA_EGL_VENDOR, R_OK) == 0)
      setenv("__EGL_VENDOR_LIBRARY_FILENAMES", VEXEL_MESA_EGL_VENDOR, 1);
  }
  // A cache warmed by earlier runs would change which submissions time
  // out, and it writes under the user's home.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  // Workers run side by side, one per core: llvmpipe's own drawing threads
  // would only contend with them. 0 draws on the worker's own thread.
  setenv("LP_NUM_THREADS", "0", 0);
}

bool DriverEnvironment::isSoftware(const std::string& renderer) {
  return startsWith(renderer, "llvmpipe");
}
