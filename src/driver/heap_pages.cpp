// The program's general heap (tcmalloc) on transparent huge pages.
//
// tcmalloc takes its memory from the system in runs of 4 KiB pages, and every
// first touch of such a page is a page fault. Loading a large circuit makes
// millions of small objects (names, table nodes, vectors), so the heap grows by
// hundreds of megabytes a page at a time; on a virtual machine a fault costs
// about 10 us, near 3 s per GB. Here the heap's system memory comes from regions
// advised for huge pages (one fault per 2 MiB), as the coefficient rows already
// do. Only where the memory comes from changes: results do not depend on it.
//
// The kernel clears every fresh page on its first touch, on the thread that
// touches it; where the host backs the memory only then, that costs up to
// 2 s per GB. Threads of CHeapPrefault fault the heap's next memory in ahead
// of its use (MADV_POPULATE_WRITE, which changes no byte), so that loading a
// large circuit on one thread does not clear its pages itself.
//
// Compiled into the program only when it is linked with tcmalloc.
#include "driver/heap_pages.h"

#include <gperftools/malloc_extension.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;  // bytes
constexpr std::size_t kRegion = std::size_t{256} << 20;  // bytes, a multiple of kHugePage
constexpr std::size_t kFaultStep = kHugePage;             // bytes faulted in by one call
constexpr std::size_t kLeastAhead = std::size_t{8} << 20;   // bytes
constexpr std::size_t kMostAhead = std::size_t{64} << 20;  // bytes
constexpr std::size_t kPage = 4096;                       // bytes

std::uintptr_t RoundUp(std::uintptr_t v, std::size_t to) { return (v + to - 1) / to * to; }

// Hands out the heap's system memory from large regions, in order, never
// giving any back: tcmalloc keeps what it has freed in its own lists (and may
// advise the kernel to drop the pages, which then fault in again on reuse).
// tcmalloc calls Alloc under its own lock; the mutex keeps it safe anyway. It
// must not use the heap itself.
class CHugePageSysAllocator final : public SysAllocator {
 public:
  explicit CHugePageSysAllocator(SysAllocator* fallback) : m_pFallback(fallback) {}

  void* Alloc(std::size_t size, std::size_t* actual_size, std::size_t alignment) override {
    if (size == 0) return nullptr;
    if (alignment < kPage) alignment = kPage;
    // Requests of unusual alignment or size go to the system allocator tcmalloc had.
    if (alignment > kHugePage || size > (std::size_t{1} << 40)) return Fallback(size, actual_size, alignment);
    size = RoundUp(size, kPage);
    std::lock_guard<std::mutex> lock(m_mutex);
    std::uintptr_t start = RoundUp(m_next, alignment);
    // A request of more than a quarter region gets a mapping of its own, so
    // that the memory faulted in past m_next is not left behind for it.
    if (size > kRegion / 4 && m_next != 0) {
      std::uintptr_t end = 0;
      if (!MapRegion(RoundUp(size, kHugePage), start, end)) return Fallback(size, actual_size, alignment);
      m_handedOut += size;
      if (actual_size) *actual_size = size;
      return reinterpret_cast<void*>(start);
    }
    if (m_next == 0 || start + size > m_end) {
      if (!NewRegion(size)) return Fallback(size, actual_size, alignment);
      start = RoundUp(m_next, alignment);
    }
    m_next = start + size;
    m_handedOut += size;
    if (actual_size) *actual_size = size;
    const bool due = m_faulters > 0 && FaultDue();
    if (due) m_wake.notify_all();  // no heap use; a waiter that misses it looks again soon
    return reinterpret_cast<void*>(start);
  }

  // The next range (at most kFaultStep bytes) of the heap's memory to fault in
  // ahead of its use: up to Ahead() bytes past m_next, in the current region
  // and then in the region mapped ahead (mapped here when there is none).
  // False when nothing is due.
  bool TakeRangeToFault(std::uintptr_t& begin, std::size_t& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_next == 0) return false;
    const std::size_t ahead = Ahead();
    // The huge page m_next lies in is being touched by its user already.
    if (m_faulted < m_next) m_faulted = std::min(RoundUp(m_next, kHugePage), m_end);
    if (m_faulted < m_end) {
      if (m_faulted - m_next >= ahead) return false;
      begin = m_faulted;
      bytes = std::min(kFaultStep, m_end - m_faulted);
      m_faulted += bytes;
      return true;
    }
    const std::size_t covered = m_end - m_next;
    if (covered >= ahead) return false;
    if (m_aheadStart == 0 && !MapRegion(kRegion, m_aheadStart, m_aheadEnd)) return false;
    if (m_aheadFaulted == 0) m_aheadFaulted = m_aheadStart;
    if (m_aheadFaulted >= m_aheadEnd || covered + (m_aheadFaulted - m_aheadStart) >= ahead) return false;
    begin = m_aheadFaulted;
    bytes = std::min(kFaultStep, m_aheadEnd - m_aheadFaulted);
    m_aheadFaulted += bytes;
    return true;
  }

  // Waits until a range may be due, or at most a few milliseconds.
  void WaitForUse() {
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(5));
  }
  void WakeAll() { m_wake.notify_all(); }
  void SetFaulters(int n) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faulters = n;
  }

 private:
  // Bytes to keep faulted in past m_next: a sixteenth of the heap handed out,
  // within [kLeastAhead, kMostAhead].
  std::size_t Ahead() const { return std::min(kMostAhead, std::max(kLeastAhead, m_handedOut / 16)); }
  // Whether less than half of Ahead() is faulted in past m_next (m_mutex held).
  bool FaultDue() const {
    const std::uintptr_t faulted = m_faulted < m_end ? std::max(m_faulted, m_next) : m_end;
    std::size_t reach = faulted - m_next;
    if (faulted == m_end && m_aheadFaulted > m_aheadStart) reach += m_aheadFaulted - m_aheadStart;
    return reach < Ahead() / 2;
  }

  // Maps `bytes` (a multiple of kHugePage) starting on a huge-page boundary.
  static bool MapRegion(std::size_t bytes, std::uintptr_t& start, std::uintptr_t& end) {
    void* p = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    start = RoundUp(reinterpret_cast<std::uintptr_t>(p), kHugePage);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE);  // advice only
