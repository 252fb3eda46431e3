// The thread pool and the parallel loop over it: every index once, worker ids in
// range and never two calls of one worker at a time, the sequential loop's
// exception, nested loops, many small jobs in a row, and work run beside a loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <utility>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/error.h"
#include "common/parallel_sort.h"
#include "common/threads.h"

namespace {

// Records each index's calls, worker ids out of range and calls of one worker
// that overlap in time.
struct Tally {
  Tally(int n, int workers) : calls(static_cast<size_t>(n)), busy(static_cast<size_t>(workers)) {}
  std::vector<std::atomic<int>> calls;
  std::vector<std::atomic<int>> busy;
  std::atomic<int> outOfRange{0};
  std::atomic<int> overlaps{0};

  void Call(int index, int worker) {
    if (worker < 0 || worker >= static_cast<int>(busy.size())) {
      ++outOfRange;
      return;
    }
    if (busy[static_cast<size_t>(worker)].fetch_add(1) != 0) ++overlaps;
    calls[static_cast<size_t>(index)].fetch_add(1);
    std::this_thread::yield();
    busy[static_cast<size_t>(worker)].fetch_sub(1);
  }
};

TEST(ThreadPool, EveryIndexOnceOnWorkersInRange) {
  struct Case {
    int helpers, threads, n, grain;
  };
  const Case cases[] = {{0, 4, 100, 1},  {3, 1, 50, 1}, {3, 2, 1000, 1}, {3, 4, 1000, 1}, {3, 9, 1000, 1},
                        {3, 4, 3, 1},    {3, 4, 1, 1},  {3, 4, 0, 1},    {1, 2, 257, 1},  {3, 4, 1000, 7},
                        {1, 2, 257, 64}, {3, 4, 3, 64}, {3, 4, 0, 16},   {3, 2, 1000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("helpers " + std::to_string(c.helpers) + ", threads " + std::to_string(c.threads) + ", n " +
                 std::to_string(c.n) + ", grain " + std::to_string(c.grain));
    CThreadPool pool(c.helpers);
    const int workers = std::max(1, std::min({c.threads, c.n, c.helpers + 1}));
    Tally tally(c.n, workers);
    auto f = [&](int i, int worker) { tally.Call(i, worker); };
    pool.For(c.n, c.threads, f, c.grain);
    for (int i = 0; i < c.n; ++i) ASSERT_EQ(tally.calls[i].load(), 1) << "index " << i;
    EXPECT_EQ(tally.outOfRange.load(), 0);
    EXPECT_EQ(tally.overlaps.load(), 0);
  }
}

// Per-worker scratch, as the sampling runs keep it: a result must not depend on
// the worker that made it, nor on how many workers there are.
std::vector<double> Evaluate(int n, int threads) {
  std::vector<std::vector<double>> scratch(static_cast<size_t>(threads));
  std::vector<double> out(static_cast<size_t>(n));
  ParallelFor(n, threads, [&](int i, int worker) {
    std::vector<double>& s = scratch[static_cast<size_t>(worker)];
    s.assign(64, 0.0);
    for (int k = 0; k < 64; ++k) s[static_cast<size_t>(k)] = std::sin(0.001 * i * (k + 1));
    double sum = 0.0;
    for (double v : s) sum += v;
    out[static_cast<size_t>(i)] = sum;
  });
  return out;
}

TEST(ParallelFor, SameResultsForAnyThreadCount) {
  const std::vector<double> one = Evaluate(5000, 1);
  for (int threads = 2; threads <= 6; ++threads) EXPECT_EQ(Evaluate(5000, threads), one) << threads << " threads";
}

// Calls at failing indices throw their index; the loop must rethrow the lowest,
// as a sequential loop would, after every index below it has run, and the pool
// must serve the next job. Runs of several indices: a failure inside a run, at
// its first index, and two in one run.
TEST(ThreadPool, RethrowsTheLowestFailingIndex) {
  CThreadPool pool(3);
  const int n = 2000;
  const std::vector<std::vector<int>> failing = {{0}, {5, 7, 300}, {1999}, {17, 16}, {64, 1000}};
  for (int round = 0; round < 50; ++round) {
    for (const std::vector<int>& fail : failing) {
      for (const auto& [threads, grain] : {std::pair{1, 1}, {2, 1}, {4, 1}, {2, 8}, {4, 64}, {2, 5000}}) {
        std::vector<std::atomic<int>> ran(n);
        int lowest = n;
        for (int i : fail) lowest = std::min(lowest, i);
        auto f = [&](int i, int) {
          ran[i].fetch_add(1);
          for (int k : fail)
            if (k == i) throw std::runtime_error(std::to_string(i));
        };
        try {
          pool.For(n, threads, f, grain);
          ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
          ASSERT_EQ(e.what(), std::to_string(lowest)) << threads << " threads, runs of " << grain;
        }
        for (int i = 0; i <= lowest; ++i) ASSERT_EQ(ran[i].load(), 1) << "index " << i;
      }
    }
  }
  std::atomic<int> count{0};
  auto g = [&](int, int) { ++count; };
  pool.For(100, 4, g);
  EXPECT_EQ(count.load(), 100);
}

TEST(ParallelFor, SequentialLoopStopsAtTheFirstException) {
  int ran = 0;
  EXPECT_THROW(ParallelFor(10, 1,
                           [&](int i, int) {
                             ++ran;
                             if (i == 3) throw std::runtime_error("3");
                           }),
               std::runtime_error);
  EXPECT_EQ(ran, 4);
}

// The thread count of work done before the analysis: a faulty CORVANE_THREADS
// gives one thread there, and is refused where the analysis asks for it.
TEST(WorkerThreads, FaultyCountGivesOneThreadBeforeTheAnalysis) {
  const char* before = std::getenv("CORVANE_THREADS");
  const std::string saved = before ? before : "";
  for (const auto& [value, count] : {std::pair<const char*, int>{"3", 3}, {"0", 1}, {"two", 1}, {"5x", 1}}) {
    setenv("CORVANE_THREADS", value, 1);
    EXPECT_EQ(WorkerThreadsOrOne(), count) << value;
    if (count == 1) {
      EXPECT_THROW(WorkerThreads(), CError) << value;
    }
  }
  if (before)
    setenv("CORVANE_THREADS", saved.c_str(), 1);
  else
    unsetenv("CORVANE_THREADS");
}

// Work beside a loop: every index once and the work once, for any thread count;
// the loop's fault (its lowest index's) before the work's, the work's when the
// loop has none.
TEST(ParallelFor, AlongsideRunsOnceAndItsFaultComesAfterTheLoops) {
  for (int threads : {1, 2, 4}) {
    for (int n : {0, 1, 50, 3000}) {
      std::vector<std::atomic<int>> ran(static_cast<size_t>(n));
      std::atomic<int> aside{0};
      ParallelForAlongside(n, threads, [&](int i) { ran[static_cast<size_t>(i)].fetch_add(1); }, 7,
                           [&] { ++aside; });
      EXPECT_EQ(aside.load(), 1) << threads << " threads, " << n << " indices";
      for (int i = 0; i < n; ++i) ASSERT_EQ(ran[static_cast<size_t>(i)].load(), 1) << "index " << i;
    }
    const auto loopFails = [](int i) {
      if (i == 40 || i == 900) throw std::runtime_error("loop " + std::to_string(i));
    };
    const auto asideFails = [] { throw std::runtime_error("alongside"); };
    for (int round = 0; round < 20; ++round) {
      try {
        ParallelForAlongside(1000, threads, loopFails, 7, asideFails);
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "loop 40") << threads << " threads";
      }
      try {
        ParallelForAlongside(1000, threads, [](int) {}, 7, asideFails);
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "alongside") << threads << " threads";
      }
    }
  }
}

