#include "forms/delaypc.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/kernel_clones.h"
#include "common/rowcount.h"
#include "forms/cdfnorm.h"
#include "variation/grid.h"
#include "forms/sensitivity.h"
#include "forms/powerpc.h"

namespace {
// Root of a single-precision sum, taken in double and stored in single.
inline float SqrtF(float s) { return static_cast<float>(std::sqrt(static_cast<double>(s))); }

// Bytes of row entries a row of size entries is filled with zeros for to reach n
// (the counted build's book-keeping).
[[maybe_unused]] inline size_t FillBytes(size_t size, size_t n) { return size < n ? 4 * (n - size) : 0; }

// Calls f(entries, n) on the rows' entries in p-major, entry order: once for
// all rows when every row has the stride's length, else once per row.
template <class TRows, class F>
void ForEachRun(TRows& rows, F f) {
  if (rows.empty()) return;
  if (rows.Dense()) {
    f(rows.Row(0), rows.size() * rows.Stride());
    return;
  }
  for (size_t p = 0; p < rows.size(); ++p) f(rows.Row(p), rows.Len(p));
}

// True when a and b have the same number of rows, every row of both has the
// stride's length and the strides are equal: their entries then match one to
// one in a single run.
bool DensePair(const CCoefRows& a, const CCoefRows& b) {
  return a.size() == b.size() && a.Stride() == b.Stride() && a.Dense() && b.Dense();
}

// Readies t for rows rows of up to stride entries: t's rows are kept when t is
// an operand of the operation (keep), else dropped.
void PrepareResult(CCoefRows& t, size_t rows, size_t stride, bool keep) {
  if (keep) {
    t.resize(rows);
    t.Reserve(stride);
  } else {
    t.Layout(rows, stride);
  }
}

// Row p of t = the n entries at src.
void CopyRow(CCoefRows& t, size_t p, const float* src, size_t n) {
  CORVANE_ROWCOUNT_CALL(CopyRow);
  CORVANE_ROWCOUNT(CopyRow, 0, 0, 4 * n, 4 * n);
  t.SetLen(p, n);
  std::copy_n(src, n, t.Row(p));
}

// t = f(x, y) entry by entry, x and y a DensePair, in one run.
template <class F>
CORVANE_ROW_KERNEL void DenseRun(CCoefRows& t, const CCoefRows& x, const CCoefRows& y, bool keep, F f) {
  const size_t n = x.size() * x.Stride();
  PrepareResult(t, x.size(), x.Stride(), keep);
  t.SetDense();
  float* ta = t.Row(0);
  const float* xa = x.Row(0);
  const float* ya = y.Row(0);
  for (size_t k = 0; k < n; ++k) ta[k] = f(xa[k], ya[k]);
}

// The lengths of x's and y's first rows rows (0 beyond a form's own rows) into
// xl and yl; returns the longest.
size_t RowLengths(const CCoefRows& x, const CCoefRows& y, size_t rows, size_t* xl, size_t* yl) {
  std::fill_n(xl, NUMPARA, size_t{0});
  std::fill_n(yl, NUMPARA, size_t{0});
  x.Lengths(xl);
  y.Lengths(yl);
  size_t longest = 0;
  for (size_t p = 0; p < rows; ++p) longest = std::max(longest, std::max(xl[p], yl[p]));
  return longest;
}

// Row pointer, or none for a row beyond the form's rows.
inline const float* RowPtr(const CCoefRows& rows, size_t p) { return p < rows.size() ? rows.Row(p) : nullptr; }
}  // namespace

// ---------------------------------------------------------------- CCanonForm

CCanonForm::CCanonForm(const CCanonForm& o) { CopyFrom(o); }

CCanonForm& CCanonForm::operator=(const CCanonForm& o) {
  if (this != &o) CopyFrom(o);
  return *this;
}

CCanonForm& CCanonForm::operator=(CCanonForm&& o) noexcept {
  if (this == &o) return *this;
  m_vCoefPC = std::move(o.m_vCoefPC);
  CopyScalars(o);
  m_CoefInd = std::move(o.m_CoefInd);
  return *this;
}

void CCanonForm::ReleaseRows() { m_vCoefPC.clear(); }

void CCanonForm::SetRowCount(size_t n) { m_vCoefPC.resize(n); }

void CCanonForm::CopyFrom(const CCanonForm& o) {
  CORVANE_ROWCOUNT_CALL(CopyFrom);
#ifdef CORVANE_ROW_COUNTERS
  for (CRowView row : o.m_vCoefPC) CORVANE_ROWCOUNT(CopyFrom, 0, 0, 4 * row.size(), 4 * row.size());
#endif
  m_vCoefPC = o.m_vCoefPC;
  CopyScalars(o);
  m_CoefInd = o.m_CoefInd;
}

void CCanonForm::CopyScalars(const CCanonForm& o) {
  m_fMean = o.m_fMean;
  m_fSigma = o.m_fSigma;
  m_fCoefInter[0] = o.m_fCoefInter[0];
  m_fCoefInter[1] = o.m_fCoefInter[1];
  m_fCoefRand = o.m_fCoefRand;
}

float CCanonForm::CalSigma() const {
  CORVANE_ROWCOUNT_CALL(CalSigma);
  float s = 0.0f;
  ForEachRun(m_vCoefPC, [&](const float* a, size_t n) {
    CORVANE_ROWCOUNT(CalSigma, 2 * n, n, 4 * n, 0);
    for (size_t k = 0; k < n; ++k) s += a[k] * a[k];
  });
  return SqrtF(AddTailSquares(s));
}

