#pragma once
// Worker threads: the thread count of the parallel runs, the process's thread pool
// and a parallel loop over it.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Number of worker threads of the statistical, sampling and corner runs: CORVANE_THREADS when set
// (a whole number of at least 1), else the machine's hardware threads. Throws CError
// (status 2) for a value that is not a positive whole number.
int WorkerThreads();
// WorkerThreads(), or 1 when CORVANE_THREADS is faulty: for work done before the
// analysis, which then reports the fault at its place.
int WorkerThreadsOrOne();

// A fixed set of helper threads that sleep on a condition variable between jobs.
// A job is a loop over the indices 0 .. n-1 handed out in increasing order, one
// at a time or in runs of `grain` consecutive indices, to the calling thread
// (worker 0) and up to threads-1 helpers (workers 1 .. threads-1); the call
// returns when every index handed out is done. Runs suit loops of many short
// calls, where taking each index alone from the shared counter would cost more
// than the call. One job runs at a time: a call made while another thread's job
// runs, and a call made from inside a job (a nested loop), run their loop on the
// calling thread alone, as worker 0. The helpers are joined when the pool is
// destroyed.
class CThreadPool {
 public:
  // The process's pool: started on first use with WorkerThreads() - 1 helpers,
  // joined at exit.
  static CThreadPool& Instance();

  explicit CThreadPool(int helpers);
  ~CThreadPool();
  CThreadPool(const CThreadPool&) = delete;
  CThreadPool& operator=(const CThreadPool&) = delete;

  // Helper threads besides the caller.
  int Helpers() const { return static_cast<int>(m_vHelpers.size()); }

  // Calls f(index, worker) for every index 0 .. n-1 on up to min(threads, n,
  // Helpers() + 1) threads, worker 0 being the calling thread; each worker's calls
  // run one after another, a run of up to `grain` (at least 1) consecutive
  // indices at a time. When a call throws, its run stops there, no further run is
  // handed out, the runs already handed out finish, and the exception of the
  // lowest failing index is rethrown here: the one a sequential loop would have
  // thrown (indices above it may or may not have run).
  template <class F>
  void For(int n, int threads, F& f, int grain = 1) {
    Run(n, threads, grain, [](void* fn, int index, int worker) { (*static_cast<F*>(fn))(index, worker); }, &f);
  }

 private:
  typedef void (*Call)(void* fn, int index, int worker);
  void Run(int n, int threads, int grain, Call call, void* fn);
  // The loop of one worker over the current job.
  void Work(int worker);
  void HelperMain(int id);

  std::vector<std::thread> m_vHelpers;
  // Held by the thread whose job runs; a second caller does not wait for it.
  std::mutex m_JobMutex;
  // Guards everything below; m_Wake wakes the helpers for a job (or to quit),
  // m_Done wakes the caller when the last helper taking part is done.
  std::mutex m_Mutex;
  std::condition_variable m_Wake;
  std::condition_variable m_Done;
  std::uint64_t m_iJobCount = 0;  // jobs started; a helper runs each new one once
  bool m_bQuit = false;
  int m_iBusy = 0;                // helpers taking part in the job and not yet done
  // The current job, set before m_iJobCount moves and constant while it runs.
  Call m_Call = nullptr;
  void* m_pFn = nullptr;
  int m_iN = 0;
  int m_iThreads = 0;
  int m_iGrain = 1;
  // Whether a call has thrown (the lowest failing index and its exception are
  // kept under m_Mutex).
  std::atomic<bool> m_bFailed{false};
  // Next index to hand out, apart from the job's fields above (read between
  // calls), as every worker writes it.
  alignas(64) std::atomic<std::int64_t> m_iNext{0};
  int m_iFailIndex = 0;
  std::exception_ptr m_Error;
};

// Calls f(index, worker) for every index 0 .. n-1 on up to `threads` threads of the
// process's pool (worker 0 .. threads-1, worker 0 the calling thread; each worker's
// calls run one after another, `grain` consecutive indices at a time). Returns once
// all are done. An exception thrown by f is rethrown here, the one of the lowest
// failing index (see CThreadPool::For). Called from inside another ParallelFor, the
// loop runs on the calling thread.
template <class F>
void ParallelFor(int n, int threads, F f, int grain = 1) {
  threads = std::max(1, std::min(threads, n));
  if (threads <= 1) {
    for (int i = 0; i < n; ++i) f(i, 0);
    return;
  }
  CThreadPool::Instance().For(n, threads, f, grain);
}

// f(index) for every index 0 .. n-1 as ParallelFor does, with `alongside` (when
// given) run meanwhile on one of the threads, the first thing handed out: work
// that shares no data with the loop's. A fault of the loop is rethrown first
// (the lowest index's), then one of `alongside`, as when the loop runs before
// it; on one thread the loop does run first.
template <class F>
void ParallelForAlongside(int n, int threads, F f, int grain, const std::function<void()>& alongside) {
  if (!alongside || threads <= 1 || n == 0) {
    ParallelFor(n, threads, [&f](int i, int) { f(i); }, grain);
    if (alongside) alongside();
    return;
  }
  std::exception_ptr aside;
  ParallelFor(
      n + 1, threads,
      [&](int i, int) {
        if (i > 0) {
          f(i - 1);
          return;
        }
        try {
          alongside();
        } catch (...) {
          aside = std::current_exception();
        }
      },
      grain);
  if (aside) std::rethrow_exception(aside);
}

// A run length for ParallelFor over n short calls: about 16 runs per thread, so
// that the shared counter is taken rarely and the threads still end together;
// at most `most`.
inline int ShortCallGrain(int n, int threads, int most = 1024) {
  return std::max(1, std::min(most, n / (16 * std::max(1, threads))));
}
