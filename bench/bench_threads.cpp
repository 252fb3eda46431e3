// Times the cost of starting a parallel loop: many loops of a few light indices
// each, on the process's thread pool (ParallelFor) and on threads started afresh
// for every loop, as a loop was run before the pool:
//   bench_threads [loops] [threads]
// and prints microseconds per loop for several loop lengths.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

#include "common/error.h"
#include "common/threads.h"

namespace {

using Clock = std::chrono::steady_clock;

// The loop of common/threads.h with a thread started per helper and per loop.
template <class F>
void FreshThreadsFor(int n, int threads, F f) {
  threads = std::max(1, std::min(threads, n));
  if (threads <= 1) {
    for (int i = 0; i < n; ++i) f(i, 0);
    return;
  }
  std::atomic<int> next(0);
  auto work = [&](int worker) {
    for (int i = next.fetch_add(1); i < n; i = next.fetch_add(1)) f(i, worker);
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work, t);
  work(0);
  for (std::thread& t : pool) t.join();
}

// A few hundred nanoseconds of arithmetic per index.
double Light(int i) {
  double x = i;
  for (int k = 0; k < 100; ++k) x = x * 0.999 + 1.0;
  return x;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const int loops = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int threads = argc > 2 ? std::atoi(argv[2]) : WorkerThreads();
    if (loops < 1 || threads < 1) {
      std::cerr << "usage: bench_threads [loops] [threads]\n";
      return 2;
    }
    std::cout << "threads " << threads << ", " << loops << " loops each; microseconds per loop\n";
    std::cout << "indices\tpool\tfresh threads\n";
    for (int n : {2, 16, 256}) {
      std::vector<double> out(static_cast<size_t>(n));
      auto body = [&](int i, int) { out[static_cast<size_t>(i)] = Light(i); };
      ParallelFor(n, threads, body);  // starts the pool
      const auto t0 = Clock::now();
      for (int l = 0; l < loops; ++l) ParallelFor(n, threads, body);
      const auto t1 = Clock::now();
      for (int l = 0; l < loops; ++l) FreshThreadsFor(n, threads, body);
      const auto t2 = Clock::now();
      const double pool = std::chrono::duration<double, std::micro>(t1 - t0).count() / loops;
      const double fresh = std::chrono::duration<double, std::micro>(t2 - t1).count() / loops;
      std::cout << n << "\t" << pool << "\t" << fresh << "\n";
    }
  } catch (const CError& e) {
    std::cerr << e.what() << std::endl;
    return e.Status();
  }
  return 0;
}
