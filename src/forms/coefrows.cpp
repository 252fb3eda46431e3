#include "forms/coefrows.h"

#include <new>
#include <stdexcept>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_POISON_ROWS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_POISON_ROWS 1
#endif
#endif

#ifdef CORVANE_POISON_ROWS
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Under AddressSanitizer the entries of a block beyond each row's length are
// poisoned, so that a row read or written past its end is caught although the
// next row follows it; rows then start on 8-byte boundaries (even strides), the
// sanitizer's granule.
#ifdef CORVANE_POISON_ROWS
void Poison(const float* p, std::size_t n) { ASAN_POISON_MEMORY_REGION(p, n * sizeof(float)); }
void Unpoison(const float* p, std::size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n * sizeof(float)); }
std::size_t RoundStride(std::size_t s) { return (s + 1) & ~std::size_t{1}; }
#else
void Poison(const float*, std::size_t) {}
void Unpoison(const float*, std::size_t) {}
std::size_t RoundStride(std::size_t s) { return s; }
#endif

std::size_t Bytes(std::size_t cap) { return sizeof(CoefBlock) + cap * sizeof(float); }

void Free(CoefBlock* b) noexcept {
  const std::size_t cap = b->cap;
  Unpoison(b->Data(), cap);
  b->~CoefBlock();
  rowstore::DeallocateBytes(b, Bytes(cap));
}

// Set when this thread's pool has been destroyed (thread exit): forms that die
// later free their blocks the ordinary way. A plain flag needs no destruction.
thread_local bool t_poolGone = false;
// Row stride of the last block laid out on this thread with rows of entries:
// rows made empty are given this room, as they are usually filled next.
thread_local std::size_t t_stride = 0;

// A pass makes blocks of one or two sizes; a thread keeps a few hundred of each
// at hand, and beyond that blocks go back to the shared row storage, where every
// thread can take them again (blocks made on one thread and released on another
// do not pile up).
constexpr std::size_t kPoolBlocks = 384;
constexpr std::size_t kPoolSizes = 4;

struct BlockPool {
  struct Size {
    std::size_t cap;
    std::vector<CoefBlock*> blocks;
  };
  std::vector<Size> sizes;
  ~BlockPool() {
    t_poolGone = true;
    for (Size& s : sizes)
      for (CoefBlock* b : s.blocks) Free(b);
  }
  Size* Find(std::size_t cap) {
    for (Size& s : sizes)
      if (s.cap == cap) return &s;
    return nullptr;
  }
};

BlockPool* Pool() {
  if (t_poolGone) return nullptr;
  thread_local BlockPool pool;
  return &pool;
}

}  // namespace

namespace formrows {
CoefBlock* Take(std::size_t cap) {
  CoefBlock* b = nullptr;
  if (BlockPool* pool = Pool()) {
    BlockPool::Size* s = pool->Find(cap);
    if (s && !s->blocks.empty()) {
      b = s->blocks.back();
      s->blocks.pop_back();
      *b = CoefBlock();
    }
  }
  if (!b) {
    b = new (rowstore::AllocateBytes(Bytes(cap))) CoefBlock();
    Poison(b->Data(), cap);
  }
  b->cap = static_cast<std::uint32_t>(cap);
  return b;
}

void Give(CoefBlock* b) noexcept {
  if (!b) return;
  BlockPool* pool = Pool();
  BlockPool::Size* s = nullptr;
  if (pool) {
    s = pool->Find(b->cap);
    if (!s) {
      // A new size takes the place of one the pool holds none of.
      for (BlockPool::Size& o : pool->sizes)
        if (o.blocks.empty()) {
          o.cap = b->cap;
          s = &o;
          break;
        }
    }
    if (!s && pool->sizes.size() < kPoolSizes) {
      try {
        pool->sizes.push_back({b->cap, {}});
        s = &pool->sizes.back();
      } catch (...) {
        s = nullptr;
      }
    }
  }
  if (!s || s->blocks.size() >= kPoolBlocks) {
    Free(b);
    return;
  }
  try {
    s->blocks.push_back(b);
  } catch (...) {
    Free(b);
    return;
  }
  Poison(b->Data(), b->cap);
}

std::size_t Pooled() {
  BlockPool* pool = Pool();
  std::size_t n = 0;
  if (pool)
    for (const BlockPool::Size& s : pool->sizes) n += s.blocks.size();
  return n;
}
}  // namespace formrows

// ---------------------------------------------------------------- CCoefRows

