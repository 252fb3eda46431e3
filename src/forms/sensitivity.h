#pragma once
// Per-grid sensitivity containers: a nominal value plus, for every grid cell
// that influences it, the partial derivatives with respect to the twelve
// process parameters of that cell (units: quantity per unit of parameter, not
// multiplied by a sigma).
//
// The per-cell maps are flat vectors of (grid index, entry) kept sorted by
// grid index, so iteration follows increasing grid index (sums are then
// reproducible to the last bit) and a container that is cleared and refilled
// reuses its storage. Their interface is the subset of std::map the analysis
// uses: begin/end, find, count, operator[], at, size, empty, clear, insert.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/define.h"

class CCorrModel;

// Ordered map from grid index to T on a sorted vector.
template <class T>
class CGridMap {
 public:
  using key_type = int;
  using mapped_type = T;
  using value_type = std::pair<int, T>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  iterator begin() { return m_v.begin(); }
  iterator end() { return m_v.end(); }
  const_iterator begin() const { return m_v.begin(); }
  const_iterator end() const { return m_v.end(); }
  size_t size() const { return m_v.size(); }
  bool empty() const { return m_v.empty(); }
  // Empties the map and keeps its storage.
  void clear() { m_v.clear(); }
  // Empties the map and frees its storage.
  void release() { std::vector<value_type>().swap(m_v); }
  void reserve(size_t n) { m_v.reserve(n); }

  iterator lower_bound(int key) {
    return std::lower_bound(m_v.begin(), m_v.end(), key,
                            [](const value_type& e, int k) { return e.first < k; });
  }
  const_iterator lower_bound(int key) const {
    return std::lower_bound(m_v.begin(), m_v.end(), key,
                            [](const value_type& e, int k) { return e.first < k; });
  }
  iterator find(int key) {
    iterator it = lower_bound(key);
    return (it != m_v.end() && it->first == key) ? it : m_v.end();
  }
  const_iterator find(int key) const {
    const_iterator it = lower_bound(key);
    return (it != m_v.end() && it->first == key) ? it : m_v.end();
  }
  size_t count(int key) const { return find(key) != end() ? 1 : 0; }
  // The entry of key, value-initialised first when absent.
  T& operator[](int key) {
    iterator it = lower_bound(key);
    if (it == m_v.end() || it->first != key) it = m_v.insert(it, value_type(key, T()));
    return it->second;
  }
  T& at(int key) {
    iterator it = find(key);
    if (it == m_v.end()) throw std::out_of_range("grid cell has no entry");
    return it->second;
  }
  const T& at(int key) const {
    const_iterator it = find(key);
    if (it == m_v.end()) throw std::out_of_range("grid cell has no entry");
    return it->second;
  }
  std::pair<iterator, bool> insert(const value_type& v) {
    iterator it = lower_bound(v.first);
    if (it != m_v.end() && it->first == v.first) return {it, false};
    return {m_v.insert(it, v), true};
  }
  bool operator==(const CGridMap& o) const { return m_v == o.m_v; }

 private:
  std::vector<value_type> m_v;
};

// Twelve derivatives of a delay (or transition time) for one cell.
struct CDelayCoef {
  float m_pCoef[NUMPARA] = {};
  bool operator==(const CDelayCoef& o) const {
    return std::equal(m_pCoef, m_pCoef + NUMPARA, o.m_pCoef);
  }
};

// A nominal value with per-cell derivatives, die-wide independent
// coefficients (already times their sigmas) and a private random coefficient.
// Shared by the delay and the power containers.
template <class TEntry>
class CGridCoefBase {
 public:
  float m_fMean = 0.0f;
  CGridMap<TEntry> m_mGridCoef;
  float m_fDervInter[NUMINDPARA] = {0.0f, 0.0f};
  float m_fDervRand = 0.0f;