namespace {
bool SameShape(const CCanonForm& a, const CCanonForm& b) {
  const CCoefRows& ra = a.m_vCoefPC;
  const CCoefRows& rb = b.m_vCoefPC;
  if (rb.size() != ra.size()) return false;
  for (size_t p = 0; p < ra.size(); ++p)
    if (rb.Len(p) != ra.Len(p)) return false;
  return true;
}

// s[j] += r[j][k] r[j][k] for k = 0 .. len-1 in that order, for each j < M
// (M <= 16): M in-order chains of single-precision additions.
template <int M>
CORVANE_ROW_KERNEL void SquaresRun(const float* const* r, size_t len, float* s) {
  static_assert(M >= 1 && M <= kMaxSigmaGroup, "up to sixteen chains");
  size_t k = 0;
#if defined(__SSE2__)
  // The chains are the lanes of V vectors of four, and one vector step
  // advances every chain by one entry: four entries of each of four rows are
  // loaded and transposed, then added one after the other. Each lane does the
  // scalar loop's operations (a product rounded to single, then the sum), so
  // the bits are the same. Lanes beyond M read row 0 and are dropped. The V
  // accumulators are independent chains: the processor overlaps them.
  if constexpr (M >= 4) {
    constexpr int V = (M + 3) / 4;
    const float* p[4 * V];
    for (int j = 0; j < 4 * V; ++j) p[j] = r[j < M ? j : 0];
    float acc[4 * V] = {};
    for (int j = 0; j < M; ++j) acc[j] = s[j];
    __m128 v[V];
    for (int i = 0; i < V; ++i) v[i] = _mm_loadu_ps(acc + 4 * i);
    for (; k + 4 <= len; k += 4) {
      for (int i = 0; i < V; ++i) {
        __m128 a0 = _mm_loadu_ps(p[4 * i] + k), a1 = _mm_loadu_ps(p[4 * i + 1] + k);
        __m128 a2 = _mm_loadu_ps(p[4 * i + 2] + k), a3 = _mm_loadu_ps(p[4 * i + 3] + k);
        _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
        v[i] = _mm_add_ps(v[i], _mm_mul_ps(a0, a0));
        v[i] = _mm_add_ps(v[i], _mm_mul_ps(a1, a1));
        v[i] = _mm_add_ps(v[i], _mm_mul_ps(a2, a2));
        v[i] = _mm_add_ps(v[i], _mm_mul_ps(a3, a3));
      }
    }
    for (int i = 0; i < V; ++i) _mm_storeu_ps(acc + 4 * i, v[i]);
    for (int j = 0; j < M; ++j) s[j] = acc[j];
  }
#endif
  for (; k < len; ++k)
    for (int j = 0; j < M; ++j) s[j] += r[j][k] * r[j][k];
}

#if defined(__GNUC__) && defined(__x86_64__)
#define CORVANE_SQUARES_AVX2 1
// SquaresRun for 12 < M <= 16 on AVX2: the chains are the lanes of two vectors
// of eight (faster there than three or four vectors of four; with fewer chains
// one vector of eight is a single chain of eight dependent additions per step,
// and four lanes are faster). Eight entries of each of eight rows are loaded
// and transposed, then added one after the other, so each lane still adds its
// row's squares (each a product rounded to single) in entry order: the same
// bits as the scalar loop.
template <int M>
__attribute__((target("avx2"))) void SquaresRunAvx2(const float* const* r, size_t len, float* s) {
  static_assert(M > 12 && M <= 16, "thirteen to sixteen chains");
  constexpr int V = 2;
  const float* p[8 * V];
  for (int j = 0; j < 8 * V; ++j) p[j] = r[j < M ? j : 0];
  float acc[8 * V] = {};
  for (int j = 0; j < M; ++j) acc[j] = s[j];
  __m256 v[V];
  for (int i = 0; i < V; ++i) v[i] = _mm256_loadu_ps(acc + 8 * i);
  size_t k = 0;
  for (; k + 8 <= len; k += 8) {
    for (int i = 0; i < V; ++i) {
      const float* const* q = p + 8 * i;
      // Rows q[0..7], entries k..k+7: after the transpose, c[e] holds entry
      // k + e of every row.
      const __m256 r0 = _mm256_loadu_ps(q[0] + k), r1 = _mm256_loadu_ps(q[1] + k);
      const __m256 r2 = _mm256_loadu_ps(q[2] + k), r3 = _mm256_loadu_ps(q[3] + k);
      const __m256 r4 = _mm256_loadu_ps(q[4] + k), r5 = _mm256_loadu_ps(q[5] + k);
      const __m256 r6 = _mm256_loadu_ps(q[6] + k), r7 = _mm256_loadu_ps(q[7] + k);
      const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
      const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
      const __m256 t4 = _mm256_unpacklo_ps(r4, r5), t5 = _mm256_unpackhi_ps(r4, r5);
      const __m256 t6 = _mm256_unpacklo_ps(r6, r7), t7 = _mm256_unpackhi_ps(r6, r7);
      const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
      const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
      const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
      const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
      const __m256 c[8] = {_mm256_permute2f128_ps(u0, u4, 0x20), _mm256_permute2f128_ps(u1, u5, 0x20),
                           _mm256_permute2f128_ps(u2, u6, 0x20), _mm256_permute2f128_ps(u3, u7, 0x20),
                           _mm256_permute2f128_ps(u0, u4, 0x31), _mm256_permute2f128_ps(u1, u5, 0x31),
                           _mm256_permute2f128_ps(u2, u6, 0x31), _mm256_permute2f128_ps(u3, u7, 0x31)};
      for (int e = 0; e < 8; ++e) v[i] = _mm256_add_ps(v[i], _mm256_mul_ps(c[e], c[e]));
    }
  }
  for (int i = 0; i < V; ++i) _mm256_storeu_ps(acc + 8 * i, v[i]);
  for (int j = 0; j < M; ++j) s[j] = acc[j];
  for (; k < len; ++k)
    for (int j = 0; j < M; ++j) s[j] += r[j][k] * r[j][k];
}
#endif

// Whether this processor runs SquaresRunAvx2.
bool HaveAvx2Squares() {
#ifdef CORVANE_SQUARES_AVX2
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// Whether the eight-lane sums run: on processors with AVX2 unless turned off.
std::atomic<bool> g_bWideSigmas{HaveAvx2Squares()};

// The row parts of CalSigma for M forms of one row shape, side by side: each
// sum is an in-order chain of additions, and M independent chains take the
// time of one.
template <int M>
void RowSquares(CCanonForm* const* forms, float* out) {
  float s[M];
  for (int j = 0; j < M; ++j) s[j] = 0.0f;
  const CCoefRows& first = forms[0]->m_vCoefPC;
  const size_t nrows = first.size();
  CORVANE_ROWCOUNT_CALL(StoreSigmas);
  auto run = [&](const float* const* r, size_t len) {
    CORVANE_ROWCOUNT(StoreSigmas, 2 * M * len, len, 4 * M * len, 0);
#ifdef CORVANE_SQUARES_AVX2
    if constexpr (M > 12) {
      if (g_bWideSigmas.load(std::memory_order_relaxed)) {
        SquaresRunAvx2<M>(r, len, s);
        return;
      }
    }
#endif
    SquaresRun<M>(r, len, s);
  };
  bool dense = nrows > 0;
  for (int j = 1; j < M && dense; ++j) dense = DensePair(first, forms[j]->m_vCoefPC);
  if (dense && first.Dense()) {
    const float* r[M];
    for (int j = 0; j < M; ++j) r[j] = forms[j]->m_vCoefPC.Row(0);
    run(r, nrows * first.Stride());
  } else {
    for (size_t p = 0; p < nrows; ++p) {
      const float* r[M];
      for (int j = 0; j < M; ++j) r[j] = forms[j]->m_vCoefPC.Row(p);
      run(r, first.Len(p));
    }
  }
  for (int j = 0; j < M; ++j) out[j] = s[j];
}

template <size_t... M>
constexpr std::array<void (*)(CCanonForm* const*, float*), sizeof...(M)> RowSquaresTable(std::index_sequence<M...>) {
  return {{&RowSquares<(M > 0 ? static_cast<int>(M) : 1)>...}};
}
// RowSquares<m> for m = 1 .. kMaxSigmaGroup, at index m (index 0 unused).
constexpr auto kRowSquares = RowSquaresTable(std::make_index_sequence<kMaxSigmaGroup + 1>{});
}  // namespace

void CCanonForm::StoreSigmas(CCanonForm* const* forms, int n) {
  // Groups of up to kMaxSigmaGroup forms whose rows all have the first one's lengths.
  int i = 0;
  while (i < n) {
    int m = 1;
    while (m < kMaxSigmaGroup && i + m < n && SameShape(*forms[i], *forms[i + m])) ++m;
    if (m == 1) {
      forms[i]->m_fSigma = forms[i]->CalSigma();
      i += 1;
      continue;
    }
    float s[kMaxSigmaGroup];
    kRowSquares[m](forms + i, s);
    for (int j = 0; j < m; ++j) forms[i + j]->m_fSigma = SqrtF(forms[i + j]->AddTailSquares(s[j]));
    i += m;
  }
}

bool SetWideSigmaKernels(bool on) {
  on = on && HaveAvx2Squares();
  g_bWideSigmas.store(on, std::memory_order_relaxed);
  return on;
}

float CCanonForm::StoreSigmasAndRowDot(CCanonForm& x, CCanonForm& y) {
  if (!SameShape(x, y)) {
    CCanonForm* const forms[] = {&x, &y};
    StoreSigmas(forms, 2);
    return RowDot(x, y);
  }
  // CalSigma's two sums and RowDot's, side by side in one pass.
  CORVANE_ROWCOUNT_CALL(StoreSigmas);
  float sx = 0.0f, sy = 0.0f, c = 0.0f;
  auto run = [&](const float* a, const float* b, size_t n) {
    CORVANE_ROWCOUNT(StoreSigmas, 6 * n, n, 8 * n, 0);
    for (size_t k = 0; k < n; ++k) {
      sx += a[k] * a[k];
      sy += b[k] * b[k];
      c += a[k] * b[k];
    }
  };
  const CCoefRows& xs = x.m_vCoefPC;
  const CCoefRows& ys = y.m_vCoefPC;
  if (xs.empty()) {
  } else if (DensePair(xs, ys)) {
    run(xs.Row(0), ys.Row(0), xs.size() * xs.Stride());
  } else {
    for (size_t p = 0; p < xs.size(); ++p) run(xs.Row(p), ys.Row(p), xs.Len(p));
  }
  x.m_fSigma = SqrtF(x.AddTailSquares(sx));
  y.m_fSigma = SqrtF(y.AddTailSquares(sy));
  return c;
}

CORVANE_ROW_KERNEL bool CCanonForm::SumPairsSigmasAndRowDot(CCanonForm& x, const CCanonForm& a, const CCanonForm& b,
                                                             CCanonForm& y, const CCanonForm& c, const CCanonForm& d,
                                                             float* rowDot) {
  const CCoefRows& as = a.m_vCoefPC;
  const CCoefRows& bs = b.m_vCoefPC;
  const CCoefRows& cs = c.m_vCoefPC;
  const CCoefRows& ds = d.m_vCoefPC;
  const CCanonForm* in[] = {&a, &b, &c, &d};
  for (const CCanonForm* f : in)
    if (f == &x || f == &y || !f->HasRows()) return false;
  if (&x == &y || !DensePair(as, bs) || !DensePair(as, cs) || !DensePair(cs, ds)) return false;
  // SumRows's dense runs of both sums, with StoreSigmasAndRowDot's three
  // in-order sums over the entries as they are made.
  CORVANE_ROWCOUNT_CALL(SumForm);
  CORVANE_ROWCOUNT_CALL(StoreSigmas);
  const size_t n = as.size() * as.Stride();
  CORVANE_ROWCOUNT(SumForm, 2 * n, 0, 16 * n, 8 * n);
  CORVANE_ROWCOUNT(StoreSigmas, 6 * n, n, 0, 0);
  PrepareResult(x.m_vCoefPC, as.size(), as.Stride(), false);
  x.m_vCoefPC.SetDense();
  PrepareResult(y.m_vCoefPC, cs.size(), cs.Stride(), false);
  y.m_vCoefPC.SetDense();
  float* xa = x.m_vCoefPC.Row(0);
  float* ya = y.m_vCoefPC.Row(0);
  const float* pa = as.Row(0);
  const float* pb = bs.Row(0);
  const float* pc = cs.Row(0);
  const float* pd = ds.Row(0);
  float sx = 0.0f, sy = 0.0f, dot = 0.0f;
  for (size_t k = 0; k < n; ++k) {
    const float u = pa[k] + pb[k];
    const float v = pc[k] + pd[k];
    xa[k] = u;
    ya[k] = v;
    sx += u * u;
    sy += v * v;
    dot += u * v;
  }
  x.SumScalars(a, b);
  y.SumScalars(c, d);
  x.m_fSigma = SqrtF(x.AddTailSquares(sx));
  y.m_fSigma = SqrtF(y.AddTailSquares(sy));
  *rowDot = dot;
  return true;
}

float CCanonForm::RowDot(const CCanonForm& x, const CCanonForm& y) {
  float c = 0.0f;
  const CCoefRows& xs = x.m_vCoefPC;
  const CCoefRows& ys = y.m_vCoefPC;
  auto run = [&](const float* a, const float* b, size_t n) {
    CORVANE_ROWCOUNT(CalCorr2v, 2 * n, n, 8 * n, 0);
    for (size_t k = 0; k < n; ++k) c += a[k] * b[k];
  };
  if (xs.empty() || ys.empty()) return c;
  if (DensePair(xs, ys)) {
    run(xs.Row(0), ys.Row(0), xs.size() * xs.Stride());
    return c;
  }
  const size_t nrows = std::min(xs.size(), ys.size());
  for (size_t p = 0; p < nrows; ++p) run(xs.Row(p), ys.Row(p), std::min(xs.Len(p), ys.Len(p)));
  return c;
}

float CCanonForm::AddTailSquares(float s) const {
  s += m_fCoefInter[0] * m_fCoefInter[0];
  s += m_fCoefInter[1] * m_fCoefInter[1];
  s += m_fCoefRand * m_fCoefRand;
  if (m_CoefInd) s += m_CoefInd->CalVar();
  return s;
}

void CCanonForm::ClearCoefPC() {
  ReleaseRows();
  m_fCoefInter[0] = m_fCoefInter[1] = 0.0f;
  m_fCoefRand = 0.0f;
  m_CoefInd.reset();
  m_fMean = 0.0f;
  m_fSigma = 0.0f;
}

void CCanonForm::EnsureRows() {
  if (m_vCoefPC.size() != static_cast<size_t>(NUMPARA)) SetRowCount(NUMPARA);
}

CORVANE_ROW_KERNEL void CCanonForm::AddCoefPC(int p, CRowView src, float coef) {
  if (m_vCoefPC.size() <= static_cast<size_t>(p)) EnsureRows();
  CCoefRows& rows = m_vCoefPC;
  const size_t n = src.size();
  const size_t len = rows.Len(p);
  CORVANE_ROWCOUNT_CALL(AddCoefPC);
  CORVANE_ROWCOUNT(AddCoefPC, 2 * n, 0, 8 * n, 4 * n + FillBytes(len, n));
  if (len < n) {
    // src is not this row (it is longer): the block may move.
    rows.Reserve(n);
    rows.SetLen(p, n);
    std::fill(rows.Row(p) + len, rows.Row(p) + n, 0.0f);
  }
  float* r = rows.Row(p);
  const float* s = src.data();
  for (size_t i = 0; i < n; ++i) r[i] += s[i] * coef;
}

namespace {
// r[k] = (r[k] or 0) + s[0][k] c[0] + ... + s[M-1][k] c[M-1], added in that order
// for k < n: M cells of a projection in one pass over the row.
template <int M>
CORVANE_ROW_KERNEL void AddCells(float* r, const float* const* s, const float* c, size_t n, bool first) {
  if (first) {
    for (size_t k = 0; k < n; ++k) {
      float t = 0.0f;
      for (int j = 0; j < M; ++j) t += s[j][k] * c[j];
      r[k] = t;
    }
  } else {
    for (size_t k = 0; k < n; ++k) {
      float t = r[k];
      for (int j = 0; j < M; ++j) t += s[j][k] * c[j];
      r[k] = t;
    }
  }
}

// Row p of a projection into r (n entries, every cell's row p of that length):
// the cells in the map's order, four at a time, each group added onto the
// entries so far (AddCells); the last group of m cells (1 to 4) is left to
// last(rows, coef, m, first), first when it is the only group.
template <class TCells, class FLast>
void ProjectRow(float* r, size_t n, const TCells& cells, const CGrid* pGrid, int p, FLast last) {
  const size_t ncell = cells.size();
  auto it = cells.begin();
  for (size_t done = 0; done < ncell;) {
    const float* rows[4];
    float coef[4];
    const int m = static_cast<int>(std::min<size_t>(4, ncell - done));
    for (int j = 0; j < m; ++j, ++it) {
      rows[j] = pGrid[it->first].m_Para[p].m_vCoefPC.data();
      coef[j] = it->second.m_pCoef[p];
    }
    const bool first = done == 0;
    done += static_cast<size_t>(m);
    if (done < ncell)
      AddCells<4>(r, rows, coef, n, first);
    else
      last(rows, coef, m, first);
  }
}
}  // namespace

template <class TGridCoef>
void CCanonForm::ProjectGrid(const TGridCoef& src, const CGrid* pGrid, bool withSigma) {
  // Twelve empty rows with room for the first cell's components; a block large
  // enough is kept.
  CORVANE_ROWCOUNT_CALL(ProjectGrid);
  size_t stride = 0;
  if (!src.m_mGridCoef.empty()) {
    const CGrid& g = pGrid[src.m_mGridCoef.begin()->first];
    for (int p = 0; p < NUMPARA; ++p) stride = std::max(stride, g.m_Para[p].m_vCoefPC.size());
  }
  m_vCoefPC.Layout(NUMPARA, stride);
  // Row p is the sum over the cells, in the map's order, of the cell's component
  // row p times its coefficient p, each entry starting from 0. When every cell's
  // row p has the same length, a row is written in one pass per four cells;
  // otherwise cell by cell (a shorter row adds to the leading entries only).
  const auto& cells = src.m_mGridCoef;
  bool uniform = true;
  for (const auto& cell : cells)
    for (int p = 0; p < NUMPARA && uniform; ++p)
      uniform = pGrid[cell.first].m_Para[p].m_vCoefPC.size() == pGrid[cells.begin()->first].m_Para[p].m_vCoefPC.size();
  if (!uniform) {
    CORVANE_ROWCOUNT_AS(AddCoefPC, ProjectGrid);
    for (const auto& cell : cells) {
      const CGrid& g = pGrid[cell.first];
      for (int p = 0; p < NUMPARA; ++p) AddCoefPC(p, g.m_Para[p].m_vCoefPC, cell.second.m_pCoef[p]);
    }
  } else if (!cells.empty()) {
    [[maybe_unused]] const size_t ncell = cells.size();
    for (int p = 0; p < NUMPARA; ++p) {
      const size_t n = pGrid[cells.begin()->first].m_Para[p].m_vCoefPC.size();
      if (n == 0) continue;
      CORVANE_ROWCOUNT(ProjectGrid, 2 * n * ncell, 0, 4 * n * ncell, 4 * n);
      m_vCoefPC.SetLen(static_cast<size_t>(p), n);
      float* r = m_vCoefPC.Row(static_cast<size_t>(p));
      ProjectRow(r, n, cells, pGrid, p, [&](const float* const* rows, const float* coef, int m, bool first) {
        switch (m) {
          case 1: AddCells<1>(r, rows, coef, n, first); break;
          case 2: AddCells<2>(r, rows, coef, n, first); break;
          case 3: AddCells<3>(r, rows, coef, n, first); break;
          default: AddCells<4>(r, rows, coef, n, first); break;
        }
      });
    }
  }
  m_fCoefInter[0] = src.m_fDervInter[0];
  m_fCoefInter[1] = src.m_fDervInter[1];
  m_fCoefRand = src.m_fDervRand;
  m_fMean = src.m_fMean;
  if (withSigma) m_fSigma = CalSigma();
}

template void CCanonForm::ProjectGrid<CGridDelayCoef>(const CGridDelayCoef&, const CGrid*, bool);
template void CCanonForm::ProjectGrid<CGridPowerCoef>(const CGridPowerCoef&, const CGrid*, bool);

namespace {

// y's entries as they are.
struct Unscaled {
  static constexpr bool kScaled = false;
  float operator()(float b) const { return b; }
};

// y's entries times g: a single-precision product for a float g, a product in
// double rounded to single for a double g.
template <class TFactor>
struct ScaledBy {
  static constexpr bool kScaled = true;
  TFactor g;
  float operator()(float b) const { return static_cast<float>(b * g); }
};

}  // namespace

template <class TFactor>
CORVANE_ROW_KERNEL void CCanonForm::ScaledCopy(const CCanonForm& src, TFactor g) {
  CORVANE_ROWCOUNT_CALL(ScaleRows);
  CopyScalars(src);
  m_CoefInd = src.m_CoefInd;
  const CCoefRows& from = src.m_vCoefPC;
  CCoefRows& to = m_vCoefPC;
  if (from.empty()) {
    to.clear();
    return;
  }
  to.Layout(from.size(), from.Stride());
  const ScaledBy<TFactor> scale{g};
  auto run = [&scale](float* d, const float* s, size_t n) {
    CORVANE_ROWCOUNT(ScaleRows, n, 0, 4 * n, 4 * n);
    for (size_t k = 0; k < n; ++k) d[k] = scale(s[k]);
  };
  if (from.Dense()) {
    to.SetDense();
    run(to.Row(0), from.Row(0), from.size() * from.Stride());
    return;
  }
  for (size_t p = 0; p < from.size(); ++p) {
    to.SetLen(p, from.Len(p));
    run(to.Row(p), from.Row(p), from.Len(p));
  }
}

template void CCanonForm::ScaledCopy<float>(const CCanonForm&, float);
template void CCanonForm::ScaledCopy<double>(const CCanonForm&, double);

bool CCanonForm::SumForm(const CCanonForm& x, const CCanonForm& y, bool withSigma) {
  return SumRows(x, y, withSigma, Unscaled{});
}

template <class TFactor>
bool CCanonForm::SumScaled(const CCanonForm& x, const CCanonForm& y, TFactor g, bool withSigma) {
  if (this == &y) return SumScaled(x, CCanonForm(y), g, withSigma);
  return SumRows(x, y, withSigma, ScaledBy<TFactor>{g});
}

template bool CCanonForm::SumScaled<float>(const CCanonForm&, const CCanonForm&, float, bool);
template bool CCanonForm::SumScaled<double>(const CCanonForm&, const CCanonForm&, double, bool);

namespace {
// r[k] = ((r[k] or 0) + s[0][k] c[0] + ... + s[M-1][k] c[M-1]) + scale(b[k]) for
// k < n: the last cells of a projection (as AddCells adds them, the entry
// rounded to single as when it is stored) and then the scaled sum with b.
template <int M, class TScale>
CORVANE_ROW_KERNEL void AddCellsThenScaled(float* r, const float* const* s, const float* c, size_t n, bool first,
                                           const float* b, TScale scale) {
  if (first) {
    for (size_t k = 0; k < n; ++k) {
      float t = 0.0f;
      for (int j = 0; j < M; ++j) t += s[j][k] * c[j];
      r[k] = t + scale(b[k]);
    }
  } else {
    for (size_t k = 0; k < n; ++k) {
      float t = r[k];
      for (int j = 0; j < M; ++j) t += s[j][k] * c[j];
      r[k] = t + scale(b[k]);
    }
  }
}
}  // namespace

template <class TGridCoef, class TScale>
bool CCanonForm::ProjectSumRows(const TGridCoef& src, const CGrid* pGrid, const CCanonForm& y, TScale scaleY) {
  // One pass when the projection's rows are dense (every cell's rows of one
  // length, the stride) and y's rows match them one to one: the sum then takes
  // its single dense run, and an entry is the projection's, rounded to single,
  // plus y's (scaled), whichever operand came first (a sum of two floats is the
  // same both ways).
  const auto& cells = src.m_mGridCoef;
  const CCoefRows& ys = y.m_vCoefPC;
  if (this == &y || cells.empty() || ys.size() != static_cast<size_t>(NUMPARA)) return false;
  const size_t stride = pGrid[cells.begin()->first].m_Para[0].m_vCoefPC.size();
  if (stride == 0 || ys.Stride() != stride || !ys.Dense()) return false;
  for (const auto& cell : cells)
    for (int p = 0; p < NUMPARA; ++p)
      if (pGrid[cell.first].m_Para[p].m_vCoefPC.size() != stride) return false;
  CORVANE_ROWCOUNT_CALL(ProjectSumRows);
  [[maybe_unused]] const size_t ncell = cells.size();
  m_vCoefPC.Layout(NUMPARA, stride);
  m_vCoefPC.SetDense();
  for (int p = 0; p < NUMPARA; ++p) {
    CORVANE_ROWCOUNT(ProjectSumRows, 2 * stride * ncell + (TScale::kScaled ? 2 : 1) * stride, 0,
                     4 * stride * (ncell + 1), 4 * stride);
    float* r = m_vCoefPC.Row(static_cast<size_t>(p));
    const float* b = ys.Row(static_cast<size_t>(p));
    ProjectRow(r, stride, cells, pGrid, p, [&](const float* const* rows, const float* coef, int m, bool first) {
      switch (m) {
        case 1: AddCellsThenScaled<1>(r, rows, coef, stride, first, b, scaleY); break;
        case 2: AddCellsThenScaled<2>(r, rows, coef, stride, first, b, scaleY); break;
        case 3: AddCellsThenScaled<3>(r, rows, coef, stride, first, b, scaleY); break;
        default: AddCellsThenScaled<4>(r, rows, coef, stride, first, b, scaleY); break;
      }
    });
  }
  // The scalars as the sum makes them from the projection's (src's) and y's.
  for (int q = 0; q < NUMINDPARA; ++q) m_fCoefInter[q] = src.m_fDervInter[q] + y.m_fCoefInter[q];
  const float xRand = src.m_fDervRand;
  m_fCoefRand = SqrtF(y.m_fCoefRand * y.m_fCoefRand + xRand * xRand);
  if (y.m_CoefInd)
    m_CoefInd = y.m_CoefInd;
  else
    m_CoefInd.reset();
  const float xMean = src.m_fMean;
  m_fMean = xMean + y.m_fMean;
  return true;
}

template <class TGridCoef, class TFactor>
void CCanonForm::ProjectSumScaled(const TGridCoef& src, const CGrid* pGrid, const CCanonForm& y, TFactor g) {
  if (ProjectSumRows(src, pGrid, y, ScaledBy<TFactor>{g})) return;
  CCanonForm x;
  x.ProjectGrid(src, pGrid, false);
  SumScaled(x, y, g, false);
}

template <class TGridCoef>
bool CCanonForm::SumProjected(const CCanonForm& x, const TGridCoef& src, const CGrid* pGrid) {
  if (ProjectSumRows(src, pGrid, x, Unscaled{})) return true;
  CCanonForm y;
  y.ProjectGrid(src, pGrid, false);
  return SumForm(x, y, false);
}

template bool CCanonForm::SumProjected<CGridDelayCoef>(const CCanonForm&, const CGridDelayCoef&, const CGrid*);
template void CCanonForm::ProjectSumScaled<CGridDelayCoef, float>(const CGridDelayCoef&, const CGrid*,
                                                                  const CCanonForm&, float);
template void CCanonForm::ProjectSumScaled<CGridDelayCoef, double>(const CGridDelayCoef&, const CGrid*,
                                                                   const CCanonForm&, double);

template <class TScale>
CORVANE_ROW_KERNEL bool CCanonForm::SumRows(const CCanonForm& x, const CCanonForm& y, bool withSigma, TScale scaleY) {
  constexpr bool scaled = TScale::kScaled;
  if (!x.HasRows()) {
    if constexpr (scaled) {
      ScaledCopy(y, scaleY.g);
    } else {
      if (this != &y) *this = y;
    }
    return false;
  }
  if (!y.HasRows()) {
    if (this != &x) *this = x;
    return false;
  }
  if constexpr (scaled) {
    CORVANE_ROWCOUNT_CALL(SumScaled);
  } else {
    CORVANE_ROWCOUNT_CALL(SumForm);
  }
  const CCoefRows& xs = x.m_vCoefPC;
  const CCoefRows& ys = y.m_vCoefPC;
  CCoefRows& ts = m_vCoefPC;
  const bool keep = this == &x || this == &y;
  const size_t nrows = xs.size();
  // Flops and bytes of a run of n entries of both.
  auto count = [](size_t n) {
    (void)n;
    if constexpr (scaled) {
      CORVANE_ROWCOUNT(SumScaled, 2 * n, 0, 8 * n, 4 * n);
    } else {
      CORVANE_ROWCOUNT(SumForm, n, 0, 8 * n, 4 * n);
    }
  };
  if (DensePair(xs, ys)) {
    // Every row of both has the stride's length: one run.
    count(nrows * xs.Stride());
    DenseRun(ts, xs, ys, keep, [scaleY](float a, float b) { return a + scaleY(b); });
  } else {
    // Lengths before this changes (this may be x or y); y's rows beyond its
    // own count are empty, and y's rows beyond x's count are dropped.
    size_t xl[NUMPARA], yl[NUMPARA];
    PrepareResult(ts, nrows, RowLengths(xs, ys, nrows, xl, yl), keep);
    for (size_t p = 0; p < nrows; ++p) {
      const float* a = xs.Row(p);
      const float* b = RowPtr(ys, p);
      const size_t n = std::max(xl[p], yl[p]);
      if (xl[p] == 0) {
        if constexpr (scaled) {
          CORVANE_ROWCOUNT(SumScaled, n, 0, 4 * n, 4 * n);
          ts.SetLen(p, n);
          float* t = ts.Row(p);
          for (size_t k = 0; k < n; ++k) t[k] = scaleY(b[k]);
        } else {
          if (this != &y) CopyRow(ts, p, b, n);
        }
        continue;
      }
      if (yl[p] == 0) {
        if (this != &x) CopyRow(ts, p, a, n);
        continue;
      }
      ts.SetLen(p, n);
      float* t = ts.Row(p);
      if (xl[p] == yl[p]) {
        count(n);
        for (size_t k = 0; k < n; ++k) t[k] = a[k] + scaleY(b[k]);
      } else {
        // Rows of different length: the shorter counts as zeros.
        if constexpr (scaled) {
          CORVANE_ROWCOUNT(SumScaled, xl[p] + 2 * yl[p], 0, 4 * (xl[p] + yl[p]), 4 * n);
        } else {
          CORVANE_ROWCOUNT(SumForm, xl[p] + yl[p], 0, 4 * (xl[p] + yl[p]), 4 * n);
        }
        for (size_t k = 0; k < n; ++k) {
          float v = 0.0f;
          if (k < xl[p]) v += a[k];
          if (k < yl[p]) v += scaleY(b[k]);
          t[k] = v;
        }
      }
    }
  }
  SumScalars(x, y);
  if (withSigma) m_fSigma = CalSigma();
  return true;
}

void CCanonForm::SumScalars(const CCanonForm& x, const CCanonForm& y) {
  for (int q = 0; q < NUMINDPARA; ++q) m_fCoefInter[q] = x.m_fCoefInter[q] + y.m_fCoefInter[q];
  m_fCoefRand = SqrtF(y.m_fCoefRand * y.m_fCoefRand + x.m_fCoefRand * x.m_fCoefRand);
  if (x.m_CoefInd && y.m_CoefInd) {
    if (!m_CoefInd) m_CoefInd.emplace();
    m_CoefInd->Sum(*x.m_CoefInd, *y.m_CoefInd);
  } else if (x.m_CoefInd) {
    m_CoefInd = x.m_CoefInd;
  } else if (y.m_CoefInd) {
    m_CoefInd = y.m_CoefInd;
  } else {
    m_CoefInd.reset();
  }
  m_fMean = x.m_fMean + y.m_fMean;
}

CORVANE_ROW_KERNEL void CCanonForm::SubForm(const CCanonForm& x, const CCanonForm& y) {
  if (!y.HasRows()) {
    if (this != &x) *this = x;
    return;
  }
  CORVANE_ROWCOUNT_CALL(SubForm);
  const CCoefRows& xs = x.m_vCoefPC;
  const CCoefRows& ys = y.m_vCoefPC;
  CCoefRows& ts = m_vCoefPC;
  const bool keep = this == &x || this == &y;
  const size_t nrows = std::max(xs.size(), ys.size());
  if (DensePair(xs, ys)) {
    [[maybe_unused]] const size_t n = nrows * xs.Stride();
    CORVANE_ROWCOUNT(SubForm, n, 0, 8 * n, 4 * n);
    DenseRun(ts, xs, ys, keep, [](float a, float b) { return a - b; });
  } else {
    size_t xl[NUMPARA], yl[NUMPARA];
    PrepareResult(ts, nrows, RowLengths(xs, ys, nrows, xl, yl), keep);
    for (size_t p = 0; p < nrows; ++p) {
      const float* a = RowPtr(xs, p);
      const float* b = RowPtr(ys, p);
      const size_t n = std::max(xl[p], yl[p]);
      if (n == 0) {
        ts.SetLen(p, 0);
        continue;
      }
      if (yl[p] == 0) {
        if (this != &x) CopyRow(ts, p, a, n);
        continue;
      }
      ts.SetLen(p, n);
      float* t = ts.Row(p);
      if (xl[p] == 0) {
        CORVANE_ROWCOUNT(SubForm, n, 0, 4 * n, 4 * n);
        for (size_t k = 0; k < n; ++k) t[k] = -b[k];
      } else if (xl[p] == yl[p]) {
        CORVANE_ROWCOUNT(SubForm, n, 0, 8 * n, 4 * n);
        for (size_t k = 0; k < n; ++k) t[k] = a[k] - b[k];
      } else {
        CORVANE_ROWCOUNT(SubForm, xl[p] + yl[p], 0, 4 * (xl[p] + yl[p]), 4 * n);
        for (size_t k = 0; k < n; ++k) {
          float v = 0.0f;
          if (k < xl[p]) v += a[k];
          if (k < yl[p]) v -= b[k];
          t[k] = v;
        }
      }
    }
  }
  for (int q = 0; q < NUMINDPARA; ++q) m_fCoefInter[q] = x.m_fCoefInter[q] - y.m_fCoefInter[q];
  const float d = x.m_fCoefRand * x.m_fCoefRand - y.m_fCoefRand * y.m_fCoefRand;
  m_fCoefRand = d > 0.0f ? SqrtF(d) : 0.0f;
  if (x.m_CoefInd && y.m_CoefInd) {
    if (!m_CoefInd) m_CoefInd.emplace();
    m_CoefInd->Sub(*x.m_CoefInd, *y.m_CoefInd);
  } else if (x.m_CoefInd) {
    m_CoefInd = x.m_CoefInd;
  } else if (y.m_CoefInd) {
    if (this == &y) {
      m_CoefInd->Neg(*m_CoefInd);
    } else {
      m_CoefInd.emplace();
      m_CoefInd->Neg(*y.m_CoefInd);
    }
  } else {
    m_CoefInd.reset();
  }
  m_fSigma = CalSigma();
  m_fMean = x.m_fMean - y.m_fMean;
}

// ------------------------------------------------------------------ CDelayPC

CORVANE_ROW_KERNEL CDelayPC& CDelayPC::operator*=(float c) {
  CORVANE_ROWCOUNT_CALL(Scale);
  ForEachRun(m_vCoefPC, [c](float* a, size_t n) {
    CORVANE_ROWCOUNT(Scale, n, 0, 4 * n, 4 * n);
    for (size_t k = 0; k < n; ++k) a[k] *= c;
  });
  ScaleScalars(c);
  return *this;
}

void CDelayPC::ScaleScalars(float c) {
  m_fCoefInter[0] *= c;
  m_fCoefInter[1] *= c;
  m_fCoefRand *= c;
  if (m_CoefInd) *m_CoefInd *= c;
  m_fMean *= c;
  m_fSigma *= c;
}

CORVANE_ROW_KERNEL bool CDelayPC::StatSumDelayTimes(const CDelayPC& x, const CDelayPC& y, float c) {
  const CCoefRows& xs = x.m_vCoefPC;
  const CCoefRows& ys = y.m_vCoefPC;
  if (this == &x || this == &y || !x.HasRows() || !y.HasRows() || !DensePair(xs, ys)) {
    const bool summed = StatSumDelay(x, y, false);
    *this *= c;
    return summed;
  }
  // SumRows's dense run with each entry's sum, rounded to single, times c as
  // operator*= takes it.
  CORVANE_ROWCOUNT_CALL(SumForm);
  [[maybe_unused]] const size_t n = xs.size() * xs.Stride();
  CORVANE_ROWCOUNT(SumForm, 2 * n, 0, 8 * n, 4 * n);
  DenseRun(m_vCoefPC, xs, ys, false, [c](float a, float b) {
    const float sum = a + b;
    return sum * c;
  });
  SumScalars(x, y);
  ScaleScalars(c);
  return true;
}

void CDelayPC::GridCoef2PC(const CGridDelayCoef& src, const CGrid* pGrid, bool withSigma) {
  ProjectGrid(src, pGrid, withSigma);
}

CORVANE_ROW_KERNEL void CDelayPC::ProbAddData(const CDelayPC& data, float prob) {
  CORVANE_ROWCOUNT_CALL(ProbAddData);
  CORVANE_ROWCOUNT_AS(AddCoefPC, ProbAddData);
  const CCoefRows& d = data.m_vCoefPC;
  CCoefRows& t = m_vCoefPC;
  if (d.size() == static_cast<size_t>(NUMPARA) && DensePair(d, t)) {
    // Every row of both has the stride's length: one run.
    const size_t n = d.size() * d.Stride();
    CORVANE_ROWCOUNT(AddCoefPC, 2 * n, 0, 8 * n, 4 * n);
    const float* a = d.Row(0);
    float* r = t.Row(0);
    for (size_t k = 0; k < n; ++k) r[k] += a[k] * prob;
  } else {
    for (size_t p = 0; p < d.size(); ++p) AddCoefPC(static_cast<int>(p), d[p], prob);
  }
  ProbAddScalars(data, prob);
}

void CDelayPC::ProbAddScalars(const CDelayPC& data, float prob) {
  const float rd = data.m_fCoefRand;
  const float md = data.m_fMean;
  for (int q = 0; q < NUMINDPARA; ++q) m_fCoefInter[q] += data.m_fCoefInter[q] * prob;
  if (data.m_CoefInd) {
    if (&data == this) {
      m_CoefInd->ProbAddData(*m_CoefInd, prob);
    } else {
      if (!m_CoefInd) m_CoefInd.emplace();
      m_CoefInd->ProbAddData(*data.m_CoefInd, prob);
    }
  } else if (!m_CoefInd) {
    m_CoefInd.emplace();
  }
  m_fCoefRand = SqrtF(prob * prob * rd * rd + m_fCoefRand * m_fCoefRand);
  m_fMean += md * prob;
}

void CDelayPC::ProbAddAll(const CDelayPC* const* data, const float* probs, int n) {
  // One pass when this has twelve empty rows and every data form's rows fill
  // one stride: row entry k is then 0 + d0[k] p0 + d1[k] p1 + ..., added in
  // that order and rounded after each step, as the calls one after another
  // leave it (the first call fills the empty rows with zeros and adds).
  const CCoefRows& t = m_vCoefPC;
  bool onePass = n >= 1 && n <= 4 && t.size() == static_cast<size_t>(NUMPARA);
  for (size_t p = 0; onePass && p < t.size(); ++p) onePass = t.Len(p) == 0;
  const size_t stride = onePass ? data[0]->m_vCoefPC.Stride() : 0;
  for (int j = 0; onePass && j < n; ++j) {
    const CCoefRows& d = data[j]->m_vCoefPC;
    onePass = data[j] != this && d.size() == static_cast<size_t>(NUMPARA) && d.Stride() == stride && d.Dense();
  }
  if (!onePass || stride == 0) {
    for (int j = 0; j < n; ++j) ProbAddData(*data[j], probs[j]);
    return;
  }
  CORVANE_ROWCOUNT_CALL(ProbAddData);
  const size_t len = static_cast<size_t>(NUMPARA) * stride;
  CORVANE_ROWCOUNT(ProbAddData, 2 * len * static_cast<size_t>(n), 0, 4 * len * static_cast<size_t>(n), 4 * len);
  m_vCoefPC.Layout(NUMPARA, stride);
  m_vCoefPC.SetDense();
  const float* rows[4];
  for (int j = 0; j < n; ++j) rows[j] = data[j]->m_vCoefPC.Row(0);
  float* r = m_vCoefPC.Row(0);
  switch (n) {
    case 1: AddCells<1>(r, rows, probs, len, true); break;
    case 2: AddCells<2>(r, rows, probs, len, true); break;
    case 3: AddCells<3>(r, rows, probs, len, true); break;
    default: AddCells<4>(r, rows, probs, len, true); break;
  }
  for (int j = 0; j < n; ++j) ProbAddScalars(*data[j], probs[j]);
}

void CDelayPC::IndMg2Rand() {
  if (!m_CoefInd) return;
  m_fCoefRand = SqrtF(m_CoefInd->CalVar() + m_fCoefRand * m_fCoefRand);
  m_CoefInd.reset();
}

float CDelayPC::CalCorr2v(const CDelayPC& x, const CDelayPC& y) {
  CORVANE_ROWCOUNT_CALL(CalCorr2v);
  return CalCorr2v(x, y, RowDot(x, y));
}

float CDelayPC::CalCorr2v(const CDelayPC& x, const CDelayPC& y, float rowDot) {
  float c = rowDot;
  c += x.m_fCoefInter[0] * y.m_fCoefInter[0] + x.m_fCoefInter[1] * y.m_fCoefInter[1];
  if (x.m_CoefInd && y.m_CoefInd) c += x.m_CoefInd->CalCov(*y.m_CoefInd);
  // A form without spread correlates with nothing.
  if (x.m_fSigma == 0.0f || y.m_fSigma == 0.0f) return 0.0f;
  const float rho = c / (y.m_fSigma * x.m_fSigma);
  if (rho > 1.0f) return 1.0f;
  if (!(rho >= 0.0f)) return 0.0f;  // negative (or not a number)
  return rho;
}

float CDelayPC::ProbGT(const CDelayPC& x, const CDelayPC& y, const float* rowDot) {
  double rho = rowDot ? CalCorr2v(x, y, *rowDot) : CalCorr2v(x, y);
  if (rho > 1.0) rho = 1.0;
  const double sx = x.m_fSigma, sy = y.m_fSigma;
  const double mx = x.m_fMean, my = y.m_fMean;
  const double v = sx * sx + sy * sy - 2.0 * rho * sx * sy;
  if (v < 1e-10) {
    if (mx == my) return 0.5f;
    return mx > my ? 1.0f : 0.0f;
  }
  return norm1v(static_cast<float>((mx - my) / std::sqrt(v)), 0.0f, 1.0f);
}

bool CDelayPC::StatSumDelay(const CDelayPC& x, const CDelayPC& y, bool withSigma) {
  return SumForm(x, y, withSigma);
}

CORVANE_ROW_KERNEL float CDelayPC::StatMax2v(const CDelayPC& x, const CDelayPC& y, const float* rowDot) {
  const float mu1 = x.m_fMean, s1 = x.m_fSigma;
  const float mu2 = y.m_fMean, s2 = y.m_fSigma;
  if (mu1 == 0.0f && mu2 == 0.0f && s1 == 0.0f && s2 == 0.0f) {
    if (this != &x) *this = x;
    return 1.0f;
  }
  // One operand dominates at three sigma.
  if (mu2 - 3.0f * s2 > mu1 + 3.0f * s1) {
    if (this != &y) *this = y;
    return 0.0f;
  }
  if (mu1 - 3.0f * s1 > mu2 + 3.0f * s2) {
    if (this != &x) *this = x;
    return 1.0f;
  }
  const float rho = rowDot ? CalCorr2v(x, y, *rowDot) : CalCorr2v(x, y);
  const float alpha2 = s1 * s1 + s2 * s2 - 2.0f * rho * s1 * s2;
  const float alpha = alpha2 < 0.0f ? 0.0f : SqrtF(alpha2);
  if (static_cast<double>(alpha) < 1e-10) {
    const CDelayPC& pick = mu1 >= mu2 ? x : y;
    if (this != &pick) *this = pick;
    return mu1 >= mu2 ? 1.0f : 0.0f;
  }
  // Clark's moments of max(x, y).
  const float beta = (mu1 - mu2) / alpha;
  const float phiCdf = norm1v(beta, 0.0f, 1.0f);  // tightness: P(x is the larger)
  const float phiCdfC = 1.0f - phiCdf;
  const float phiPdf = pdfnorm1v(beta, 0.0f, 1.0f);
  const float mu = alpha * phiPdf + mu1 * phiCdf + mu2 * phiCdfC;
  const float var = (mu1 + mu2) * alpha * phiPdf + (s1 * s1 + mu1 * mu1) * phiCdf +
                    (s2 * s2 + mu2 * mu2) * phiCdfC - mu * mu;
  // Rounding can make the variance slightly negative when the sigmas are tiny
  // next to the means: take it as 0 and keep the blended coefficients as they are.
  const bool varOk = var >= 0.0f;
  const float sigma = varOk ? SqrtF(var) : 0.0f;

  // Blend the coefficients with the tightness probability. Every entry is read
  // before it is written at the same place, so this may alias x or y.
  const float rx = x.m_fCoefRand, ry = y.m_fCoefRand;
  const float bx0 = x.m_fCoefInter[0], bx1 = x.m_fCoefInter[1];
  const float by0 = y.m_fCoefInter[0], by1 = y.m_fCoefInter[1];
  CIndRecord rec;
  if (x.m_CoefInd && y.m_CoefInd) {
    const CIndDataCoef& a = *x.m_CoefInd;
    const CIndDataCoef& b = *y.m_CoefInd;
    rec.emplace();
    rec->Dimp = std::max(a.Dimp, b.Dimp);
    rec->Dimn = std::max(a.Dimn, b.Dimn);
    const int dp = std::min(std::max(rec->Dimp, 0), NUMINDSLOT);
    const int dn = std::min(std::max(rec->Dimn, 0), NUMINDSLOT);
    for (int q = 0; q < NUMINDPARA; ++q) {
      for (int j = 0; j < dp; ++j) rec->Coefp[q][j] = a.Coefp[q][j] * phiCdf + b.Coefp[q][j] * phiCdfC;
      for (int j = 0; j < dn; ++j) rec->Coefn[q][j] = a.Coefn[q][j] * phiCdf + b.Coefn[q][j] * phiCdfC;
    }
    rec->CoefLdRand = a.CoefLdRand * phiCdf + b.CoefLdRand * phiCdfC;
  } else if (x.m_CoefInd) {
    rec = x.m_CoefInd;
    *rec *= phiCdf;
  } else if (y.m_CoefInd) {
    rec = y.m_CoefInd;
    *rec *= phiCdfC;
  }

  const CCoefRows& xs = x.m_vCoefPC;
  const CCoefRows& ys = y.m_vCoefPC;
  CCoefRows& ts = m_vCoefPC;
  const bool keep = this == &x || this == &y;
  const size_t nrows = std::max(xs.size(), ys.size());
  CORVANE_ROWCOUNT_CALL(StatMax2vBlend);
  // The blended form's sum of squares is taken in the same pass, in the order
  // CalSigma uses.
  float sumSq = 0.0f;
  if (nrows > 0 && DensePair(xs, ys)) {
    [[maybe_unused]] const size_t n = nrows * xs.Stride();
    CORVANE_ROWCOUNT(StatMax2vBlend, 5 * n, n, 8 * n, 4 * n);
    PrepareResult(ts, nrows, xs.Stride(), keep);
    ts.SetDense();
    const float* xa = xs.Row(0);
    const float* ya = ys.Row(0);
    float* ta = ts.Row(0);
    for (size_t k = 0; k < n; ++k) {
      const float v = xa[k] * phiCdf + ya[k] * phiCdfC;
      ta[k] = v;
      sumSq += v * v;
    }
  } else {
    // Row lengths before any change (this may be x or y).
    size_t xlen[NUMPARA], ylen[NUMPARA];
    PrepareResult(ts, nrows, RowLengths(xs, ys, nrows, xlen, ylen), keep);
    for (size_t p = 0; p < nrows; ++p) {
      const size_t xl = xlen[p], yl = ylen[p];
      const size_t len = std::max(xl, yl);
      ts.SetLen(p, len);  // may lengthen x's or y's own row: its entries beyond xl or yl are not read
      if (len == 0) continue;
      CORVANE_ROWCOUNT(StatMax2vBlend, 5 * len, len, 4 * (xl + yl), 4 * len);
      const float* xa = RowPtr(xs, p);
      const float* ya = RowPtr(ys, p);
      float* ta = ts.Row(p);
      if (xl == len && yl == len) {
        for (size_t k = 0; k < len; ++k) {
          const float v = xa[k] * phiCdf + ya[k] * phiCdfC;
          ta[k] = v;
          sumSq += v * v;
        }
      } else {
        for (size_t k = 0; k < len; ++k) {
          const float xv = k < xl ? xa[k] : 0.0f;
          const float yv = k < yl ? ya[k] : 0.0f;
          const float v = xv * phiCdf + yv * phiCdfC;
          ta[k] = v;
          sumSq += v * v;
        }
      }
    }
  }
  m_fCoefInter[0] = bx0 * phiCdf + by0 * phiCdfC;
  m_fCoefInter[1] = bx1 * phiCdf + by1 * phiCdfC;
  const float rxp = rx * phiCdf, ryp = ry * phiCdfC;
  m_fCoefRand = SqrtF(rxp * rxp + ryp * ryp);
  m_CoefInd = std::move(rec);

  // Rescale to Clark's variance.
  const float s = SqrtF(AddTailSquares(sumSq));
  if (varOk && s > 0.0f) {
    const float delta = sigma / s;
    CORVANE_ROWCOUNT_CALL(StatMax2vRescale);
    ForEachRun(ts, [delta](float* a, size_t n) {
      CORVANE_ROWCOUNT(StatMax2vRescale, n, 0, 4 * n, 4 * n);
      for (size_t k = 0; k < n; ++k) a[k] *= delta;
    });
    m_fCoefInter[0] *= delta;
    m_fCoefInter[1] *= delta;
    m_fCoefRand *= delta;
    if (m_CoefInd) *m_CoefInd *= delta;
  }
  m_fMean = mu;
  m_fSigma = sigma;
  return phiCdf;
}
