#pragma once
// Power containers and the canonical power form.
#include <algorithm>
#include <cstddef>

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
  // StatSumPower(*this, y, false) in parts, for sums whose entries are added
  // by several threads in turn: when DenseSumWith(y) (both have rows and
  // every row of both has the stride's length, the one-run case), the sum is
  // StatSumPowerBegin(y) (the scalars) and StatSumPowerEntries(y, from, to)
  // over a cover of [0, DenseEntries()) by disjoint ranges, in any order: the
  // same bits. The parts write disjoint data: the entries of their range,
  // and Begin the scalars only, so that they may run side by side.
  bool DenseSumWith(const CPowerPC& y) const;
  std::size_t DenseEntries() const { return m_vCoefPC.size() * m_vCoefPC.Stride(); }
  void StatSumPowerBegin(const CPowerPC& y);
  void StatSumPowerEntries(const CPowerPC& y, std::size_t from, std::size_t to);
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
