// Benchmark of the variation model and the statistical maximum: for grids of
// 8 x 8, 16 x 16 and 32 x 32 cells (numlevel log2(X) + 1) it times the twelve
// principal-component decompositions of a run and a million StatMax2v calls
// on forms with full rows, and counts heap allocations inside the StatMax2v
// loop (a reused result form should need none).
//
//   corvane-bench-model [<normal-table folder>] [<StatMax2v calls>]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "forms/cdfnorm.h"
#include "variation/corrmodel.h"
#include "forms/delaypc.h"
#include "forms/sensitivity.h"

namespace {
size_t g_allocs = 0;
}

void* operator new(std::size_t n) {
  ++g_allocs;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A delay form over a gate's cell and a few load cells, as the gate delay
// model builds it: per-cell derivatives projected onto the components.
CDelayPC GateForm(const CCorrModel& m, int cell, float mean, unsigned seed) {
  std::srand(seed);
  CGridDelayCoef c;
  const int n = m.GetGridNum();
  for (int g : {cell, (cell + 1) % n, (cell + m.m_iGridSizeX) % n}) {
    float d[NUMPARA];
    for (float& v : d) v = static_cast<float>(std::rand()) / RAND_MAX;
    c.InsertCoef(g, d);
  }
  c.SetMean(mean);
  c.m_fDervRand = 0.3f;
  CDelayPC f;
  f.GridCoef2PC(c, m.m_pGrid);
  return f;
}

void Run(int X, long calls) {
  int b = 0;
  while ((1 << b) < X) ++b;
  CCorrModel m(X, X, b + 1);
  m.UdtDelta(Loc{0.0f, 0.0f}, Loc{100.0f, 100.0f}, 1.0f, 1.0f);
  auto t0 = std::chrono::steady_clock::now();
  m.UdtCorrMatrix2();
  const double tCov = Seconds(t0);
  t0 = std::chrono::steady_clock::now();
  m.UdtGridPC();
  const double tPca = Seconds(t0);

  constexpr int kPairs = 16;
  std::vector<CDelayPC> xs, ys;
  for (int k = 0; k < kPairs; ++k) {
    xs.push_back(GateForm(m, (k * 7) % m.GetGridNum(), 100.0f + k, 11u + k));
    ys.push_back(GateForm(m, (k * 13 + 3) % m.GetGridNum(), 100.5f + k, 101u + k));
  }
  CDelayPC r;
  r.StatMax2v(xs[0], ys[0]);  // sizes the result's rows once
  double sink = 0.0;
  const size_t allocs0 = g_allocs;
  t0 = std::chrono::steady_clock::now();
  for (long i = 0; i < calls; ++i) {
    const int k = static_cast<int>(i % kPairs);
    r.StatMax2v(xs[k], ys[k]);
    sink += r.m_fMean;
  }
  const double tMax = Seconds(t0);
  const size_t allocs = g_allocs - allocs0;
  std::printf("grid %2dx%-2d  cells %4d  covariance %8.3f s  12 PCA %8.3f s  %ld StatMax2v %8.3f s"
              " (%.3f us/call, %zu allocations)  [%g]\n",
              X, X, X * X, tCov, tPca, calls, tMax, 1e6 * tMax / static_cast<double>(calls), allocs,
              sink / static_cast<double>(calls));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "examples/NORMTBL/";
  const long calls = argc > 2 ? std::atol(argv[2]) : 1000000L;
  try {
    readCdfN01(dir);
    readPdfN01(dir);
    for (int X : {8, 16, 32}) Run(X, calls);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
