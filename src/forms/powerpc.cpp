/*
 * Forwards the power form's operations to the protected projection, sum and subtraction of
 * CCanonForm, adding no arithmetic.
 */
#include "forms/powerpc.h"

void CPowerPC::GridCoef2PC(const CGridPowerCoef& src, const CGrid* pGrid, bool withSigma) {
  ProjectGrid(src, pGrid, withSigma);
}

bool CPowerPC::StatSumPower(const CPowerPC& x, const CPowerPC& y, bool withSigma) {
  return SumForm(x, y, withSigma);
}

void CPowerPC::StatSubPower(const CPowerPC& x, const CPowerPC& y) { SubForm(x, y); }