// A loop inside a loop runs on the thread of the outer call (no wait for the
// pool it occupies), also when it throws.
TEST(ThreadPool, NestedLoopsRunOnTheCallingThread) {
  CThreadPool pool(3);
  const int outer = 64, inner = 32;
  std::vector<std::atomic<int>> calls(outer * inner);
  std::atomic<int> elsewhere{0};
  auto f = [&](int i, int) {
    const std::thread::id self = std::this_thread::get_id();
    auto g = [&](int j, int worker) {
      if (std::this_thread::get_id() != self || worker != 0) ++elsewhere;
      calls[i * inner + j].fetch_add(1);
    };
    pool.For(inner, 4, g);
    ParallelFor(inner, 4, [&](int, int) {
      if (std::this_thread::get_id() != self) ++elsewhere;
    });
    auto h = [&](int j, int) {
      if (j == 2) throw std::logic_error("inner");
    };
    EXPECT_THROW(pool.For(inner, 4, h), std::logic_error);
  };
  pool.For(outer, 4, f);
  for (int k = 0; k < outer * inner; ++k) ASSERT_EQ(calls[k].load(), 1) << k;
  EXPECT_EQ(elsewhere.load(), 0);
}

// The case the pool is for: many jobs of a few indices each, with a varying
// number of helpers taking part (some sit a job out), and two callers at once
// (the one that finds the pool busy runs its loop alone).
TEST(ThreadPool, ManySmallJobsInARow) {
  CThreadPool pool(3);
  long total = 0;
  for (int job = 0; job < 20000; ++job) {
    const int n = 1 + job % 5;
    const int threads = 1 + job % 4;
    std::atomic<int> sum{0};
    auto f = [&](int i, int) { sum += i + 1; };
    pool.For(n, threads, f);
    ASSERT_EQ(sum.load(), n * (n + 1) / 2) << "job " << job;
    total += sum.load();
  }
  EXPECT_GT(total, 0);

  std::vector<long> sums(2, 0);
  auto caller = [&](int c) {
    for (int job = 0; job < 2000; ++job) {
      std::atomic<int> sum{0};
      auto f = [&](int i, int) { sum += i; };
      pool.For(8, 4, f);
      sums[static_cast<size_t>(c)] += sum.load();
    }
  };
  std::thread other(caller, 1);
  caller(0);
  other.join();
  EXPECT_EQ(sums[0], 2000L * 28);
  EXPECT_EQ(sums[1], 2000L * 28);
}

// Sorting on several threads gives std::sort's order for a strict total
// order, for sizes below, at and above the one-thread size and thread counts
// that make one run, two, four and eight (duplicate keys, ties broken by index).
TEST(ParallelSort, SameAsStdSort) {
  for (size_t n : {size_t{0}, size_t{1000}, size_t{1} << 15, size_t{100003}}) {
    std::vector<std::pair<int, size_t>> v(n);
    unsigned x = 12345;
    for (size_t i = 0; i < n; ++i) {
      x = x * 1103515245u + 12345u;
      v[i] = {static_cast<int>((x >> 8) % 5000), i};
    }
    std::vector<std::pair<int, size_t>> expected = v;
    std::sort(expected.begin(), expected.end());
    for (int threads : {1, 2, 3, 4, 8}) {
      std::vector<std::pair<int, size_t>> w = v;
      ParallelSort(w, std::less<std::pair<int, size_t>>(), threads);
      EXPECT_EQ(w, expected) << n << " elements, " << threads << " threads";
    }
  }
}

}  // namespace
