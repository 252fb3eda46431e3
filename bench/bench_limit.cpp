// What this machine allows the form arithmetic, measured with the compiler and
// flags of the project's build:
//   bench_limit [triad MB] [repeats]
// - memory bandwidth: a STREAM-like triad a[i] = b[i] + q c[i] over three float
//   arrays far larger than the caches, on one thread and on every core, counted
//   as 12 bytes per element (two reads, one write; the write-allocate read of a
//   is not counted, as in STREAM);
// - cache bandwidth: the same triad over arrays that stay in the first-level
//   cache (three rows of 12 x 256 floats, 36 KB) and in the second-level cache
//   (three arrays of 256 KB), swept many times on one thread, built like the
//   forms' row kernels (one variant per vector width, picked at load time): the
//   rate at which a row kernel can stream rows a gate's work keeps in cache;
// - the row kernel of the forms, r[k] += s[k] x, over one coefficient row of
//   12 x 256 floats (a form's row at grid 16 x 16), which stays in the first-level
//   cache, built like the forms' row kernels: 2 flops per element;
// - the vector peak: x[k] = x[k] a + b over 64 floats held in registers, 16
//   independent chains of 4-float vectors: 2 flops per element;
// - the serial reduction of a form's sigma, s += r[k] r[k] over one coefficient
//   row in cache, summed in index order (one chain of dependent additions, as
//   every sum of squares and dot product of the forms is), and four such sums
//   side by side: time per entry of one sum.
// Each figure is the best of the repeats (a shared machine only slows runs down).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "common/kernel_clones.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Keeps a result alive without printing it.
volatile float g_sink;

void Triad(float* a, const float* b, const float* c, size_t n, float q) {
  for (size_t i = 0; i < n; ++i) a[i] = b[i] + q * c[i];
}

CORVANE_ROW_KERNEL void CachedTriad(float* a, const float* b, const float* c, size_t n, float q) {
  for (size_t i = 0; i < n; ++i) a[i] = b[i] + q * c[i];
}

// Best triad bandwidth (bytes per second, 12 per element) over arrays of n floats
// swept again and again, so that they stay in whichever cache holds 3 n floats.
double CachedTriadBandwidth(size_t n, int repeats) {
  std::vector<float> a(n, 0.0f), b(n, 1.0f), c(n, 2.0f);
  const long sweeps = std::max(1L, static_cast<long>((size_t{1} << 31) / (12 * n)));
  double best = 1e30;
  for (int r = 0; r < repeats; ++r) {
    const auto t0 = Clock::now();
    for (long i = 0; i < sweeps; ++i) CachedTriad(a.data(), b.data(), c.data(), n, (i & 1) ? 3.0f : -3.0f);
    best = std::min(best, Seconds(t0));
  }
  g_sink = a[n / 2];
  return 12.0 * static_cast<double>(n) * static_cast<double>(sweeps) / best;
}

// Best triad bandwidth (bytes per second) with the arrays cut into one block per thread.
double TriadBandwidth(size_t n, int threads, int repeats) {
  std::vector<float> a(n, 0.0f), b(n, 1.0f), c(n, 2.0f);
  double best = 1e30;
  for (int r = 0; r < repeats; ++r) {
    const auto t0 = Clock::now();
    std::vector<std::thread> pool;
    const size_t block = (n + threads - 1) / threads;
    for (int t = 0; t < threads; ++t) {
      const size_t lo = std::min(n, t * block), hi = std::min(n, lo + block);
      pool.emplace_back([&, lo, hi] { Triad(a.data() + lo, b.data() + lo, c.data() + lo, hi - lo, 3.0f); });
    }
    for (std::thread& th : pool) th.join();
    best = std::min(best, Seconds(t0));
  }
  g_sink = a[n / 2];
  return 12.0 * static_cast<double>(n) / best;
}

CORVANE_ROW_KERNEL void RowAxpy(float* r, const float* s, size_t n, float x) {
  for (size_t k = 0; k < n; ++k) r[k] += s[k] * x;
}

// Best flop rate of the row kernel over a row of n floats (flops per second).
double RowKernelRate(size_t n, int repeats) {
  std::vector<float> r(n, 0.0f), s(n, 1e-3f);
  const int sweeps = 20000;
  double best = 1e30;
  for (int rep = 0; rep < repeats; ++rep) {
    const auto t0 = Clock::now();
    for (int i = 0; i < sweeps; ++i) RowAxpy(r.data(), s.data(), n, (i & 1) ? 1e-3f : -1e-3f);
    best = std::min(best, Seconds(t0));
  }
  g_sink = r[n / 3];
  return 2.0 * static_cast<double>(n) * sweeps / best;
}

