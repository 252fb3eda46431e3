#pragma once
// The coefficient rows of one canonical form in one block of storage.
//
// A form has at most NUMPARA rows; row p is empty or has len[p] entries. The
// rows lie in one block, row p at p * stride floats from the first, each with
// room for stride entries (stride >= every len[p]); a row that grows beyond the
// stride moves the whole block to a wider one. The block starts with a 64-byte
// header (row count, stride, lengths, capacity) and comes from a per-thread
// pool of released blocks, or from common/rowstore.h: making, copying and
// releasing a form's rows is one pool operation, and when every row has stride
// entries the rows are one contiguous run of rows * stride floats in p-major,
// entry order.
//
// Rows are reached through views: CRowView (read-only) and CRowRef (a row of
// a CCoefRows that can also be resized or assigned, like a vector's element).
// A view stays valid until its block moves (a row grown beyond the stride, a
// copy into a smaller block, a release).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "common/define.h"
#include "common/rowstore.h"

// Header of a block of rows; the rows follow it.
struct CoefBlock {
  std::uint32_t cap = 0;     // floats of row storage after the header
  std::uint32_t stride = 0;  // floats from one row to the next
  std::uint32_t rows = 0;    // rows in use (1..NUMPARA)
  std::uint32_t len[NUMPARA] = {};
  std::uint32_t unused = 0;  // pads the header to 64 bytes
  float* Data() { return reinterpret_cast<float*>(this + 1); }
  const float* Data() const { return reinterpret_cast<const float*>(this + 1); }
  // True when every row in use has stride entries: the rows are one run of
  // rows * stride floats.
  bool Dense() const {
    for (std::uint32_t p = 0; p < rows; ++p)
      if (len[p] != stride) return false;
    return true;
  }
};
static_assert(sizeof(CoefBlock) == 64, "the rows start 64 bytes into a block");

// Storage of released row blocks, per thread.
namespace formrows {
// A block with room for cap floats of rows (header zeroed but for cap), from
// this thread's pool when it holds one of that size.
CoefBlock* Take(std::size_t cap);
// Puts a block into this thread's pool, or back into the row store.
void Give(CoefBlock* block) noexcept;
// Blocks the pool holds on this thread.
std::size_t Pooled();
}  // namespace formrows

class CRowView {
 public:
  using value_type = float;
  using iterator = const float*;
  using const_iterator = const float*;
  CRowView() = default;
  CRowView(const float* data, std::size_t n) : m_p(data), m_n(n) {}
  CRowView(const CoefRow& row) : m_p(row.data()), m_n(row.size()) {}  // NOLINT: a row is a view
  std::size_t size() const { return m_n; }
  bool empty() const { return m_n == 0; }
  const float* data() const { return m_p; }
  const float* begin() const { return m_p; }
  const float* end() const { return m_p + m_n; }
  const float& operator[](std::size_t k) const { return m_p[k]; }
  // Entry by entry, as std::vector compares (0.0 == -0.0, NaN != NaN).
  friend bool operator==(CRowView a, CRowView b) {
    return a.m_n == b.m_n && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator!=(CRowView a, CRowView b) { return !(a == b); }

 private:
  const float* m_p = nullptr;
  std::size_t m_n = 0;
};

class CCoefRows;

// Row p of a CCoefRows. Assigning to it copies entries (it is a reference).
class CRowRef {
 public:
  using value_type = float;
  using iterator = float*;
  using const_iterator = float*;
  CRowRef(CCoefRows& rows, std::size_t p) : m_rows(&rows), m_p(p) {}
  CRowRef(const CRowRef&) = default;
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  float* data() const;
  float* begin() const { return data(); }
  float* end() const { return data() + size(); }
  float& operator[](std::size_t k) const { return data()[k]; }
  operator CRowView() const { return CRowView(data(), size()); }  // NOLINT
  // n entries; new entries are v.
  void resize(std::size_t n, float v = 0.0f) const;
  void assign(std::size_t n, float v) const;
  void assign(const float* first, const float* last) const;
  void clear() const { resize(0); }
  const CRowRef& operator=(CRowView src) const;
  const CRowRef& operator=(const CRowRef& src) const { return *this = CRowView(src); }
  const CRowRef& operator=(std::initializer_list<float> src) const {
    assign(src.begin(), src.end());
    return *this;
  }
  friend bool operator==(const CRowRef& a, const CRowRef& b) { return CRowView(a) == CRowView(b); }
  friend bool operator==(const CRowRef& a, CRowView b) { return CRowView(a) == b; }
  friend bool operator==(CRowView a, const CRowRef& b) { return a == CRowView(b); }
  friend bool operator!=(const CRowRef& a, CRowView b) { return !(a == b); }