  // Mean 0 and the map emptied (the independent and random coefficients stay).
  void Clear() {
    m_fMean = 0.0f;
    m_mGridCoef.clear();
  }
  void SetMean(float mean) { m_fMean = mean; }
  // Adds the twelve values of data into the entry of cell gloc.
  void InsertCoef(int gloc, const float* data) {
    TEntry& e = m_mGridCoef[gloc];
    for (int p = 0; p < NUMPARA; ++p) e.m_pCoef[p] += data[p];
  }
  void InsertCoef(int gloc, const TEntry& data) { InsertCoef(gloc, data.m_pCoef); }
  // Root-sum-square of independent private parts.
  void UdtDervRand(float data) {
    m_fDervRand = static_cast<float>(std::sqrt(data * data + m_fDervRand * m_fDervRand));
  }
  // Adds every entry of rhs; the mean is not changed.
  CGridCoefBase& operator+=(const CGridCoefBase& rhs) {
    if (&rhs == this) {
      CGridCoefBase copy(rhs);
      return *this += copy;
    }
    for (const auto& e : rhs.m_mGridCoef) InsertCoef(e.first, e.second.m_pCoef);
    for (int k = 0; k < NUMINDPARA; ++k) m_fDervInter[k] += rhs.m_fDervInter[k];
    m_fDervRand = static_cast<float>(
        std::sqrt(rhs.m_fDervRand * rhs.m_fDervRand + m_fDervRand * m_fDervRand));
    return *this;
  }
  // Copies mean, independent and random coefficients, and sets every entry of
  // rhs in this container (entries of cells absent from rhs are kept).
  void Assign(const CGridCoefBase& rhs) {
    if (&rhs == this) return;
    m_fMean = rhs.m_fMean;
    for (int k = 0; k < NUMINDPARA; ++k) m_fDervInter[k] = rhs.m_fDervInter[k];
    m_fDervRand = rhs.m_fDervRand;
    for (const auto& e : rhs.m_mGridCoef) m_mGridCoef[e.first] = e.second;
  }
  bool operator==(const CGridCoefBase& o) const {
    return m_fMean == o.m_fMean && m_mGridCoef == o.m_mGridCoef &&
           m_fDervInter[0] == o.m_fDervInter[0] && m_fDervInter[1] == o.m_fDervInter[1] &&
           m_fDervRand == o.m_fDervRand;
  }
};

class CGridDelayCoef : public CGridCoefBase<CDelayCoef> {
 public:
  CGridDelayCoef() = default;
  CGridDelayCoef(const CGridDelayCoef&) = default;
  CGridDelayCoef& operator=(const CGridDelayCoef& rhs) {
    Assign(rhs);
    return *this;
  }
  CGridDelayCoef& operator+=(const CGridDelayCoef& rhs) {
    CGridCoefBase::operator+=(rhs);
    return *this;
  }
  CGridDelayCoef operator+(const CGridDelayCoef& rhs) const {
    CGridDelayCoef r(*this);
    r += rhs;
    return r;
  }
};

// A load capacitance (or, in a resistance map, a wire resistance) with its
// twelve derivatives.
struct CLoadDPara {
  float m_fTotCap = 0.0f;
  float m_pDervPara[NUMPARA] = {};

  CLoadDPara& operator+=(const CLoadDPara& rhs) {
    m_fTotCap += rhs.m_fTotCap;
    for (int p = 0; p < NUMPARA; ++p) m_pDervPara[p] += rhs.m_pDervPara[p];
    return *this;
  }
  bool operator==(const CLoadDPara& o) const {
    return m_fTotCap == o.m_fTotCap && std::equal(m_pDervPara, m_pDervPara + NUMPARA, o.m_pDervPara);
  }
};

// Load seen by a driver: total capacitance (fF) and resistance (kOhm) with
// per-cell derivatives of each.
class CGridLoadDerv {
 public:
  float m_fTotCap = 0.0f;
  float m_fTotRes = 0.0f;
  CGridMap<CLoadDPara> m_mGridDerv;     // capacitance per cell
  CGridMap<CLoadDPara> m_mResGridDerv;  // resistance per cell
  float m_fDervInter[NUMINDPARA] = {0.0f, 0.0f};
  float m_fDervRand = 0.0f;

  CGridLoadDerv() = default;
  CGridLoadDerv(const CGridLoadDerv&) = default;
  // Copies the totals and coefficients and sets every entry of both maps of
  // rhs (entries of cells absent from rhs are kept).
  CGridLoadDerv& operator=(const CGridLoadDerv& rhs);

  void InsertData(int gloc, const CLoadDPara& data);
  void InsertResData(int gloc, const CLoadDPara& data);
  // interD, intraD: derivatives of the capacitance with respect to the
  // die-wide and the per-transistor part of each independent parameter.
  void InsertDataInd(const float* interD, const float* intraD, const CCorrModel* pCorrModel);
  // Adds both maps and the coefficients; the totals are not changed.
  CGridLoadDerv& operator+=(const CGridLoadDerv& rhs);
  void SetTotCap(float val) { m_fTotCap = val; }
  void SetTotRes(float val) { m_fTotRes = val; }
  // m_fTotCap 0 and both maps emptied.
  void Clear();
  bool operator==(const CGridLoadDerv& o) const {
    return m_fTotCap == o.m_fTotCap && m_fTotRes == o.m_fTotRes && m_mGridDerv == o.m_mGridDerv &&
           m_mResGridDerv == o.m_mResGridDerv && m_fDervInter[0] == o.m_fDervInter[0] &&
           m_fDervInter[1] == o.m_fDervInter[1] && m_fDervRand == o.m_fDervRand;
  }
};