// Best flop rate of a multiply-add on data that never leaves the registers.
double PeakRate(int repeats) {
  constexpr int kLen = 64;
  float x[kLen];
  for (int k = 0; k < kLen; ++k) x[k] = 1.0f + 1e-3f * k;
  const long iters = 2000000;
  const float a = 0.999999f, b = 1e-7f;
  double best = 1e30;
  for (int rep = 0; rep < repeats; ++rep) {
    const auto t0 = Clock::now();
    for (long i = 0; i < iters; ++i)
      for (int k = 0; k < kLen; ++k) x[k] = x[k] * a + b;
    best = std::min(best, Seconds(t0));
  }
  float s = 0.0f;
  for (float v : x) s += v;
  g_sink = s;
  return 2.0 * kLen * static_cast<double>(iters) / best;
}

float SumSquares(const float* r, size_t n) {
  float s = 0.0f;
  for (size_t k = 0; k < n; ++k) s += r[k] * r[k];
  return s;
}

void SumSquares4(const float* r0, const float* r1, const float* r2, const float* r3, size_t n, float* s) {
  float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
  for (size_t k = 0; k < n; ++k) {
    s0 += r0[k] * r0[k];
    s1 += r1[k] * r1[k];
    s2 += r2[k] * r2[k];
    s3 += r3[k] * r3[k];
  }
  s[0] = s0;
  s[1] = s1;
  s[2] = s2;
  s[3] = s3;
}

// Best time per entry (seconds) of an in-order sum of squares over n floats, with
// `chains` sums (1 or 4) side by side.
double SerialSumTime(size_t n, int chains, int repeats) {
  std::vector<float> r(4 * n);
  for (size_t k = 0; k < r.size(); ++k) r[k] = 1e-3f * static_cast<float>(k % 97);
  const int sweeps = 20000;
  double best = 1e30;
  float acc = 0.0f;
  for (int rep = 0; rep < repeats; ++rep) {
    const auto t0 = Clock::now();
    for (int i = 0; i < sweeps; ++i) {
      if (chains == 1) {
        acc += SumSquares(r.data(), n);
      } else {
        float s[4];
        SumSquares4(r.data(), r.data() + n, r.data() + 2 * n, r.data() + 3 * n, n, s);
        acc += s[0] + s[1] + s[2] + s[3];
      }
    }
    best = std::min(best, Seconds(t0));
  }
  g_sink = acc;
  return best / (static_cast<double>(n) * sweeps);
}

}  // namespace

int main(int argc, char** argv) {
  const long mb = argc > 1 ? std::atol(argv[1]) : 256;
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  if (mb <= 0) {
    std::fprintf(stderr, "bench_limit: expected a positive size in MB, found %s\n", argv[1]);
    return 2;
  }
  const size_t n = static_cast<size_t>(mb) * 1024 * 1024 / (3 * sizeof(float));
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::printf("triad, %ld MB, 1 thread:   %.2f GB/s\n", mb, TriadBandwidth(n, 1, repeats) * 1e-9);
  std::printf("triad, %ld MB, %d threads:  %.2f GB/s\n", mb, cores, TriadBandwidth(n, cores, repeats) * 1e-9);
  std::printf("triad in first-level cache, 3 x 12 KB, 1 thread:   %.2f GB/s\n",
              CachedTriadBandwidth(12 * 256, repeats) * 1e-9);
  std::printf("triad in second-level cache, 3 x 256 KB, 1 thread: %.2f GB/s\n",
              CachedTriadBandwidth(64 * 1024, repeats) * 1e-9);
  std::printf("row kernel r += s x, 12 x 256 floats, 1 thread: %.2f GFLOP/s\n", RowKernelRate(12 * 256, repeats) * 1e-9);
  std::printf("register multiply-add, 64 floats, 1 thread:     %.2f GFLOP/s\n", PeakRate(repeats) * 1e-9);
  std::printf("in-order sum of squares, 12 x 256 floats, one sum:       %.3f ns per entry\n",
              SerialSumTime(12 * 256, 1, repeats) * 1e9);
  std::printf("in-order sums of squares, 12 x 256 floats, four at once: %.3f ns per entry of each\n",
              SerialSumTime(12 * 256, 4, repeats) * 1e9);
  return 0;
}