 private:
  CCoefRows* m_rows;
  std::size_t m_p;
};

class CCoefRows {
 public:
  CCoefRows() = default;
  CCoefRows(const CCoefRows& o) { *this = o; }
  CCoefRows(CCoefRows&&) noexcept = default;
  CCoefRows& operator=(const CCoefRows& o);
  CCoefRows& operator=(CCoefRows&& o) noexcept {
    m_block = std::move(o.m_block);
    return *this;
  }

  std::size_t size() const { return m_block ? m_block->rows : 0; }
  bool empty() const { return !m_block; }
  CRowRef operator[](std::size_t p) { return CRowRef(*this, p); }
  CRowView operator[](std::size_t p) const { return CRowView(Row(p), Len(p)); }

  template <class TRows, class TRow>
  class Iter {
   public:
    Iter(TRows* rows, std::size_t p) : m_rows(rows), m_p(p) {}
    TRow operator*() const { return (*m_rows)[m_p]; }
    Iter& operator++() {
      ++m_p;
      return *this;
    }
    bool operator==(const Iter& o) const { return m_p == o.m_p; }
    bool operator!=(const Iter& o) const { return m_p != o.m_p; }

   private:
    TRows* m_rows;
    std::size_t m_p;
  };
  using iterator = Iter<CCoefRows, CRowRef>;
  using const_iterator = Iter<const CCoefRows, CRowView>;
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, size()); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

  // n rows (at most NUMPARA), existing rows kept and new rows empty; no rows
  // releases the block to the pool.
  void resize(std::size_t n);
  // Releases the block to the pool.
  void clear() { m_block.reset(); }
  // n rows, each a copy of row.
  void assign(std::size_t n, CRowView row);
  void push_back(CRowView row);
  friend bool operator==(const CCoefRows& a, const CCoefRows& b);
  friend bool operator!=(const CCoefRows& a, const CCoefRows& b) { return !(a == b); }

  // ---- the block, for the row kernels
  std::size_t Stride() const { return m_block ? m_block->stride : 0; }
  std::size_t Len(std::size_t p) const { return m_block->len[p]; }
  float* Row(std::size_t p) { return m_block->Data() + p * m_block->stride; }
  const float* Row(std::size_t p) const { return m_block->Data() + p * m_block->stride; }
  // Every row has Stride() entries (true without rows).
  bool Dense() const { return !m_block || m_block->Dense(); }
  // The row lengths into len[0..size()).
  void Lengths(std::size_t* len) const {
    for (std::size_t p = 0; p < size(); ++p) len[p] = m_block->len[p];
  }
  // Sets row p's length to n <= Stride(); entries beyond the old length are
  // left as they are (to be written).
  void SetLen(std::size_t p, std::size_t n);
  // Every row gets Stride() entries (to be written).
  void SetDense() {
    for (std::size_t p = 0; p < size(); ++p) SetLen(p, Stride());
  }
  // rows rows, all empty, with room for stride entries each; the rows' entries
  // are dropped, the block kept when it is large enough.
  void Layout(std::size_t rows, std::size_t stride);
  // Room for stride entries in every row; the entries are kept.
  void Reserve(std::size_t stride);

 private:
  struct Giver {
    void operator()(CoefBlock* b) const noexcept { formrows::Give(b); }
  };
  std::unique_ptr<CoefBlock, Giver> m_block;
};

inline std::size_t CRowRef::size() const { return m_rows->Len(m_p); }
inline float* CRowRef::data() const { return m_rows->Row(m_p); }
