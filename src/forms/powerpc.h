#pragma once
// Power containers and the canonical power form.
#include <algorithm>

#include "forms/delaypc.h"
#include "forms/sensitivity.h"

// Twelve derivatives of a power (or a capacitance or delay used by the power
// model) for one cell.
struct CPowerCoef {
  float m_pCoef[NUMPARA] = {};
  bool operator==(const CPowerCoef& o) const {
    return std::equal(m_pCoef, m_pCoef + NUMPARA, o.m_pCoef);
  }
};

class CGridPowerCoef : public CGridCoefBase<CPowerCoef> {
 public:
  CGridPowerCoef() = default;
  CGridPowerCoef(const CGridPowerCoef&) = default;
  CGridPowerCoef& operator=(const CGridPowerCoef& rhs) {
    Assign(rhs);
    return *this;
  }
  CGridPowerCoef& operator+=(const CGridPowerCoef& rhs) {
    CGridCoefBase::operator+=(rhs);
    return *this;
  }
  CGridPowerCoef operator+(const CGridPowerCoef& rhs) const {
    CGridPowerCoef r(*this);
    r += rhs;
    return r;
  }
};

// Canonical power form, the same layout and meaning as the delay form.
class CPowerPC : public CCanonForm {
 public:
  // Builds the form from per-cell power derivatives and the cells' principal
  // components; the independent record is left as it was.
  void GridCoef2PC(const CGridPowerCoef& src, const CGrid* pGrid, bool withSigma = true);
  // this = x + y; this may be x or y.
  // Without withSigma the stored sigma is left stale (see SumForm, whose answer
  // it returns).
  bool StatSumPower(const CPowerPC& x, const CPowerPC& y, bool withSigma = true);
  // this = x - y, y a part previously summed into x; this may be x or y.
  // The private part is taken out of its root-sum-square (0 if rounding would
  // make the difference negative).
  void StatSubPower(const CPowerPC& x, const CPowerPC& y);
};

// Output of the gate leakage model: sensitivities of the leakage quantity to
// the six device parameters and its nominal value.
struct CPowerLeakageDataCoef {
  float coefLeakage[NUMDEVPARA] = {};
  float power = 0.0f;
};
