#include "forms/delaypc.h"

#include <algorithm>
#include <cmath>

#include "common/rowcount.h"
#include "forms/cdfnorm.h"
#include "variation/grid.h"
#include "forms/sensitivity.h"
#include "forms/powerpc.h"

namespace {
// Root of a single-precision sum, taken in double and stored in single.
inline float SqrtF(float s) { return static_cast<float>(std::sqrt(static_cast<double>(s))); }

const CoefRow& EmptyRow() {
  static const CoefRow empty;
  return empty;
}

inline const CoefRow& RowOf(const CCanonForm& f, size_t p) {
  return p < f.m_vCoefPC.size() ? f.m_vCoefPC[p] : EmptyRow();
}

// Bytes of row entries a row of size entries is filled with zeros for to reach n
// (the counted build's book-keeping).
[[maybe_unused]] inline size_t FillBytes(size_t size, size_t n) { return size < n ? 4 * (n - size) : 0; }

// dst = src, dst's storage taken from the pool when it has none.
void CopyRow(CoefRow& dst, const CoefRow& src) {
  CORVANE_ROWCOUNT_CALL(CopyRow);
  CORVANE_ROWCOUNT(CopyRow, 0, 0, 4 * src.size(), 4 * src.size());
  formrows::Reserve(dst, src.size());
  dst.assign(src.begin(), src.end());
}
}  // namespace

// ------------------------------------------------------------ row storage pool

namespace {
// Set when this thread's pool has been destroyed (thread exit): forms that die
// later free their rows the ordinary way. A plain flag needs no destruction.
thread_local bool t_poolGone = false;

struct RowPool {
  std::vector<CoefRow> rows;
  ~RowPool() { t_poolGone = true; }
};

constexpr size_t kPoolRows = 4096;

RowPool* Pool() {
  if (t_poolGone) return nullptr;
  thread_local RowPool pool;
  return &pool;
}
}  // namespace

namespace formrows {
void Reserve(CoefRow& row, size_t n) {
  if (row.capacity() >= n) return;
  if (row.capacity() == 0) {
    RowPool* pool = Pool();
    if (pool && !pool->rows.empty()) {
      row.swap(pool->rows.back());
      pool->rows.pop_back();
      row.clear();
    }
  }
  row.reserve(n);
}

void Give(CoefRow& row) {
  if (row.capacity() == 0) return;
  RowPool* pool = Pool();
  // A thread keeps a few thousand rows at hand; beyond that its rows go back
  // to the shared row storage, where every thread can take them again (rows
  // made on one thread and released on another do not pile up).
  if (!pool || pool->rows.size() >= kPoolRows) {
    CoefRow().swap(row);
    return;
  }
  pool->rows.emplace_back();
  pool->rows.back().swap(row);
}

size_t Pooled() {
  RowPool* pool = Pool();
  return pool ? pool->rows.size() : 0;
}
}  // namespace formrows

// ---------------------------------------------------------------- CCanonForm

CCanonForm::CCanonForm(const CCanonForm& o) { CopyFrom(o); }

CCanonForm& CCanonForm::operator=(const CCanonForm& o) {
  if (this != &o) CopyFrom(o);
  return *this;
}

CCanonForm& CCanonForm::operator=(CCanonForm&& o) noexcept {
  if (this == &o) return *this;
  ReleaseRows();
  m_vCoefPC = std::move(o.m_vCoefPC);
  o.m_vCoefPC.clear();
  CopyScalars(o);
  m_CoefInd = std::move(o.m_CoefInd);
  return *this;
}

void CCanonForm::ReleaseRows() {
  for (auto& row : m_vCoefPC) formrows::Give(row);
  m_vCoefPC.clear();
}

void CCanonForm::SetRowCount(size_t n) {
  for (size_t p = n; p < m_vCoefPC.size(); ++p) formrows::Give(m_vCoefPC[p]);
  m_vCoefPC.resize(n);
}

void CCanonForm::CopyFrom(const CCanonForm& o) {
  CORVANE_ROWCOUNT_CALL(CopyFrom);
  SetRowCount(o.m_vCoefPC.size());
  for (size_t p = 0; p < o.m_vCoefPC.size(); ++p) {
    const CoefRow& src = o.m_vCoefPC[p];
    CoefRow& dst = m_vCoefPC[p];
    CORVANE_ROWCOUNT(CopyFrom, 0, 0, 4 * src.size(), 4 * src.size());
    formrows::Reserve(dst, src.size());
    dst.assign(src.begin(), src.end());
  }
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
  for (const auto& row : m_vCoefPC) {
    CORVANE_ROWCOUNT(CalSigma, 2 * row.size(), row.size(), 4 * row.size(), 0);
    for (float a : row) s += a * a;
  }
  return SqrtF(AddTailSquares(s));
}

