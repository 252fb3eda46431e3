// Time of the engine's coefficient-row kernels on forms of a 16 x 16 grid
// (twelve rows of 256 entries, in the first- and second-level caches), as the
// statistical pass calls them:
//   bench_rowkernels [normal-table folder] [repeats]
// - the sigmas of a batch of 1, 2, 4, 8, 12 or 16 forms of one shape (StoreSigmas: one
//   in-order sum of squares per form, the batch side by side);
// - the sum of two forms, plain and with the second scaled by a float and by a
//   double factor (StatSumDelay, StatSumScaled), without the sigma;
// - Clark's maximum of two forms (StatMax2v; needs the normal tables, default
//   examples/NORMTBL/).
// Prints the best time of the repeats in ns per row entry of one form (the
// entries of a batch of sigmas counted once per form).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/define.h"
#include "forms/cdfnorm.h"
#include "forms/delaypc.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kLen = 256;  // components per row at grid 16 x 16
volatile float g_sink;

CDelayPC RandomForm(std::mt19937& rng) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  CDelayPC f;
  for (int p = 0; p < NUMPARA; ++p) {
    CoefRow row(kLen);
    for (float& v : row) v = u(rng);
    f.m_vCoefPC.push_back(row);
  }
  f.m_fMean = 100.0f + 10.0f * u(rng);
  f.m_fCoefRand = 0.5f;
  f.m_fSigma = f.CalSigma();
  return f;
}

// Best of the repeats, ns per entry, of calls of f (each over `entries` entries).
template <class F>
double Best(int repeats, double entries, F&& f) {
  const int calls = 2000;
  double best = 1e30;
  for (int r = 0; r < repeats; ++r) {
    const auto t0 = Clock::now();
    for (int i = 0; i < calls; ++i) f();
    best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
  }
  return best / (calls * entries);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string tables = argc > 1 ? argv[1] : "examples/NORMTBL/";
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::mt19937 rng(1);
  std::vector<CDelayPC> forms;
  for (int j = 0; j < kMaxSigmaGroup; ++j) forms.push_back(RandomForm(rng));
  const double entries = static_cast<double>(NUMPARA * kLen);

  for (int m : {1, 2, 4, 8, 12, 16}) {
    CCanonForm* ptrs[kMaxSigmaGroup];
    for (int j = 0; j < m; ++j) ptrs[j] = &forms[static_cast<size_t>(j)];
    const double ns = Best(repeats, entries * m, [&] {
      CCanonForm::StoreSigmas(ptrs, m);
      g_sink = ptrs[0]->m_fSigma;
    });
    std::printf("sigmas, %d form%s side by side:  %.3f ns per entry of each\n", m, m == 1 ? ", " : "s,", ns);
  }
  CDelayPC t;
  std::printf("sum of two forms:                %.3f ns per entry\n",
              Best(repeats, entries, [&] { t.StatSumDelay(forms[0], forms[1], false); g_sink = t.m_fMean; }));
  std::printf("sum, second scaled by a float:   %.3f ns per entry\n",
              Best(repeats, entries, [&] { t.StatSumScaled(forms[0], forms[1], 0.75f, false); g_sink = t.m_fMean; }));
  std::printf("sum, second scaled by a double:  %.3f ns per entry\n",
              Best(repeats, entries, [&] { t.StatSumScaled(forms[0], forms[1], 0.75, false); g_sink = t.m_fMean; }));
  try {
    readCdfN01(tables);
    readPdfN01(tables);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_rowkernels: no maximum timed: %s\n", e.what());
    return 0;
  }
  std::printf("maximum of two forms:            %.3f ns per entry\n",
              Best(repeats, entries, [&] { t.StatMax2v(forms[0], forms[1]); g_sink = t.m_fSigma; }));
  return 0;
}
