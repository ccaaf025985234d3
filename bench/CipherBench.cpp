// The vault's cipher against OpenSSL's AES-128-CFB on OpenSSL's own
// table-driven code path (no AES-NI, no vector path), which is the same kind
// of implementation: the ratio says whether ours is a sound table cipher.
// Also the cost of deciphering a whole shader store, which every load pays
// for the shaders that are missing from the working directory.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BlockRatio.h"
#include "CRijndael.h"
#include "vault.h"

namespace {

const size_t kBytes = 1 << 20;
const char kKey[] = "Kq3ZRt0wbNc8YmA1uE5vLs7XdH2pJf9gTiO4xW6z";
// Masks AES-NI and SSSE3 in OpenSSL's capability vector.
const char kTablePath[] = "~0x200020000000000";

std::vector<char> input() {
  std::vector<char> data(kBytes);
  for (size_t i = 0; i < kBytes; ++i) data[i] = static_cast<char>(i * 131 + 7);
  return data;
}

void ours(const std::vector<char>& in, std::vector<char>& out) {
  CRijndael cipher;
  cipher.setKey(kKey, CRijndael::defaultChain, 16, 16);
  cipher.encryptBuffer(in.data(), out.data(), kBytes, CRijndael::CFB);
  benchmark::DoNotOptimize(out.data());
}

void theirs(EVP_CIPHER_CTX* context, const std::vector<char>& in, std::vector<char>& out) {
  const unsigned char* key = reinterpret_cast<const unsigned char*>(kKey);
  const unsigned char* iv = reinterpret_cast<const unsigned char*>(CRijndael::defaultChain);
  int written = 0;
  EVP_EncryptInit_ex(context, EVP_aes_128_cfb128(), nullptr, key, iv);
  EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &written,
                    reinterpret_cast<const unsigned char*>(in.data()), kBytes);
  benchmark::DoNotOptimize(out.data());
}

void CRijndaelCfb(benchmark::State& state) {
  std::vector<char> in = input(), out(kBytes);
  for (auto _ : state) ours(in, out);
  state.SetBytesProcessed(state.iterations() * kBytes);
}

void OpenSslAes128Cfb(benchmark::State& state) {
  std::vector<char> in = input(), out(kBytes);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  for (auto _ : state) theirs(context, in, out);
  EVP_CIPHER_CTX_free(context);
  state.SetBytesProcessed(state.iterations() * kBytes);
}

// Throughput ratio, ours / OpenSSL's, from alternating blocks: OpenSSL's
// time over ours for the same megabyte.
BlockRatio throughputRatio() {
  std::vector<char> in = input(), out(kBytes);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  auto timed = [](auto encrypt) {
    auto start = std::chrono::steady_clock::now();
    encrypt();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  };
  BlockRatio r = alternatingBlocks(
      5, [&] { return timed([&] { theirs(context, in, out); }); },
      [&] { return timed([&] { ours(in, out); }); });
  EVP_CIPHER_CTX_free(context);
  return r;
}

void decryptAll(benchmark::State& state, int count, const char* const* data, const char* key) {
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      std::unique_ptr<char[]> text(decryptEntry(data[i], key));
      benchmark::DoNotOptimize(text.get());
    }
  }
  state.counters["entries"] = count;
}

void DecryptCompiledInStore(benchmark::State& state) {
  decryptAll(state, SHADER_COUNT, SHADER_DATA, SHADER_KEY);
}

// Until the store is generated from the real shaders: 28 entries spread over
// the sizes of real shader sources, 928 to 14336 bytes.
void DecryptStandInStore(benchmark::State& state) {
  std::vector<std::unique_ptr<char[]>> owned;
  std::vector<const char*> data;
  for (int i = 0; i < 28; ++i) {
    std::string text(928 + i * (14336 - 928) / 27, 'x');
    owned.emplace_back(encryptSource(text.c_str(), kKey));
    data.push_back(owned.back().get());
  }
  decryptAll(state, 28, data.data(), kKey);
}

}  // namespace

BENCHMARK(CRijndaelCfb)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(OpenSslAes128Cfb)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(DecryptCompiledInStore)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecryptStandInStore)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  // OpenSSL reads its capability mask while the library is being loaded,
  // before main runs, so the mask has to be in the environment of a fresh
  // process image.
  const char* mask = getenv("OPENSSL_ia32cap");
  if (!mask || strcmp(mask, kTablePath) != 0) {
    setenv("OPENSSL_ia32cap", kTablePath, 1);
    execv("/proc/self/exe", argv);
    perror("CipherBench: re-executing with OpenSSL's table-driven AES");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  BlockRatio r = throughputRatio();
  const double megabytes = kBytes / 1e6;
  printf("CFB on 1 MiB: CRijndael %.0f MB/s, OpenSSL tables %.0f MB/s, ratio %.2f (target 0.8)\n",
         megabytes / (r.b / 1000), megabytes / (r.a / 1000), r.median);
  printResult("cipher_cfb_vs_openssl_tables", r, ">=0.80");
  return 0;
}