namespace {
bool SameShape(const CCanonForm& a, const CCanonForm& b) {
  if (b.m_vCoefPC.size() != a.m_vCoefPC.size()) return false;
  for (size_t p = 0; p < a.m_vCoefPC.size(); ++p)
    if (b.m_vCoefPC[p].size() != a.m_vCoefPC[p].size()) return false;
  return true;
}

// The row parts of CalSigma for M forms of one row shape, side by side: each
// sum is an in-order chain of additions, and M independent chains take the
// time of one.
template <int M>
void RowSquares(CCanonForm* const* forms, float* out) {
  float s[M];
  for (int j = 0; j < M; ++j) s[j] = 0.0f;
  const size_t nrows = forms[0]->m_vCoefPC.size();
  CORVANE_ROWCOUNT_CALL(StoreSigmas);
  for (size_t p = 0; p < nrows; ++p) {
    const float* r[M];
    for (int j = 0; j < M; ++j) r[j] = forms[j]->m_vCoefPC[p].data();
    const size_t len = forms[0]->m_vCoefPC[p].size();
    CORVANE_ROWCOUNT(StoreSigmas, 2 * M * len, len, 4 * M * len, 0);
    for (size_t k = 0; k < len; ++k)
      for (int j = 0; j < M; ++j) s[j] += r[j][k] * r[j][k];
  }
  for (int j = 0; j < M; ++j) out[j] = s[j];
}
}  // namespace

void CCanonForm::StoreSigmas(CCanonForm* const* forms, int n) {
  // Groups of up to four forms whose rows all have the first one's lengths.
  int i = 0;
  while (i < n) {
    int m = 1;
    while (m < 4 && i + m < n && SameShape(*forms[i], *forms[i + m])) ++m;
    float s[4];
    switch (m) {
      case 1:
        forms[i]->m_fSigma = forms[i]->CalSigma();
        i += 1;
        continue;
      case 2:
        RowSquares<2>(forms + i, s);
        break;
      case 3:
        RowSquares<3>(forms + i, s);
        break;
      default:
        RowSquares<4>(forms + i, s);
        break;
    }
    for (int j = 0; j < m; ++j) forms[i + j]->m_fSigma = SqrtF(forms[i + j]->AddTailSquares(s[j]));
    i += m;
  }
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
  for (size_t p = 0; p < x.m_vCoefPC.size(); ++p) {
    const float* a = x.m_vCoefPC[p].data();
    const float* b = y.m_vCoefPC[p].data();
    const size_t n = x.m_vCoefPC[p].size();
    CORVANE_ROWCOUNT(StoreSigmas, 6 * n, n, 8 * n, 0);
    for (size_t k = 0; k < n; ++k) {
      sx += a[k] * a[k];
      sy += b[k] * b[k];
      c += a[k] * b[k];
    }
  }
  x.m_fSigma = SqrtF(x.AddTailSquares(sx));
  y.m_fSigma = SqrtF(y.AddTailSquares(sy));
  return c;
}

