#include "common/rowstore.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_ROWS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_ROWS_FROM_HEAP 1
#endif
#endif

namespace {

#ifndef CORVANE_ROWS_FROM_HEAP
constexpr std::size_t kHugePage = std::size_t{2} << 20;  // bytes
constexpr std::size_t kChunk = std::size_t{16} << 20;    // bytes, a multiple of kHugePage
constexpr std::size_t kAlign = 64;                        // bytes
constexpr std::size_t kLargest = kChunk / 8;              // larger requests: general heap

std::size_t Rounded(std::size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }

// Fresh storage is carved from chunks, one chunk being filled per shard; a
// thread takes its shard once (threads in turn), so threads that make objects
// side by side (the netlist reader and the tree reader, the propagation's
// workers) rarely meet at a lock. Released storage goes to one list per size,
// shared by all threads, and serves the next request of that size from any
// thread; while the lists are empty (loading a circuit) a request does not
// look at them.
class Arena {
 public:
  void* Allocate(std::size_t bytes) {
    if (m_nFree.load(std::memory_order_acquire) != 0) {
      std::lock_guard<std::mutex> lock(m_freeMutex);
      auto it = m_free.find(bytes);
      if (it != m_free.end() && !it->second.empty()) {
        void* p = it->second.back();
        it->second.pop_back();
        m_nFree.fetch_sub(1, std::memory_order_relaxed);
        return p;
      }
    }
    Shard& shard = m_shards[ThreadShard()];
    std::lock_guard<std::mutex> lock(shard.mutex);
    if (shard.left < bytes) NewChunk(shard);
    void* p = shard.next;
    shard.next += bytes;
    shard.left -= bytes;
    return p;
  }

  void Deallocate(void* p, std::size_t bytes) {
    std::lock_guard<std::mutex> lock(m_freeMutex);
    m_free[bytes].push_back(p);
    m_nFree.fetch_add(1, std::memory_order_release);
  }

 private:
  static constexpr unsigned kShards = 8;

  struct alignas(64) Shard {
    std::mutex mutex;
    char* next = nullptr;
    std::size_t left = 0;
  };

  static unsigned ThreadShard() {
    static std::atomic<unsigned> s_next{0};
    thread_local const unsigned shard = s_next.fetch_add(1, std::memory_order_relaxed) % kShards;
    return shard;
  }

  static void NewChunk(Shard& shard) {
    void* p = std::aligned_alloc(kHugePage, kChunk);
    if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(p, kChunk, MADV_HUGEPAGE);  // advice only: without huge pages it is a no-op
#endif
    // The tail of the shard's previous chunk stays unused: less than one row.
    shard.next = static_cast<char*>(p);
    shard.left = kChunk;
  }

  Shard m_shards[kShards];
  std::mutex m_freeMutex;
  std::atomic<std::size_t> m_nFree{0};  // entries in m_free
  std::unordered_map<std::size_t, std::vector<void*>> m_free;  // released storage by size
};

// Never destroyed: rows may be released by static and thread-local objects
// that die after any static arena would.
Arena& TheArena() {
  static Arena* arena = new Arena;
  return *arena;
}
#endif

}  // namespace

namespace rowstore {

void* AllocateBytes(std::size_t bytes) {
#ifndef CORVANE_ROWS_FROM_HEAP
  const std::size_t rounded = Rounded(bytes);
  if (rounded > 0 && rounded <= kLargest) return TheArena().Allocate(rounded);
#endif
  return ::operator new(bytes);
}

void DeallocateBytes(void* p, [[maybe_unused]] std::size_t bytes) noexcept {
  if (!p) return;
#ifndef CORVANE_ROWS_FROM_HEAP
  const std::size_t rounded = Rounded(bytes);
  if (rounded > 0 && rounded <= kLargest) {
    try {
      TheArena().Deallocate(p, rounded);
    } catch (...) {
      // The free list could not grow: the storage stays unused.
    }
    return;
  }
#endif
  ::operator delete(p);
}

float* Allocate(std::size_t n) { return static_cast<float*>(AllocateBytes(n * sizeof(float))); }

void Deallocate(float* p, std::size_t n) noexcept { DeallocateBytes(p, n * sizeof(float)); }

}  // namespace rowstore
