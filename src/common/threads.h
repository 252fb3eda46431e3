#pragma once
// Worker threads: the thread count of the parallel runs and a parallel loop.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

// Number of worker threads of the statistical, sampling and corner runs: CORVANE_THREADS when set
// (a whole number of at least 1), else the machine's hardware threads. Throws CError
// (status 2) for a value that is not a positive whole number.
int WorkerThreads();

// Calls f(index, worker) for every index 0 .. n-1 on up to `threads` threads (worker
// 0 .. threads-1; each worker's calls run one after another). Returns once all are
// done.
template <class F>
void ParallelFor(int n, int threads, F f) {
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
  pool.reserve(static_cast<std::size_t>(threads - 1));
  for (int t = 1; t < threads; ++t) pool.emplace_back(work, t);
  work(0);
  for (std::thread& t : pool) t.join();
}
