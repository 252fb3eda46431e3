/*
 * Slot-by-slot arithmetic on independent records, in which a slot stands for the same source of
 * variation in both operands. The counts pass through Dim before they bound a loop, and a result
 * takes the larger count of its operands. Slots past a count are expected to hold 0, so mixed
 * counts need no special case. Per-slot loops leave out CoefLdRand, which is handled separately.
 */
#include "forms/inddatacoef.h"

#include <algorithm>

namespace {
// Slot counts are used as loop bounds; keep them inside the arrays.
inline int Dim(int d) { return std::min(std::max(d, 0), NUMINDSLOT); }
}  // namespace

// A factor of 1 leaves every product exact, so this is plain addition, and adding a record to
// itself doubles it.
CIndDataCoef& CIndDataCoef::operator+=(const CIndDataCoef& rhs) {
  ProbAddData(rhs, 1.0f);
  return *this;
}

// Scaling the used slots is enough, since the rest are 0; CalVar of the result grows by c squared.
CIndDataCoef& CIndDataCoef::operator*=(float c) {
  const int dp = Dim(Dimp), dn = Dim(Dimn);
  for (int q = 0; q < NUMINDPARA; ++q) {
    for (int j = 0; j < dp; ++j) Coefp[q][j] *= c;
    for (int j = 0; j < dn; ++j) Coefn[q][j] *= c;
  }
  CoefLdRand *= c;
  return *this;
}

void CIndDataCoef::ProbAddData(const CIndDataCoef& data, float prob) {
  const int dp = Dim(data.Dimp), dn = Dim(data.Dimn);
  const float ld = data.CoefLdRand;
  if (&data != this) {
    // Counts only grow here: adding a record with Dimp 2 to one with Dimp 3 leaves 3, and the
    // third slot keeps its value.
    Dimp = std::max(Dim(Dimp), dp);
    Dimn = std::max(Dim(Dimn), dn);
    for (int q = 0; q < NUMINDPARA; ++q) {
      for (int j = 0; j < dp; ++j) Coefp[q][j] += data.Coefp[q][j] * prob;
      for (int j = 0; j < dn; ++j) Coefn[q][j] += data.Coefn[q][j] * prob;
    }
  } else {
    for (int q = 0; q < NUMINDPARA; ++q) {
      for (int j = 0; j < dp; ++j) Coefp[q][j] += Coefp[q][j] * prob;
      for (int j = 0; j < dn; ++j) Coefn[q][j] += Coefn[q][j] * prob;
    }
  }
  CoefLdRand += ld * prob;
}

void CIndDataCoef::Neg(const CIndDataCoef& y) {
  // Taking the larger count makes the loops overwrite what this record held past y's count. With
  // Dimp 4 here and 2 in y, slots 2 and 3 become negated zeros and Dimp stays 4.
  Dimp = std::max(Dim(Dimp), Dim(y.Dimp));
  Dimn = std::max(Dim(Dimn), Dim(y.Dimn));
  for (int q = 0; q < NUMINDPARA; ++q) {
    for (int j = 0; j < Dimp; ++j) Coefp[q][j] = -y.Coefp[q][j];
    for (int j = 0; j < Dimn; ++j) Coefn[q][j] = -y.Coefn[q][j];
  }
  CoefLdRand = -y.CoefLdRand;
}

void CIndDataCoef::Sum(const CIndDataCoef& x, const CIndDataCoef& y) {
  const int dp = std::max(Dim(x.Dimp), Dim(y.Dimp));
  const int dn = std::max(Dim(x.Dimn), Dim(y.Dimn));
  for (int q = 0; q < NUMINDPARA; ++q) {
    // Each slot is read before it is written and depends on no other slot, which is what lets this
    // be x or y.
    for (int j = 0; j < dp; ++j) Coefp[q][j] = x.Coefp[q][j] + y.Coefp[q][j];
    for (int j = 0; j < dn; ++j) Coefn[q][j] = x.Coefn[q][j] + y.Coefn[q][j];
  }
  CoefLdRand = x.CoefLdRand + y.CoefLdRand;
  Dimp = dp;
  Dimn = dn;
}

void CIndDataCoef::Sub(const CIndDataCoef& x, const CIndDataCoef& y) {
  const int dp = std::max(Dim(x.Dimp), Dim(y.Dimp));
  const int dn = std::max(Dim(x.Dimn), Dim(y.Dimn));
  for (int q = 0; q < NUMINDPARA; ++q) {
    for (int j = 0; j < dp; ++j) Coefp[q][j] = x.Coefp[q][j] - y.Coefp[q][j];
    for (int j = 0; j < dn; ++j) Coefn[q][j] = x.Coefn[q][j] - y.Coefn[q][j];
  }
  CoefLdRand = x.CoefLdRand - y.CoefLdRand;
  Dimp = dp;
  Dimn = dn;
}

float CIndDataCoef::CalCov(const CIndDataCoef& y) const {
  const int dp = Dim(Dimp), dn = Dim(Dimn);
  float c = 0.0f;
  for (int q = 0; q < NUMINDPARA; ++q) {
    // Stopping at this record's count loses nothing when y has more slots, because the missing
    // factors here are 0.
    for (int j = 0; j < dp; ++j) c += Coefp[q][j] * y.Coefp[q][j];
    for (int j = 0; j < dn; ++j) c += Coefn[q][j] * y.Coefn[q][j];
  }
  return c + CoefLdRand * y.CoefLdRand;
}

float CIndDataCoef::CalVar() const {
  const int dp = Dim(Dimp), dn = Dim(Dimn);
  float v = 0.0f;
  for (int q = 0; q < NUMINDPARA; ++q) {
    for (int j = 0; j < dp; ++j) v += Coefp[q][j] * Coefp[q][j];
    for (int j = 0; j < dn; ++j) v += Coefn[q][j] * Coefn[q][j];
  }
  return v + CoefLdRand * CoefLdRand;
}

// CoefLdRand is not included; q indexes the arrays unchecked and must lie in 0 to NUMINDPARA - 1.
float CIndDataCoef::CalSum(int q) const {
  const int dp = Dim(Dimp), dn = Dim(Dimn);
  float s = 0.0f;
  for (int j = 0; j < dp; ++j) s += Coefp[q][j];
  for (int j = 0; j < dn; ++j) s += Coefn[q][j];
  return s;
}

bool CIndDataCoef::operator==(const CIndDataCoef& o) const {
  // Counts take part in equality, so records with identical coefficients but different counts
  // compare unequal.
  if (Dimp != o.Dimp || Dimn != o.Dimn || CoefLdRand != o.CoefLdRand) return false;
  for (int q = 0; q < NUMINDPARA; ++q)
    for (int j = 0; j < NUMINDSLOT; ++j)
      if (Coefp[q][j] != o.Coefp[q][j] || Coefn[q][j] != o.Coefn[q][j]) return false;
  return true;
}
