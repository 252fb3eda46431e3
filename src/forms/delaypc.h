#pragma once
// First-order canonical forms:
//   X = mean + sum_p sum_k a[p][k] z_{p,k} + sum_q b_q zeta_q + (record) + r eps
// z_{p,k}: k-th principal component of correlated parameter p (shared by all
// forms of a run); zeta_q: die-wide component of independent parameter q;
// the independent record's slots (matched between forms); eps: the form's own
// private variable. The variance is the sum of squares of all coefficients.
//
// A form has either no rows or NUMPARA rows; a row is empty or has one entry
// per principal component. A form's rows lie in one block (forms/coefrows.h).
// Operations write rows in place, so a form that is reused as a result keeps
// its block. Blocks a form lets go of (cleared, destroyed, overwritten by a
// move) go to a per-thread pool, and new blocks are taken from it: once the
// propagation front is as wide as it gets, forms are made and released without
// the allocator.
#include "common/define.h"
#include "forms/coefrows.h"
#include "forms/inddatacoef.h"

class CGrid;
class CGridDelayCoef;

// Most forms whose sums of squares StoreSigmas takes side by side.
inline constexpr int kMaxSigmaGroup = 16;

// StoreSigmas runs groups of more than twelve forms on eight-lane vectors where
// the processor has AVX2, else on four-lane ones; the sigmas are the same bits
// either way. Turns the eight-lane kernel on (where the processor allows it) or
// off, for tests and benchmarks; returns whether it is on now.
bool SetWideSigmaKernels(bool on);

class CCanonForm {
 public:
  CCanonForm() = default;
  CCanonForm(const CCanonForm& o);
  CCanonForm(CCanonForm&& o) noexcept = default;
  CCanonForm& operator=(const CCanonForm& o);
  CCanonForm& operator=(CCanonForm&& o) noexcept;
  ~CCanonForm() { ReleaseRows(); }

  float m_fMean = 0.0f;
  float m_fSigma = 0.0f;
  CCoefRows m_vCoefPC;
  float m_fCoefInter[NUMINDPARA] = {0.0f, 0.0f};
  // Independent record; absent when empty.
  CIndRecord m_CoefInd;
  float m_fCoefRand = 0.0f;

  void SetMean(float v) { m_fMean = v; }
  void SetSig(float v) { m_fSigma = v; }
  float GetMean() const { return m_fMean; }
  float GetSigma() const { return m_fSigma; }
  bool HasRows() const { return !m_vCoefPC.empty(); }

  // Standard deviation from the coefficients (not stored).
  float CalSigma() const;
  // Stores in each of the n forms its CalSigma(); up to kMaxSigmaGroup forms of the same
  // row shape are summed side by side (each sum in CalSigma's order: the sums are
  // in-order reductions, which only independent sums running together can speed up).
  static void StoreSigmas(CCanonForm* const* forms, int n);
  // Stores in x and y their CalSigma() and returns RowDot(x, y), the three sums
  // taken side by side in one pass when the two forms have the same row shape.
  static float StoreSigmasAndRowDot(CCanonForm& x, CCanonForm& y);
  // x = a + b and y = c + d as SumForm makes them without the sigma, then
  // StoreSigmasAndRowDot(x, y) into *rowDot: the same bits, in one pass over
  // the rows, where a, b, c and d all have rows of one dense shape (and x, y are
  // none of them). Returns false, with nothing done, otherwise.
  static bool SumPairsSigmasAndRowDot(CCanonForm& x, const CCanonForm& a, const CCanonForm& b, CCanonForm& y,
                                      const CCanonForm& c, const CCanonForm& d, float* rowDot);
  // Sum of the products of matching row entries (rows and entries up to the
  // shorter of the two), p-major in entry order; the same for (x, y) as for (y, x).
  static float RowDot(const CCanonForm& x, const CCanonForm& y);
  // Removes the rows and the record, zeroes every coefficient, mean and sigma.
  void ClearCoefPC();
  // Row p += coef * src (row p first sized to src and zeroed when empty).
  void AddCoefPC(int p, CRowView src, float coef);
  // Gives the rows' block to this thread's pool and leaves no rows.
  void ReleaseRows();
  // Copies mean, sigma, die-wide and private parts of o (not the rows, not the
  // record: a copy copies it, a move takes it).
  void CopyScalars(const CCanonForm& o);
  // this = src with every principal-component coefficient multiplied by g: the
  // mean, sigma, die-wide, record and private parts are copied unchanged. With a
  // float factor the product is single precision; with a double factor it is
  // formed in double and rounded to single. this is not src.
  // TFactor is float or double.
  template <class TFactor>
  void ScaledCopy(const CCanonForm& src, TFactor g);

