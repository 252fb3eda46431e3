#include "common/rowstore.h"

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

class Arena {
 public:
  void* Allocate(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_free.find(bytes);
    if (it != m_free.end() && !it->second.empty()) {
      void* p = it->second.back();
      it->second.pop_back();
      return p;
    }
    if (m_left < bytes) NewChunk();
    void* p = m_next;
    m_next += bytes;
    m_left -= bytes;
    return p;
  }
  void Deallocate(void* p, std::size_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_free[bytes].push_back(p);
  }

 private:
  void NewChunk() {
    void* p = std::aligned_alloc(kHugePage, kChunk);
    if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(p, kChunk, MADV_HUGEPAGE);  // advice only: without huge pages it is a no-op
#endif
    // The tail of the previous chunk stays unused: less than one row.
    m_next = static_cast<char*>(p);
    m_left = kChunk;
  }

  std::mutex m_mutex;
  char* m_next = nullptr;
  std::size_t m_left = 0;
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
