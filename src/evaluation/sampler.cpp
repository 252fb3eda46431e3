/*
 * Draws process-parameter values for the cells of a variation grid so that cells of one parameter
 * are correlated. Init sizes the tables, CalDecomp copies the model's statistics and factors each
 * covariance, and only then can SamplePara or SampleParaQuasi fill m_pMatrix. Both multiply the
 * stored factor rows by standard normal values, taken from fresh random draws or from a given
 * point set. A failed factorisation leaves its reason in m_iFailRow and m_dFailPivot, from which
 * CalDecomp builds the message.
 */
#include "evaluation/sampler.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <new>
#include <sstream>

#include "variation/corrmodel.h"
#include "variation/normaldraw.h"

CMonte::CMonte()
    : m_iGridSizeX(-1), m_iGridSizeY(-1), m_pCorrModel(nullptr), m_iParaNum(-1),
      m_pMatrix(nullptr), m_iFailRow(-1), m_dFailPivot(0.0) {}

// Calling it again replaces the storage, so row pointers taken from m_pMatrix earlier become
// invalid and CalDecomp must be run again.
void CMonte::Init(int x, int y, CCorrModel* model, int paranum) {
  m_iGridSizeX = x;
  m_iGridSizeY = y;
  m_pCorrModel = model;
  m_iParaNum = paranum;
  const std::size_t g = static_cast<std::size_t>(Cells());
  const std::size_t np = static_cast<std::size_t>(paranum);
  m_vMatrixData.assign(np, std::vector<float>(g, 0.0f));
  m_vMatrixRows.resize(np);
  for (std::size_t p = 0; p < np; ++p) m_vMatrixRows[p] = m_vMatrixData[p].data();
  m_pMatrix = m_vMatrixRows.data();
  m_pMu.assign(np, std::vector<float>(g, 0.0f));
  m_pSigma.assign(np, std::vector<float>(g, 0.0f));
  // The covariance grows with the square of the cell count: a 10 x 10 grid needs 10,000 doubles
  // per parameter.
  m_pCov.assign(np, std::vector<double>(g * g, 0.0));
  m_pChol.assign(np, std::vector<std::vector<EleDecomp>>());
}

void CMonte::CopyMatrix() {
  const int g = Cells();
  for (int p = 0; p < m_iParaNum; ++p) {
    for (int c = 0; c < g; ++c) {
      m_pMu[p][c] = m_pCorrModel->m_pGrid[c].m_Para[p].m_fMean;
      m_pSigma[p][c] = m_pCorrModel->m_pGrid[c].m_Para[p].m_fSigma;
    }
    m_pCorrModel->CpCovMatrix(p, m_pCov[p].data());
  }
}

// Stops at the first parameter that fails, so the factors of later parameters are not updated.
bool CMonte::CalDecomp() {
  CopyMatrix();
  m_sDecompError.clear();
  for (int p = 0; p < m_iParaNum; ++p) {
    if (!CalChol(m_pCov[p].data(), m_pChol[p])) {
      std::ostringstream msg;
      msg << "calculation of decomposition matrix for " << p << " failed!\n";
      // Cholesky resets the row to -1 on entry, so a row still negative after a failure means the
      // allocation failed.
      if (m_iFailRow >= 0)
        msg << "the covariance between grid cells of parameter " << p
            << " is not positive definite: pivot " << m_dFailPivot << " at grid cell "
            << m_iFailRow;
      else
        msg << "Malloc memory fails";
      m_sDecompError = msg.str();
      return false;
    }
  }
  return true;
}

