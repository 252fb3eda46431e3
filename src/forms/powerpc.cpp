/*
 * Forwards power-form projection, sum and difference to the shared canonical-form code, and splits
 * an in-place dense sum into scalars and entry ranges.
 */
#include "forms/powerpc.h"

#include "common/kernel_clones.h"
#include "common/rowcount.h"

void CPowerPC::GridCoef2PC(const CGridPowerCoef& src, const CGrid* pGrid, bool withSigma) {
  ProjectGrid(src, pGrid, withSigma);
}

bool CPowerPC::StatSumPower(const CPowerPC& x, const CPowerPC& y, bool withSigma) {
  return SumForm(x, y, withSigma);
}

void CPowerPC::StatSubPower(const CPowerPC& x, const CPowerPC& y) { SubForm(x, y); }

bool CPowerPC::DenseSumWith(const CPowerPC& y) const {
  const CCoefRows& a = m_vCoefPC;
  const CCoefRows& b = y.m_vCoefPC;
  // Equal row counts and strides make index k the same entry in both blocks: with stride 5, k = 17
  // is row 3, entry 2.
  return !a.empty() && !b.empty() && a.size() == b.size() && a.Stride() == b.Stride() && a.Dense() && b.Dense();
}

void CPowerPC::StatSumPowerBegin(const CPowerPC& y) {
  CORVANE_ROWCOUNT_CALL(SumForm);
  [[maybe_unused]] const std::size_t n = DenseEntries();
  CORVANE_ROWCOUNT(SumForm, n, 0, 8 * n, 4 * n);
  SumScalars(*this, y);
}

CORVANE_ROW_KERNEL void CPowerPC::StatSumPowerEntries(const CPowerPC& y, std::size_t from, std::size_t to) {
  float* t = m_vCoefPC.Row(0);
  const float* b = y.m_vCoefPC.Row(0);
  // Updates in place, so overlapping ranges would add b twice: 1 + 2 would end as 5.
  for (std::size_t k = from; k < to; ++k) t[k] = t[k] + b[k];
}
