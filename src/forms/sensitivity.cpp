/*
 * Accumulates the load a driver sees, cell by cell, in two sorted maps, one for capacitance and
 * one for resistance. Entries for a cell already present are added together, die-wide coefficients
 * add linearly, and private ones combine by root-sum-square. The totals are kept apart from the
 * maps, so callers set them themselves.
 */
#include "forms/sensitivity.h"

#include "variation/corrmodel.h"

CGridLoadDerv& CGridLoadDerv::operator=(const CGridLoadDerv& rhs) {
  if (&rhs == this) return *this;
  m_fTotCap = rhs.m_fTotCap;
  m_fTotRes = rhs.m_fTotRes;
  for (int k = 0; k < NUMINDPARA; ++k) m_fDervInter[k] = rhs.m_fDervInter[k];
  m_fDervRand = rhs.m_fDervRand;
  for (const auto& e : rhs.m_mGridDerv) m_mGridDerv[e.first] = e.second;
  for (const auto& e : rhs.m_mResGridDerv) m_mResGridDerv[e.first] = e.second;
  return *this;
}

// A new cell is inserted into a sorted vector, which can invalidate iterators and references to
// other entries.
void CGridLoadDerv::InsertData(int gloc, const CLoadDPara& data) {
  auto it = m_mGridDerv.lower_bound(gloc);
  if (it == m_mGridDerv.end() || it->first != gloc)
    m_mGridDerv.insert({gloc, data});
  else
    it->second += data;
}

void CGridLoadDerv::InsertResData(int gloc, const CLoadDPara& data) {
  auto it = m_mResGridDerv.lower_bound(gloc);
  if (it == m_mResGridDerv.end() || it->first != gloc)
    m_mResGridDerv.insert({gloc, data});
  else
    it->second += data;
}

void CGridLoadDerv::InsertDataInd(const float* interD, const float* intraD,
                                  const CCorrModel* pCorrModel) {
  // The derivatives are multiplied by their sigmas here, so interD and intraD must come in
  // unscaled.
  for (int k = 0; k < NUMINDPARA; ++k) m_fDervInter[k] += pCorrModel->m_fInterIndPSig[k] * interD[k];
  float s = 0.0f;
  for (int k = 0; k < NUMINDPARA; ++k) {
    float t = pCorrModel->m_fIntraIndPSig[k] * intraD[k];
    s += t * t;
  }
  // Variances add, not deviations: a stored 3 joined by a contribution of 4 gives 5.
  m_fDervRand = static_cast<float>(std::sqrt(m_fDervRand * m_fDervRand + s));
}

CGridLoadDerv& CGridLoadDerv::operator+=(const CGridLoadDerv& rhs) {
  if (&rhs == this) {
    CGridLoadDerv copy(rhs);
    return *this += copy;
  }
  for (const auto& e : rhs.m_mGridDerv) InsertData(e.first, e.second);
  for (const auto& e : rhs.m_mResGridDerv) InsertResData(e.first, e.second);
  for (int k = 0; k < NUMINDPARA; ++k) m_fDervInter[k] += rhs.m_fDervInter[k];
  m_fDervRand = static_cast<float>(
      std::sqrt(rhs.m_fDervRand * rhs.m_fDervRand + m_fDervRand * m_fDervRand));
  return *this;
}

// m_fTotRes, m_fDervInter and m_fDervRand keep their values, so later insertions build on them.
void CGridLoadDerv::Clear() {
  m_fTotCap = 0.0f;
  m_mGridDerv.clear();
  m_mResGridDerv.clear();
}
