/*
 * Factors a covariance matrix into per-cell coefficients. The caller fills the matrix through
 * GetCovMatrix, then CalPC has PcaCov decompose it into the work arrays and scales the
 * eigenvectors into m_RetPC. The work arrays are members, so one object must not run CalPC on two
 * threads at once.
 */
#include "variation/pca.h"

#include <cmath>

CPca::CPca(int n)
    : m_iCovSize(n < 0 ? 0 : n),
      m_fCovMatrix(static_cast<size_t>(m_iCovSize) * m_iCovSize, 0.0),
      m_RetPC(m_iCovSize),
      m_Solver(m_iCovSize),
      m_Work(m_iCovSize, m_iCovSize),
      m_PCWork(static_cast<size_t>(m_iCovSize) * m_iCovSize),
      m_VWork(m_iCovSize) {}

bool CPca::PcaCov(const double* covariance, int n, double* PC, double* V) {
  using RowMat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  if (n <= 0) return true;
  m_Work = Eigen::Map<const RowMat>(covariance, n, n);
  m_Solver.compute(m_Work, Eigen::ComputeEigenvectors);
  if (m_Solver.info() != Eigen::Success) return false;
  // The solver orders eigenvalues increasingly; the components go in
  // decreasing order.
  const auto& values = m_Solver.eigenvalues();
  const auto& vectors = m_Solver.eigenvectors();
  for (int k = 0; k < n; ++k) {
    // The solver's last column has the largest eigenvalue: for n = 3, k = 0 reads column 2.
    const int src = n - 1 - k;
    V[k] = values(src);
    for (int i = 0; i < n; ++i) PC[static_cast<size_t>(i) * n + k] = vectors(i, src);
  }
  return true;
}

bool CPca::CalPC() {
  const int n = m_iCovSize;
  if (n == 0) {
    m_iPCSize = 0;
    return true;
  }
  std::vector<double>& pc = m_PCWork;
  std::vector<double>& v = m_VWork;
  // On failure m_RetPC and m_iPCSize keep their earlier contents.
  if (!PcaCov(m_fCovMatrix.data(), n, pc.data(), v.data())) return false;
  // Must precede the clamp below: NaN > 0.0 is false, so a NaN would silently become 0.
  for (int k = 0; k < n; ++k)
    if (!std::isfinite(v[k])) return false;
  m_iPCSize = n;
  for (int k = 0; k < n; ++k) {
    // A covariance matrix has no negative eigenvalue; rounding can still give
    // one of order -1e-16 * trace, which carries no variance.
    v[k] = v[k] > 0.0 ? std::sqrt(v[k]) : 0.0;
  }
  for (int i = 0; i < n; ++i) {
    std::vector<float>& row = m_RetPC[i];
    row.resize(n);
    const double* pci = pc.data() + static_cast<size_t>(i) * n;
    // Scaling by the root of the eigenvalue puts the variance into the coefficients: eigenvalue 4
    // and vector entry 0.5 give 2 * 0.5 = 1.
    for (int k = 0; k < n; ++k) row[k] = static_cast<float>(v[k] * pci[k]);
  }
  return true;
}
