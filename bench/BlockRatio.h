#pragma once

// Ratios that hold on a noisy machine. The two sides of a comparison run in
// alternating blocks (A, B, A, B, ...), never one long run per side, so a
// burst of load from elsewhere falls on both or spoils one pair of blocks;
// the figure is the median of the per-pair ratios, printed with the lowest
// and the highest beside it as
//   RESULT <name> <median> <target> <lowest block> <highest block>
// which scripts/bench.sh gathers into bench/RESULTS.md.
#include <algorithm>
#include <cstdio>
#include <vector>

// Pairs of blocks per figure: an odd number, so the median is one of them;
// short blocks, so the two of a pair see the same load.
constexpr int kBlocks = 15;

struct BlockRatio {
  double median = 0;
  double lowest = 0;
  double highest = 0;
  // What each side measured, the median of its blocks.
  double a = 0;
  double b = 0;
};

inline double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs `a` and `b` in `blocks` alternating blocks of `runs` runs each,
// after one unmeasured run of each (caches, the shader compiler). A run
// returns what it measured (a time, say); a block's figure is the median of
// its runs, and the ratio of a pair is A / B.
template <class A, class B>
BlockRatio alternatingBlocks(int runs, A a, B b, int blocks = kBlocks) {
  a();
  b();
  std::vector<double> ratios, aBlocks, bBlocks;
  for (int block = 0; block < blocks; ++block) {
    std::vector<double> aRuns, bRuns;
    for (int i = 0; i < runs; ++i) aRuns.push_back(a());
    for (int i = 0; i < runs; ++i) bRuns.push_back(b());
    aBlocks.push_back(medianOf(aRuns));
    bBlocks.push_back(medianOf(bRuns));
    ratios.push_back(aBlocks.back() / bBlocks.back());
  }
  BlockRatio r;
  r.median = medianOf(ratios);
  r.lowest = *std::min_element(ratios.begin(), ratios.end());
  r.highest = *std::max_element(ratios.begin(), ratios.end());
  r.a = medianOf(aBlocks);
  r.b = medianOf(bBlocks);
  return r;
}

// `target` is "<=x", ">=x", or "-" for a figure that is only shown.
inline void printResult(const char* name, const BlockRatio& r, const char* target, int digits = 3) {
  std::printf("RESULT %s %.*f %s %.*f %.*f\n", name, digits, r.median, target, digits, r.lowest,
              digits, r.highest);
  std::fflush(stdout);
}