 protected:
  // this = x + y (the statistical sum); this may be x or y. Without withSigma
  // the stored sigma is left for the caller to set (it is then stale). Returns
  // true when the rows were summed, false when the result is a copy of x or of
  // y (with its stored sigma).
  bool SumForm(const CCanonForm& x, const CCanonForm& y, bool withSigma = true);
  // SumForm(x, y') for y' the ScaledCopy of y by g, without making y': each
  // entry is x's plus y's times g rounded as ScaledCopy rounds it, so the result
  // has the same bits. this may be x, not y.
  template <class TFactor>
  bool SumScaled(const CCanonForm& x, const CCanonForm& y, TFactor g, bool withSigma);
  // this = x - y where y was summed into x; this may be x or y.
  void SubForm(const CCanonForm& x, const CCanonForm& y);
  // Projection of per-cell derivatives onto the cells' principal components;
  // the sigma as in SumForm.
  template <class TGridCoef>
  void ProjectGrid(const TGridCoef& src, const CGrid* pGrid, bool withSigma = true);
  // this = x + y scaled by g for x the ProjectGrid of src, without the sigmas:
  // the bits of SumScaled(x, y, g, false) after x.ProjectGrid(src, pGrid,
  // false), without making x. In one pass over the rows when every cell's rows
  // have one length and y's rows all have it too; otherwise in the two steps.
  // The sigma is left as it is; this may be y.
  template <class TGridCoef, class TFactor>
  void ProjectSumScaled(const TGridCoef& src, const CGrid* pGrid, const CCanonForm& y, TFactor g);
  // this = x + y for y the ProjectGrid of src, without the sigmas: the bits of
  // SumForm(x, y, false) after y.ProjectGrid(src, pGrid, false), and its
  // answer, without making y (in one pass in the same case). this may be x.
  template <class TGridCoef>
  bool SumProjected(const CCanonForm& x, const TGridCoef& src, const CGrid* pGrid);
  // Makes the form have exactly NUMPARA rows (keeping existing ones).
  void EnsureRows();
  // s plus the squares of the die-wide, private and record coefficients.
  float AddTailSquares(float s) const;
  // Makes the form have n rows, existing ones kept and new ones empty.
  void SetRowCount(size_t n);
  // Copies every coefficient, mean and sigma of o (rows taking pooled storage).
  void CopyFrom(const CCanonForm& o);
  // The part of SumForm after the rows: the die-wide and private coefficients,
  // the independent record and the mean of x + y (no sigma).
  void SumScalars(const CCanonForm& x, const CCanonForm& y);

 private:
  // SumForm with y's entries passed through scaleY on the way.
  template <class TScale>
  bool SumRows(const CCanonForm& x, const CCanonForm& y, bool withSigma, TScale scaleY);
  // The one-pass case of ProjectSumScaled and SumProjected: this = the
  // projection of src plus y's entries through scaleY, the scalars summed, no
  // sigma. Returns false, with nothing done, outside that case.
  template <class TGridCoef, class TScale>
  bool ProjectSumRows(const TGridCoef& src, const CGrid* pGrid, const CCanonForm& y, TScale scaleY);
};

// Forms whose sigma is still to be set, stored in batches (StoreSigmas takes up
// to kMaxSigmaGroup forms of one row shape side by side).
class CSigmaBatch {
 public:
  CSigmaBatch() = default;
  CSigmaBatch(const CSigmaBatch&) = delete;
  CSigmaBatch& operator=(const CSigmaBatch&) = delete;
  ~CSigmaBatch() { Flush(); }
  void Add(CCanonForm* form) {
    if (m_iCount == kCap) Flush();
    m_pForms[m_iCount++] = form;
  }
  // Sets the sigma of every form added since the last flush.
  void Flush() {
    CCanonForm::StoreSigmas(m_pForms, m_iCount);
    m_iCount = 0;
  }

 private:
  static constexpr int kCap = kMaxSigmaGroup;
  CCanonForm* m_pForms[kCap] = {};
  int m_iCount = 0;
};

