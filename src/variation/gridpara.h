#pragma once
// One process parameter in one variation-grid cell.
#include <vector>

#include "common/rowstore.h"

class CGridPara {
 public:
  float m_fMean = 0.0f;        // nominal value
  float m_fSigma = 0.0f;       // total sigma in the cell
  float m_fIntraSigma = 0.0f;  // spatial (intra-die) sigma
  // The cell's coefficients on the parameter's principal components, one per
  // component: value = mean + sum_k m_vCoefPC[k] * z_k.
  CoefRow m_vCoefPC;

  void SetMean(float v) { m_fMean = v; }
  void SetSigma(float v) { m_fSigma = v; }
  void SetIntraSig(float v) { m_fIntraSigma = v; }
  float GetMean() const { return m_fMean; }
  float GetSigma() const { return m_fSigma; }
  float GetIntraSig() const { return m_fIntraSigma; }
  // Resizes the coefficients to size and copies coef[0..size-1].
  void UdtCoefPC(const float* coef, int size);
};