#endif
    end = start + bytes;
    return true;
  }

  // A region of at least `size` bytes starting on a huge-page boundary: the
  // one mapped ahead when it is large enough, else a new one. The rest of the
  // previous region stays unused (address space only, but for what was faulted
  // in ahead there).
  bool NewRegion(std::size_t size) {
    const std::size_t bytes = RoundUp(size > kRegion ? size : kRegion, kHugePage);
    if (m_aheadStart != 0 && m_aheadEnd - m_aheadStart >= bytes) {
      m_next = m_aheadStart;
      m_end = m_aheadEnd;
      m_faulted = m_aheadFaulted ? m_aheadFaulted : m_aheadStart;
      m_aheadStart = m_aheadEnd = m_aheadFaulted = 0;
      return true;
    }
    std::uintptr_t start = 0, end = 0;
    if (!MapRegion(bytes, start, end)) return false;
    m_next = start;
    m_end = end;
    m_faulted = start;
    return true;
  }

  void* Fallback(std::size_t size, std::size_t* actual_size, std::size_t alignment) {
    return m_pFallback ? m_pFallback->Alloc(size, actual_size, alignment) : nullptr;
  }

  SysAllocator* m_pFallback;  // tcmalloc's own, never destroyed
  std::mutex m_mutex;           // guards the fields below
  std::uintptr_t m_next = 0;    // next byte to hand out, in [m_next, m_end)
  std::uintptr_t m_end = 0;
  std::uintptr_t m_faulted = 0;  // bytes of the current region up to here are faulted in or being so
  std::size_t m_handedOut = 0;   // bytes handed out from the regions
  // The region mapped ahead of the current one, faulted in up to m_aheadFaulted.
  std::uintptr_t m_aheadStart = 0, m_aheadEnd = 0, m_aheadFaulted = 0;
  int m_faulters = 0;  // CHeapPrefault threads running
  std::mutex m_wakeMutex;
  std::condition_variable m_wake;
};

// Installed before main. Never destroyed: the heap may still grow while static
// objects are destroyed at exit.
union CInstalled {
  CInstalled() {
    MallocExtension* ext = MallocExtension::instance();
    new (&allocator) CHugePageSysAllocator(ext->GetSystemAllocator());
    ext->SetSystemAllocator(&allocator);
  }
  ~CInstalled() {}
  CHugePageSysAllocator allocator;
};

CInstalled g_installed;

}  // namespace

struct CHeapPrefault::CState {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
};

CHeapPrefault::CHeapPrefault(int threads) : m_pState(std::make_unique<CState>()) {
#ifdef MADV_POPULATE_WRITE
  CHugePageSysAllocator& heap = g_installed.allocator;
  heap.SetFaulters(threads);
  for (int t = 0; t < threads; ++t) {
    try {
      m_pState->threads.emplace_back([&heap, stop = &m_pState->stop] {
        while (!stop->load(std::memory_order_relaxed)) {
          std::uintptr_t begin = 0;
          std::size_t bytes = 0;
          if (!heap.TakeRangeToFault(begin, bytes)) {
            heap.WaitForUse();
            continue;
          }
          // A kernel without MADV_POPULATE_WRITE refuses it: the users fault their pages in.
          if (madvise(reinterpret_cast<void*>(begin), bytes, MADV_POPULATE_WRITE) != 0 && errno == EINVAL) return;
        }
      });
    } catch (const std::system_error&) {
      break;  // fewer threads: the heap's users fault the rest in
    }
  }
#else
  (void)threads;
#endif
}

CHeapPrefault::~CHeapPrefault() {
  m_pState->stop = true;
#ifdef MADV_POPULATE_WRITE
  g_installed.allocator.WakeAll();
#endif
  for (std::thread& t : m_pState->threads) t.join();
#ifdef MADV_POPULATE_WRITE
  g_installed.allocator.SetFaulters(0);
#endif
}