// Works row by row and reads only the lower triangle of A. For rows (4, 2) and (2, 5) it gives L00
// = 2, L10 = 2 * (1 / 2) = 1, and L11 = sqrt(5 - 1) = 2.
std::vector<double> CMonte::Cholesky(const double* A, int n) {
  m_iFailRow = -1;
  m_dFailPivot = 0.0;
  const std::size_t nn = static_cast<std::size_t>(n);
  std::vector<double> L;
  try {
    L.assign(nn * nn, 0.0);
  } catch (const std::bad_alloc&) {
    return std::vector<double>();
  }
  for (std::size_t i = 0; i < nn; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      double s = 0.0;
      for (std::size_t k = 0; k < j; ++k) s += L[j * nn + k] * L[i * nn + k];
      if (i == j) {
        const double pivot = A[i * nn + i] - s;
        // A non-positive (or NaN) pivot means A is not positive definite; going on
        // would fill the factor, and every sample, with NaN.
        if (!(pivot > 0.0)) {
          m_iFailRow = static_cast<int>(i);
          m_dFailPivot = pivot;
          return std::vector<double>();
        }
        L[i * nn + i] = std::sqrt(pivot);
      } else {
        // Row j was completed earlier since j < i, so its diagonal is already known to be
        // positive.
        L[i * nn + j] = (A[i * nn + j] - s) * (1.0 / L[j * nn + j]);
      }
    }
  }
  return L;
}

bool CMonte::CalChol(const double* cov, std::vector<std::vector<EleDecomp>>& rows) {
  const int g = Cells();
  const std::vector<double> L = Cholesky(cov, g);
  // Done before the failure test, so a failed factorisation leaves empty rows and not those of an
  // older factor.
  rows.assign(static_cast<std::size_t>(g), std::vector<EleDecomp>());
  if (g > 0 && L.empty()) return false;
  for (int i = 0; i < g; ++i)
    for (int j = 0; j <= i; ++j) {
      const double v = L[static_cast<std::size_t>(i) * g + j];
      if (v != 0.0) rows[i].push_back(EleDecomp{j, static_cast<float>(v)});
    }
  return true;
}

// The leading :: selects the free function; without it the method would call itself.
void CMonte::GenN01(float* z, int size) { ::GenN01(z, size); }

void CMonte::Sample0(float* x, float* s, float* mu, int size) { SampleIndependent(x, s, mu, size); }

bool CMonte::Sample(float* x, std::vector<EleDecomp>* rows, float* mu, float* s, int size) {
  // Returns before drawing, so the random sequence does not advance.
  if (size <= 0) return true;
  std::vector<float> z(static_cast<std::size_t>(size));
  GenN01(z.data(), size);
  for (int i = 0; i < size; ++i) {
    float sum = 0.0f;
    // With entries 0.5 and 1 and draws 1 and -2 the sum is -1.5. For a mean of 10 and a sigma of
    // 0.4, the value 8.5 is then clipped to 8.8.
    for (const EleDecomp& e : rows[i]) sum += e.val * z[e.index];
    x[i] = Clip3Sigma(mu[i] + sum, mu[i], s[i]);
  }
  return true;
}

bool CMonte::SampleQuasi(int p, int k, DoubleVectorVector& points, float* x,
                         std::vector<EleDecomp>* rows, float* mu, float* s, int size) {
  for (int i = 0; i < size; ++i) {
    float sum = 0.0f;
    // The outer index of points is the dimension and the inner one the point. With 12 parameters,
    // parameter 3 in cell 5 uses dimension 12 * 5 + 3 = 63. The values must already be normally
    // distributed, as they are used unchanged.
    for (const EleDecomp& e : rows[i])
      sum += e.val * static_cast<float>(points[static_cast<std::size_t>(m_iParaNum) * e.index + p][k]);
    x[i] = Clip3Sigma(mu[i] + sum, mu[i], s[i]);
  }
  return true;
}

bool CMonte::SamplePara() {
  // Each parameter consumes its own draws in turn, so changing this order changes which values a
  // repeated run produces.
  for (int p = 0; p < m_iParaNum; ++p)
    if (!Sample(m_pMatrix[p], m_pChol[p].data(), m_pMu[p].data(), m_pSigma[p].data(), Cells()))
      return false;
  return true;
}

bool CMonte::SampleParaQuasi(int k, DoubleVectorVector& points) {
  for (int p = 0; p < m_iParaNum; ++p)
    if (!SampleQuasi(p, k, points, m_pMatrix[p], m_pChol[p].data(), m_pMu[p].data(),
                     m_pSigma[p].data(), Cells()))
      return false;
  return true;
}
