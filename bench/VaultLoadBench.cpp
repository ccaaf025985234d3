// What taking the shader sources from the vault costs a load: deciphering
// every entry of the compiled-in store, as a share of one load of the real
// scene (the checkers texture, fourteen programs compiled and linked, the
// cube map), the two measured in alternating blocks in the same run. Run from the run
// folder (scripts/bench.sh does): the student pair comes from there, every
// other shader from the vault, as in the program.
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "BlockRatio.h"
#include "Dialogs.h"
#include "GlTestWindow.h"
#include "Scene.h"
#include "vault.h"

namespace {

constexpr int kWarmUp = 3;
// One of each side per block, each deciphering right after a load as in
// the program, and twice the usual number of blocks.
constexpr int kRuns = 1;
constexpr int kVaultBlocks = 2 * kBlocks + 1;
// What a person could notice is the pause of a load, not this share: at a
// tenth of a load, deciphering would still add only a few milliseconds to a
// reload.
const char kTarget[] = "<=0.10";

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double decryptStoreMs() {
  auto start = Clock::now();
  size_t bytes = 0;
  for (int i = 0; i < SHADER_COUNT; ++i) {
    std::unique_ptr<char[]> text(decryptEntry(SHADER_DATA[i], SHADER_KEY));
    bytes += text ? 1 : 0;
  }
  double ms = msSince(start);
  if (bytes != static_cast<size_t>(SHADER_COUNT))
    std::fprintf(stderr, "an entry did not decipher\n");
  return ms;
}

}  // namespace

int main() {
  dialogHandlers().alert = [](const char* message) {
    std::fprintf(stderr, "alert: %s\n", message);
  };
  GlTestWindow window(550, 600);
  if (glewInit() != GLEW_OK) {
    std::fprintf(stderr, "VaultLoadBench: GLEW failed\n");
    return 1;
  }
  Scene scene;
  bool failed = false;
  auto load = [&scene, &failed] {
    auto start = Clock::now();
    try {
      scene.load();
    } catch (...) {
      failed = true;
    }
    glFinish();
    return msSince(start);
  };
  for (int i = 0; i < kWarmUp; ++i) {
    load();
    decryptStoreMs();
  }
  BlockRatio r = alternatingBlocks(kRuns, decryptStoreMs, load, kVaultBlocks);
  if (failed) {
    std::fprintf(stderr, "VaultLoadBench: the scene did not load\n");
    return 1;
  }
  std::printf("vault: %d entries deciphered against one scene load, %d blocks of %d each\n",
              SHADER_COUNT, kVaultBlocks, kRuns);
  std::printf("%-34s %10s %10s %8s %8s\n", "figure", "store ms", "load ms", "ratio", "target");
  std::printf("%-34s %10.3f %10.3f %8.4f %8s\n", "vault decryption / scene load", r.a, r.b,
              r.median, kTarget);
  printResult("vault_decryption_vs_scene_load", r, kTarget, 4);
  return 0;
}