// Forms whose sigma was left untaken for now, a few per gate: the reader that
// needs one takes it (Take), and the others are never taken.
class CUntakenSigmas {
 public:
  // False when full: the caller then takes the sigma at once.
  bool Add(CCanonForm* form) {
    if (m_iCount == kCap) return false;
    m_pForms[m_iCount++] = form;
    return true;
  }
  // Sets the sigma of form if it is listed (once: it leaves the list).
  void Take(CCanonForm* form) {
    for (int j = 0; j < m_iCount; ++j) {
      if (m_pForms[j] != form) continue;
      form->m_fSigma = form->CalSigma();
      m_pForms[j] = m_pForms[--m_iCount];
      return;
    }
  }

 private:
  static constexpr int kCap = 8;
  CCanonForm* m_pForms[kCap] = {};
  int m_iCount = 0;
};

class CDelayPC : public CCanonForm {
 public:
  // Multiplies every coefficient, the record, the mean and the sigma by c.
  CDelayPC& operator*=(float c);
  // Builds the form from per-cell delay derivatives and the cells' principal
  // components; the independent record is left as it was.
  void GridCoef2PC(const CGridDelayCoef& src, const CGrid* pGrid, bool withSigma = true);
  // this += prob * data; private parts combine by root-sum-square; the sigma
  // is not updated.
  void ProbAddData(const CDelayPC& data, float prob);
  // ProbAddData(*data[j], probs[j]) for j = 0 .. n-1 in that order, the same
  // bits; the rows in one pass when this has twelve empty rows and every data
  // form's rows fill one stride (n up to 4 there).
  void ProbAddAll(const CDelayPC* const* data, const float* probs, int n);
  // Folds the independent record into the private coefficient.
  void IndMg2Rand();
  // Correlation of x and y from the stored sigmas, clamped to [0, 1]; 0 when
  // either sigma is 0.
  static float CalCorr2v(const CDelayPC& x, const CDelayPC& y);
  // The same with RowDot(x, y) given (computed once for a pair that is
  // correlated several times).
  static float CalCorr2v(const CDelayPC& x, const CDelayPC& y, float rowDot);
  // Probability that x exceeds y; rowDot as above, when known.
  static float ProbGT(const CDelayPC& x, const CDelayPC& y, const float* rowDot = nullptr);
  // this = x + y; this may be x or y. Returns SumForm's answer: false when the
  // result is a copy of x or y.
  bool StatSumDelay(const CDelayPC& x, const CDelayPC& y, bool withSigma = true);
  // StatSumDelay(x, y, false), then *this *= c: the same bits, in one pass over
  // the rows when both have rows of one dense shape (each sum rounded to single,
  // then scaled). The sigma is left as it was, scaled. this may not be x or y.
  bool StatSumDelayTimes(const CDelayPC& x, const CDelayPC& y, float c);
  // this = x + y scaled by g (the sum with y's ScaledCopy, in one pass); this may
  // be x, not y.
  template <class TFactor>
  bool StatSumScaled(const CDelayPC& x, const CDelayPC& y, TFactor g, bool withSigma = true) {
    return SumScaled(x, y, g, withSigma);
  }
  // this = the form GridCoef2PC(src, pGrid, false) would make, plus y scaled by
  // g, without the sigma (ProjectSumScaled): the bits of GridCoef2PC into a
  // form x, then StatSumScaled(x, y, g, false), without making x.
  template <class TFactor>
  void StatGridSumScaled(const CGridDelayCoef& src, const CGrid* pGrid, const CDelayPC& y, TFactor g) {
    ProjectSumScaled(src, pGrid, y, g);
  }
  // this = x + the form GridCoef2PC(src, pGrid, false) would make, without the
  // sigma (SumProjected): the bits and the answer of StatSumDelay(x, that form,
  // false), without making it.
  bool StatSumGridDelay(const CDelayPC& x, const CGridDelayCoef& src, const CGrid* pGrid) {
    return SumProjected(x, src, pGrid);
  }
  // this = max(x, y) after Clark, coefficients blended with the tightness
  // probability and rescaled to Clark's variance; this may be x or y. Returns
  // the weight x had in the result: the tightness probability P(x > y), or 1
  // (0) when the result is a copy of x (of y).
  // rowDot: RowDot(x, y) when known.
  float StatMax2v(const CDelayPC& x, const CDelayPC& y, const float* rowDot = nullptr);

 private:
  // The part of ProbAddData after the rows: die-wide and private coefficients,
  // the independent record and the mean.
  void ProbAddScalars(const CDelayPC& data, float prob);
  // The part of operator*= after the rows.
  void ScaleScalars(float c);
};
