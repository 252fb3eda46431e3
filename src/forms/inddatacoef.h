#pragma once
// Per-gate record of coefficients on per-transistor variations of the two
// independent parameters: one slot per gate input pin (at most four) on the
// pull-up (p) and pull-down (n) side, plus a coefficient on the random part of
// the driven load. Slots at or beyond Dimp / Dimn are always 0.
#include <memory>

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

// An independent record that may be absent, held on the heap: pins and gates
// of large circuits hold several forms each, and a form without the record
// inline takes 56 bytes instead of 128. Copies are deep (a copy into a form
// that has a record reuses it); the interface is that of std::optional.
class CIndRecord {
 public:
  CIndRecord() = default;
  CIndRecord(const CIndRecord& o) : m_p(o.m_p ? std::make_unique<CIndDataCoef>(*o.m_p) : nullptr) {}
  CIndRecord(CIndRecord&&) noexcept = default;
  CIndRecord& operator=(const CIndRecord& o) {
    if (this == &o) return *this;
    if (!o.m_p) {
      m_p.reset();
    } else if (m_p) {
      *m_p = *o.m_p;
    } else {
      m_p = std::make_unique<CIndDataCoef>(*o.m_p);
    }
    return *this;
  }
  CIndRecord& operator=(CIndRecord&&) noexcept = default;

  // A record of zeros (the present one cleared, or a new one).
  CIndDataCoef& emplace() {
    if (m_p) {
      *m_p = CIndDataCoef();
    } else {
      m_p = std::make_unique<CIndDataCoef>();
    }
    return *m_p;
  }
  void reset() { m_p.reset(); }
  bool has_value() const { return m_p != nullptr; }
  explicit operator bool() const { return m_p != nullptr; }
  CIndDataCoef& operator*() { return *m_p; }
  const CIndDataCoef& operator*() const { return *m_p; }
  CIndDataCoef* operator->() { return m_p.get(); }
  const CIndDataCoef* operator->() const { return m_p.get(); }

 private:
  std::unique_ptr<CIndDataCoef> m_p;
};
