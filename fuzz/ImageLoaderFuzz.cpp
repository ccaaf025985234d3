// The image loader on any bytes, mostly PNG and JPEG ones. It gives either
// packed RGB of its width and height or nothing at all, and it never starts
// an outside program: the image library's converters are put first on the
// PATH as fakes that leave a mark, and the mark must never appear.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  // libFuzzer ends with _Exit, past the clean-up below: scripts/fuzz.sh
  // points TMPDIR into its build folder and empties it itself.
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vexel-fuzz-image-XXXXXX";
  if (!mkdtemp(&pattern[0])) fail("no temporary folder");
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

// libpng sets aside a chunk's declared length before reading it, and gives
// up cleanly when the file ends first. In the normal build that is an
// untouched reservation, gone at once; under AddressSanitizer a PNG a few
// hundred bytes long claiming a 2 GB chunk costs 2 GB of memory and twenty
// seconds, which stalls the run without showing anything about this
// program. Such inputs are left out.
bool chunkRunsPastEnd(const uint8_t* data, size_t size) {
  static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < 8 || memcmp(data, png, 8) != 0) return false;
  for (size_t at = 8; at + 8 <= size;) {
    size_t length = size_t(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3];
    if (length > size - at - 8) return true;
    at += 12 + length;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (installFakeConverters(), true);
  (void)ready;
  if (chunkRunsPastEnd(data, size)) return 0;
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
