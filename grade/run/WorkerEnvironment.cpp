#include "WorkerEnvironment.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "DriverEnvironment.h"
#include "RunFolders.h"

extern char** environ;

namespace {
std::vector<std::string> list;
std::vector<char*> pointers;
std::string noSettings;  // a drirc file that sets nothing
const char* const kSystemSettings = "/etc/drirc";

// The variables a worker keeps as they are.
bool kept(const std::string& name, bool gpu) {
  // What the pinned driver reads, where the sanitizers' reports find
  // their symbolizer, and where temporary files go.
  static const char* const always[] = {"LIBGL_ALWAYS_SOFTWARE",
                                       "GALLIUM_DRIVER",
                                       "__EGL_VENDOR_LIBRARY_FILENAMES",
                                       "MESA_SHADER_CACHE_DISABLE",
                                       "LP_NUM_THREADS",
                                       "PATH",
                                       "LD_LIBRARY_PATH",
                                       "TMPDIR",
                                       "ASAN_OPTIONS",
                                       "LSAN_OPTIONS",
                                       "UBSAN_OPTIONS"};
  for (const char* n : always)
    if (name == n) return true;
  if (!gpu) return false;
  static const char* const display[] = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
  for (const char* n : display)
    if (name == n) return true;
  // The drivers' own variables; the lower-case drirc settings are never
  // passed on.
  return DriverEnvironment::isDriverVariable(name);
}
}  // namespace

void WorkerEnvironment::prepare(bool gpu, const std::string& emptyFolder) {
  list.clear();
  for (char** entry = environ; *entry; ++entry) {
    std::string text(*entry);
    std::string name = text.substr(0, text.find('='));
    if (name != "HOME" && name != "DRIRC_CONFIGDIR" && name != "TMPDIR" && kept(name, gpu))
      list.push_back(text);
  }
  list.push_back("TMPDIR=" + RunFolders::tempRoot());
  list.push_back("HOME=" + emptyFolder);
  list.push_back("DRIRC_CONFIGDIR=" + emptyFolder);
  pointers.clear();
  for (std::string& text : list) pointers.push_back(&text[0]);
  pointers.push_back(nullptr);
  noSettings = emptyFolder + ".drirc";
  std::ofstream(noSettings) << "<driconf/>\n";
}

void WorkerEnvironment::enter() {
  // Only the pointer changes: nothing is allocated in the new process.
  if (!pointers.empty()) environ = pointers.data();
  // Mesa reads /etc/drirc whatever DRIRC_CONFIGDIR says. Where the worker
  // may have mounts of its own (root), a file that sets nothing covers it
  // for this worker alone; elsewhere its content is in the result's key
  // (ResumeKey::runInputs).
  if (noSettings.empty() || access(kSystemSettings, F_OK) != 0) return;
  if (unshare(CLONE_NEWNS) != 0) return;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
    mount(noSettings.c_str(), kSystemSettings, nullptr, MS_BIND, nullptr);
}

const std::vector<std::string>& WorkerEnvironment::entries() { return list; }