float CCanonForm::RowDot(const CCanonForm& x, const CCanonForm& y) {
  float c = 0.0f;
  const size_t nrows = std::min(x.m_vCoefPC.size(), y.m_vCoefPC.size());
  for (size_t p = 0; p < nrows; ++p) {
    const CoefRow& xr = x.m_vCoefPC[p];
    const CoefRow& yr = y.m_vCoefPC[p];
    const size_t n = std::min(xr.size(), yr.size());
    CORVANE_ROWCOUNT(CalCorr2v, 2 * n, n, 8 * n, 0);
    for (size_t k = 0; k < n; ++k) c += xr[k] * yr[k];
  }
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

void CCanonForm::AddCoefPC(int p, const CoefRow& src, float coef) {
  if (m_vCoefPC.size() <= static_cast<size_t>(p)) EnsureRows();
  CoefRow& row = m_vCoefPC[p];
  const size_t n = src.size();
  CORVANE_ROWCOUNT_CALL(AddCoefPC);
  CORVANE_ROWCOUNT(AddCoefPC, 2 * n, 0, 8 * n, 4 * n + FillBytes(row.size(), n));
  if (row.empty()) {
    formrows::Reserve(row, n);
    row.assign(n, 0.0f);
  } else if (row.size() < n) {
    row.resize(n, 0.0f);
  }
  float* r = row.data();
  const float* s = src.data();
  for (size_t i = 0; i < n; ++i) r[i] += s[i] * coef;
}

template <class TGridCoef>
void CCanonForm::ProjectGrid(const TGridCoef& src, const CGrid* pGrid, bool withSigma) {
  // Twelve empty rows; existing rows keep their storage.
  CORVANE_ROWCOUNT_CALL(ProjectGrid);
  CORVANE_ROWCOUNT_AS(AddCoefPC, ProjectGrid);
  for (auto& row : m_vCoefPC) row.clear();
  EnsureRows();
  for (const auto& cell : src.m_mGridCoef) {
    const CGrid& g = pGrid[cell.first];
    for (int p = 0; p < NUMPARA; ++p) AddCoefPC(p, g.m_Para[p].m_vCoefPC, cell.second.m_pCoef[p]);
  }
  m_fCoefInter[0] = src.m_fDervInter[0];
  m_fCoefInter[1] = src.m_fDervInter[1];
  m_fCoefRand = src.m_fDervRand;
  m_fMean = src.m_fMean;
  if (withSigma) m_fSigma = CalSigma();
}

template void CCanonForm::ProjectGrid<CGridDelayCoef>(const CGridDelayCoef&, const CGrid*, bool);
template void CCanonForm::ProjectGrid<CGridPowerCoef>(const CGridPowerCoef&, const CGrid*, bool);

bool CCanonForm::SumForm(const CCanonForm& x, const CCanonForm& y, bool withSigma) {
  if (!x.HasRows()) {
    if (this != &y) *this = y;
    return false;
  }
  if (!y.HasRows()) {
    if (this != &x) *this = x;
    return false;
  }
  CORVANE_ROWCOUNT_CALL(SumForm);
  const size_t nrows = x.m_vCoefPC.size();
  if (m_vCoefPC.size() != nrows) SetRowCount(nrows);
  for (size_t p = 0; p < nrows; ++p) {
    const CoefRow& xr = x.m_vCoefPC[p];
    const CoefRow& yr = RowOf(y, p);
    CoefRow& tr = m_vCoefPC[p];
    if (xr.empty()) {
      if (&tr != &yr) CopyRow(tr, yr);
    } else if (yr.empty()) {
      if (&tr != &xr) CopyRow(tr, xr);
    } else if (xr.size() == yr.size()) {
      const size_t n = xr.size();
      CORVANE_ROWCOUNT(SumForm, n, 0, 8 * n, 4 * n + FillBytes(tr.size(), n));
      formrows::Reserve(tr, n);
      tr.resize(n);
      for (size_t k = 0; k < n; ++k) tr[k] = xr[k] + yr[k];
    } else {
      // Rows of different length: the shorter counts as zeros.
      CORVANE_ROWCOUNT(SumForm, xr.size() + yr.size(), 0, 8 * (xr.size() + yr.size()),
                       4 * (xr.size() + yr.size() + std::max(xr.size(), yr.size())));
      CoefRow sum(std::max(xr.size(), yr.size()), 0.0f);
      for (size_t k = 0; k < xr.size(); ++k) sum[k] += xr[k];
      for (size_t k = 0; k < yr.size(); ++k) sum[k] += yr[k];
      tr.swap(sum);
    }
  }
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
  if (withSigma) m_fSigma = CalSigma();
  m_fMean = x.m_fMean + y.m_fMean;
  return true;
}

void CCanonForm::SubForm(const CCanonForm& x, const CCanonForm& y) {
  if (!y.HasRows()) {
    if (this != &x) *this = x;
    return;
  }
  CORVANE_ROWCOUNT_CALL(SubForm);
  const size_t nrows = std::max(x.m_vCoefPC.size(), y.m_vCoefPC.size());
  if (m_vCoefPC.size() != nrows) SetRowCount(nrows);
  for (size_t p = 0; p < nrows; ++p) {
    const CoefRow& xr = RowOf(x, p);
    const CoefRow& yr = RowOf(y, p);
    CoefRow& tr = m_vCoefPC[p];
    if (xr.empty() && yr.empty()) {
      tr.clear();
    } else if (xr.empty()) {
      const size_t n = yr.size();
      CORVANE_ROWCOUNT(SubForm, n, 0, 4 * n, 4 * n + FillBytes(tr.size(), n));
      formrows::Reserve(tr, n);
      tr.resize(n);
      for (size_t k = 0; k < n; ++k) tr[k] = -yr[k];
    } else if (yr.empty()) {
      if (&tr != &xr) CopyRow(tr, xr);
    } else if (xr.size() == yr.size()) {
      const size_t n = xr.size();
      CORVANE_ROWCOUNT(SubForm, n, 0, 8 * n, 4 * n + FillBytes(tr.size(), n));
      formrows::Reserve(tr, n);
      tr.resize(n);
      for (size_t k = 0; k < n; ++k) tr[k] = xr[k] - yr[k];
    } else {
      CORVANE_ROWCOUNT(SubForm, xr.size() + yr.size(), 0, 8 * (xr.size() + yr.size()),
                       4 * (xr.size() + yr.size() + std::max(xr.size(), yr.size())));
      CoefRow diff(std::max(xr.size(), yr.size()), 0.0f);
      for (size_t k = 0; k < xr.size(); ++k) diff[k] += xr[k];
      for (size_t k = 0; k < yr.size(); ++k) diff[k] -= yr[k];
      tr.swap(diff);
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

CDelayPC& CDelayPC::operator*=(float c) {
  CORVANE_ROWCOUNT_CALL(Scale);
  for (auto& row : m_vCoefPC) {
    CORVANE_ROWCOUNT(Scale, row.size(), 0, 4 * row.size(), 4 * row.size());
    for (float& a : row) a *= c;
  }
  m_fCoefInter[0] *= c;
  m_fCoefInter[1] *= c;
  m_fCoefRand *= c;
  if (m_CoefInd) *m_CoefInd *= c;
  m_fMean *= c;
  m_fSigma *= c;
  return *this;
}

void CDelayPC::GridCoef2PC(const CGridDelayCoef& src, const CGrid* pGrid, bool withSigma) {
  ProjectGrid(src, pGrid, withSigma);
}

void CDelayPC::ProbAddData(const CDelayPC& data, float prob) {
  CORVANE_ROWCOUNT_CALL(ProbAddData);
  CORVANE_ROWCOUNT_AS(AddCoefPC, ProbAddData);
  for (size_t p = 0; p < data.m_vCoefPC.size(); ++p) AddCoefPC(static_cast<int>(p), data.m_vCoefPC[p], prob);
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

float CDelayPC::StatMax2v(const CDelayPC& x, const CDelayPC& y, const float* rowDot) {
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

  const size_t xrows = x.m_vCoefPC.size(), yrows = y.m_vCoefPC.size();
  const size_t nrows = std::max(xrows, yrows);
  // Row lengths before any resize (this may be x or y).
  size_t xlen[NUMPARA] = {}, ylen[NUMPARA] = {};
  const size_t lrows = std::min(nrows, static_cast<size_t>(NUMPARA));
  for (size_t p = 0; p < lrows; ++p) {
    xlen[p] = p < xrows ? x.m_vCoefPC[p].size() : 0;
    ylen[p] = p < yrows ? y.m_vCoefPC[p].size() : 0;
  }
  if (m_vCoefPC.size() != nrows) SetRowCount(nrows);
  CORVANE_ROWCOUNT_CALL(StatMax2vBlend);
  float sumSq = 0.0f;
  for (size_t p = 0; p < nrows; ++p) {
    const size_t xl = p < lrows ? xlen[p] : RowOf(x, p).size();
    const size_t yl = p < lrows ? ylen[p] : RowOf(y, p).size();
    const size_t len = std::max(xl, yl);
    CoefRow& tr = m_vCoefPC[p];
    if (len == 0) {
      tr.clear();
      continue;
    }
    CORVANE_ROWCOUNT(StatMax2vBlend, 5 * len, len, 4 * (xl + yl), 4 * len + FillBytes(tr.size(), len));
    formrows::Reserve(tr, len);  // a row without storage: x's and y's rows are untouched
    tr.resize(len);  // may grow x's or y's own row: the new entries are 0
    const float* xa = RowOf(x, p).data();
    const float* ya = RowOf(y, p).data();
    float* ta = tr.data();
    // The blended form's sum of squares is taken in the same pass, in the
    // order CalSigma uses.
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
    for (auto& row : m_vCoefPC) {
      CORVANE_ROWCOUNT(StatMax2vRescale, row.size(), 0, 4 * row.size(), 4 * row.size());
      for (float& a : row) a *= delta;
    }
    m_fCoefInter[0] *= delta;
    m_fCoefInter[1] *= delta;
    m_fCoefRand *= delta;
    if (m_CoefInd) *m_CoefInd *= delta;
  }
  m_fMean = mu;
  m_fSigma = sigma;
  return phiCdf;
}
