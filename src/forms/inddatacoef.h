#pragma once
// Per-gate record of coefficients on per-transistor variations of the two
// independent parameters: one slot per gate input pin (at most four) on the
// pull-up (p) and pull-down (n) side, plus a coefficient on the random part of
// the driven load. Slots at or beyond Dimp / Dimn are always 0.
#include "common/define.h"

class CIndDataCoef {
 public:
  float Coefp[NUMINDPARA][NUMINDSLOT] = {};  // [q][slot], p-type side
  float Coefn[NUMINDPARA][NUMINDSLOT] = {};  // [q][slot], n-type side
  int Dimp = 0;                              // slots in use in Coefp
  int Dimn = 0;                              // slots in use in Coefn
  float CoefLdRand = 0.0f;

  CIndDataCoef& operator+=(const CIndDataCoef& rhs);
  CIndDataCoef& operator*=(float c);
  // this += prob * data.
  void ProbAddData(const CIndDataCoef& data, float prob);
  // this = -y.
  void Neg(const CIndDataCoef& y);
  // this = x + y; this may be x or y.
  void Sum(const CIndDataCoef& x, const CIndDataCoef& y);
  // this = x - y; this may be x or y.
  void Sub(const CIndDataCoef& x, const CIndDataCoef& y);
  // Covariance with y over this record's used slots (slots are matched).
  float CalCov(const CIndDataCoef& y) const;
  float CalVar() const;
  // Sum of the used slots of parameter q on both sides.
  float CalSum(int q) const;

  bool operator==(const CIndDataCoef& o) const;
};
