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
// Compiled into the program only when it is linked with tcmalloc.
#include <gperftools/malloc_extension.h>

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;  // bytes
constexpr std::size_t kRegion = std::size_t{64} << 20;   // bytes, a multiple of kHugePage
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
    if (m_next == 0 || start + size > m_end) {
      if (!NewRegion(size)) return Fallback(size, actual_size, alignment);
      start = RoundUp(m_next, alignment);
    }
    m_next = start + size;
    if (actual_size) *actual_size = size;
    return reinterpret_cast<void*>(start);
  }

 private:
  // A region of at least `size` bytes starting on a huge-page boundary. The
  // rest of the previous region stays unused (address space only: never touched).
  bool NewRegion(std::size_t size) {
    const std::size_t bytes = RoundUp(size > kRegion ? size : kRegion, kHugePage);
    void* p = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    const std::uintptr_t start = RoundUp(reinterpret_cast<std::uintptr_t>(p), kHugePage);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE);  // advice only
#endif
    m_next = start;
    m_end = start + bytes;
    return true;
  }

  void* Fallback(std::size_t size, std::size_t* actual_size, std::size_t alignment) {
    return m_pFallback ? m_pFallback->Alloc(size, actual_size, alignment) : nullptr;
  }

  SysAllocator* m_pFallback;  // tcmalloc's own, never destroyed
  std::mutex m_mutex;
  std::uintptr_t m_next = 0;
  std::uintptr_t m_end = 0;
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
