#include "common/threads.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "common/error.h"

int WorkerThreads() {
  const char* env = std::getenv("CORVANE_THREADS");
  if (env && *env) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(env, &end, 10);
    if (*end != '\0' || errno == ERANGE || v < 1 || v > 4096)
      throw CError(std::string("environment variable CORVANE_THREADS: expected a whole number of threads "
                               "from 1 to 4096, found \"") + env + "\"",
                   2);
    return static_cast<int>(v);
  }
  const unsigned hw = std::thread::hardware_concurrency();
  return hw > 0 ? static_cast<int>(hw) : 1;
}

int WorkerThreadsOrOne() {
  try {
    return WorkerThreads();
  } catch (const CError&) {
    return 1;
  }
}

namespace {

// Set while a thread runs calls of a job, so that a loop started from inside one
// runs on that thread instead of waiting for the pool it occupies.
thread_local bool tl_bInJob = false;

}  // namespace

CThreadPool& CThreadPool::Instance() {
  static CThreadPool pool(WorkerThreads() - 1);
  return pool;
}

CThreadPool::CThreadPool(int helpers) {
  m_vHelpers.reserve(static_cast<std::size_t>(std::max(0, helpers)));
  for (int id = 0; id < helpers; ++id) m_vHelpers.emplace_back(&CThreadPool::HelperMain, this, id);
}

CThreadPool::~CThreadPool() {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bQuit = true;
  }
  m_Wake.notify_all();
  for (std::thread& t : m_vHelpers) t.join();
}

void CThreadPool::Run(int n, int threads, int grain, Call call, void* fn) {
  threads = std::min({threads, n, Helpers() + 1});
  std::unique_lock<std::mutex> job(m_JobMutex, std::defer_lock);
  if (threads <= 1 || tl_bInJob || !job.try_lock()) {
    // Alone on this thread, in index order: the first exception leaves the loop.
    const bool outer = !tl_bInJob;
    tl_bInJob = true;
    try {
      for (int i = 0; i < n; ++i) call(fn, i, 0);
    } catch (...) {
      if (outer) tl_bInJob = false;
      throw;
    }
    if (outer) tl_bInJob = false;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Call = call;
    m_pFn = fn;
    m_iN = n;
    m_iThreads = threads;
    m_iGrain = std::max(1, grain);
    m_iNext.store(0);
    m_bFailed.store(false);
    m_iFailIndex = n;
    m_Error = nullptr;
    m_iBusy = threads - 1;
    ++m_iJobCount;
  }
  m_Wake.notify_all();
  tl_bInJob = true;
  Work(0);
  tl_bInJob = false;
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Done.wait(lock, [this] { return m_iBusy == 0; });
    m_Call = nullptr;
    m_pFn = nullptr;
    error = m_Error;
    m_Error = nullptr;
  }
  if (error) std::rethrow_exception(error);
}

void CThreadPool::Work(int worker) {
  // Every run handed out runs up to its own first failure, so all indices below
  // a failing one run (they were handed out before it, or earlier in its run)
  // and the lowest failure is the sequential loop's.
  const std::int64_t n = m_iN;
  const std::int64_t grain = m_iGrain;
  while (!m_bFailed.load(std::memory_order_relaxed)) {
    const std::int64_t first = m_iNext.fetch_add(grain);
    if (first >= n) break;
    const int last = static_cast<int>(std::min(n, first + grain));
    for (int i = static_cast<int>(first); i < last; ++i) {
      try {
        m_Call(m_pFn, i, worker);
      } catch (...) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (i < m_iFailIndex) {
          m_iFailIndex = i;
          m_Error = std::current_exception();
        }
        m_bFailed.store(true, std::memory_order_relaxed);
        break;
      }
    }
  }
}

void CThreadPool::HelperMain(int id) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  // Helpers are made before the first job: every job is new to them.
  std::uint64_t seen = 0;
  for (;;) {
    m_Wake.wait(lock, [&] { return m_bQuit || m_iJobCount != seen; });
    if (m_bQuit) return;
    seen = m_iJobCount;
    // Helper id takes part as worker id + 1 in a job of more than id + 1 threads.
    if (id + 1 >= m_iThreads) continue;
    lock.unlock();
    tl_bInJob = true;
    Work(id + 1);
    tl_bInJob = false;
    lock.lock();
    if (--m_iBusy == 0) m_Done.notify_one();
  }
}
