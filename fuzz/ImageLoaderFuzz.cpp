// The image loader on any bytes, mostly PNG and JPEG ones. It gives either
// packed RGB of its width and height or nothing at all, and it never starts
// an outside program: the image library's converters are put first on the
// PATH as fakes that leave a mark, and the mark must never appear.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "MemoryFile.h"
#include "Texture2D.h"

namespace {

std::string folder, mark;

[[noreturn]] void fail(const char* what) {
  fprintf(stderr, "image_loader: %s\n", what);
  abort();
}

// Every helper program the image library knows how to call.
void installFakeConverters() {
  char pattern[] = "/tmp/vexel-fuzz-image-XXXXXX";
  if (!mkdtemp(pattern)) fail("no temporary folder");
  folder = pattern;
  mark = folder + "/outside-program-ran";
  atexit([] { std::filesystem::remove_all(folder); });
  for (const char* tool :
       {"convert", "magick", "gm", "medcon", "dcraw", "ffmpeg", "gunzip", "gzip", "curl", "wget"}) {
    std::string script = folder + "/" + tool;
    FILE* f = fopen(script.c_str(), "w");
    if (!f) fail("cannot write a fake converter");
    fprintf(f, "#!/bin/sh\ntouch '%s'\nexit 1\n", mark.c_str());
    fclose(f);
    chmod(script.c_str(), 0755);
  }
  const char* path = getenv("PATH");
  setenv("PATH", (folder + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (installFakeConverters(), true);
  (void)ready;
  static MemoryFile file;
  file.set(data, size);

  int width = -1, height = -1;
  std::vector<unsigned char> pixels = Texture2D::loadImageRGB(file.path.c_str(), width, height);
  if (access(mark.c_str(), F_OK) == 0) fail("an outside program was started");
  if (pixels.empty()) {
    if (width != 0 || height != 0) fail("a failed load reported a size");
  } else if (width <= 0 || height <= 0 ||
             pixels.size() != static_cast<size_t>(width) * height * 3) {
    fail("the pixels do not match the size");
  }
  return 0;
}
