#pragma once
// Storage of the coefficient rows of the statistical forms and of the grid's
// principal components, and of the circuit's pins, gates and tree nodes.
//
// A statistical pass makes and releases hundreds of thousands of rows of one
// length (one float per principal component), and the rows alive at once
// reach hundreds of MB on large circuits. Taken from the general heap, each
// new row costs an allocator call and the first touch of its pages costs page
// faults, about a third of the pass. Rows are carved instead from large chunks
// that are laid out on 2 MB boundaries and marked for transparent huge pages
// (where the kernel offers them, one fault maps 2 MB), and a released row's
// storage is kept for the next row of the same size. Chunks are kept for the
// life of the process; the forms' own pools of row blocks (forms/coefrows.h)
// recycle a form's rows, so the storage grows to the largest number of rows
// alive at once and no further.
//
// Builds with AddressSanitizer take rows from the general heap, so that
// out-of-range row accesses are still caught.
#include <cstddef>
#include <vector>

namespace rowstore {
// Storage for n floats, aligned to 64 bytes. Thread-safe.
float* Allocate(std::size_t n);
// Gives back storage of n floats obtained from Allocate(n). Thread-safe.
void Deallocate(float* p, std::size_t n) noexcept;
// The same for an object of the given size (bytes), aligned to 64 bytes: the
// pins, gates and tree nodes of a circuit, made by the hundred thousand and
// kept for the whole run, take their storage from here too.
void* AllocateBytes(std::size_t bytes);
void DeallocateBytes(void* p, std::size_t bytes) noexcept;
}  // namespace rowstore

// Gives a class the storage above: derive from it (it adds no data).
struct FromRowStore {
  static void* operator new(std::size_t bytes) { return rowstore::AllocateBytes(bytes); }
  static void operator delete(void* p, std::size_t bytes) noexcept { rowstore::DeallocateBytes(p, bytes); }
};

template <class T>
struct RowAllocator {
  static_assert(sizeof(T) == sizeof(float), "rows hold floats");
  using value_type = T;
  RowAllocator() noexcept = default;
  template <class U>
  RowAllocator(const RowAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return reinterpret_cast<T*>(rowstore::Allocate(n)); }
  void deallocate(T* p, std::size_t n) noexcept { rowstore::Deallocate(reinterpret_cast<float*>(p), n); }
  friend bool operator==(const RowAllocator&, const RowAllocator&) { return true; }
  friend bool operator!=(const RowAllocator&, const RowAllocator&) { return false; }
};

// A row of coefficients, one per principal component.
using CoefRow = std::vector<float, RowAllocator<float>>;