CCoefRows& CCoefRows::operator=(const CCoefRows& o) {
  if (this == &o) return *this;
  if (!o.m_block) {
    clear();
    return *this;
  }
  const CoefBlock& s = *o.m_block;
  Layout(s.rows, s.stride);
  CoefBlock& d = *m_block;
  if (d.stride == s.stride && s.Dense()) {
    const std::size_t n = std::size_t{s.rows} * s.stride;
    Unpoison(d.Data(), n);
    std::copy_n(s.Data(), n, d.Data());
    std::copy_n(s.len, NUMPARA, d.len);
    return *this;
  }
  for (std::size_t p = 0; p < s.rows; ++p) {
    SetLen(p, s.len[p]);
    std::copy_n(o.Row(p), s.len[p], Row(p));
  }
  return *this;
}

void CCoefRows::SetLen(std::size_t p, std::size_t n) {
  CoefBlock& b = *m_block;
  b.len[p] = static_cast<std::uint32_t>(n);
  const float* r = Row(p);
  Unpoison(r, n);
  Poison(r + n, b.stride - n);
}

void CCoefRows::Layout(std::size_t rows, std::size_t stride) {
  if (rows == 0) {
    clear();
    return;
  }
  if (rows > static_cast<std::size_t>(NUMPARA)) throw std::length_error("a form has at most NUMPARA rows");
  stride = RoundStride(stride);
  const std::size_t need = rows * stride;
  if (!m_block || m_block->cap < need) {
    m_block.reset(formrows::Take(need));
  } else {
    Poison(m_block->Data(), m_block->cap);
  }
  CoefBlock& b = *m_block;
  b.stride = static_cast<std::uint32_t>(stride);
  b.rows = static_cast<std::uint32_t>(rows);
  std::fill_n(b.len, NUMPARA, 0u);
  if (stride) t_stride = stride;
}

void CCoefRows::Reserve(std::size_t stride) {
  if (!m_block || stride <= m_block->stride) return;
  stride = RoundStride(stride);
  const CoefBlock& o = *m_block;
  CCoefRows wide;
  wide.Layout(o.rows, stride);
  for (std::size_t p = 0; p < o.rows; ++p) {
    wide.SetLen(p, o.len[p]);
    std::copy_n(Row(p), o.len[p], wide.Row(p));
  }
  *this = std::move(wide);
}

void CCoefRows::resize(std::size_t n) {
  if (n == 0) {
    clear();
    return;
  }
  if (!m_block) {
    Layout(n, t_stride);
    return;
  }
  if (n > static_cast<std::size_t>(NUMPARA)) throw std::length_error("a form has at most NUMPARA rows");
  CoefBlock& b = *m_block;
  const std::size_t old = b.rows;
  if (n * b.stride > b.cap) {
    CCoefRows more;
    more.Layout(n, b.stride);
    for (std::size_t p = 0; p < old; ++p) {
      more.SetLen(p, b.len[p]);
      std::copy_n(Row(p), b.len[p], more.Row(p));
    }
    *this = std::move(more);
    return;
  }
  for (std::size_t p = n; p < old; ++p) SetLen(p, 0);
  b.rows = static_cast<std::uint32_t>(n);
  for (std::size_t p = old; p < n; ++p) SetLen(p, 0);
}

void CCoefRows::assign(std::size_t n, CRowView row) {
  Layout(n, row.size());
  for (std::size_t p = 0; p < n; ++p) (*this)[p] = row;
}

void CCoefRows::push_back(CRowView row) {
  const std::size_t n = size();
  resize(n + 1);
  (*this)[n] = row;
}

bool operator==(const CCoefRows& a, const CCoefRows& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t p = 0; p < a.size(); ++p)
    if (a[p] != b[p]) return false;
  return true;
}

// ------------------------------------------------------------------ CRowRef

void CRowRef::resize(std::size_t n, float v) const {
  m_rows->Reserve(n);
  const std::size_t old = size();
  m_rows->SetLen(m_p, n);
  if (n > old) std::fill(data() + old, data() + n, v);
}

void CRowRef::assign(std::size_t n, float v) const {
  m_rows->Reserve(n);
  m_rows->SetLen(m_p, n);
  std::fill_n(data(), n, v);
}

void CRowRef::assign(const float* first, const float* last) const {
  if (first == data()) return;  // the row itself
  const std::size_t n = static_cast<std::size_t>(last - first);
  m_rows->Reserve(n);
  m_rows->SetLen(m_p, n);
  std::copy(first, last, data());
}

const CRowRef& CRowRef::operator=(CRowView src) const {
  assign(src.begin(), src.end());
  return *this;
}
