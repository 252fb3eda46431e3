#pragma once
// Principal components of a symmetric covariance matrix over the grid cells:
// row i of the result holds cell i's coefficients on n independent standard
// normal components, so that sum_k RetPC[i][k] * RetPC[j][k] = Cov(i, j).
// Components come in decreasing order of eigenvalue; all n are kept.
#include <vector>

#include <Eigen/Dense>

class CPca {
 public:
  explicit CPca(int n);

  // Decomposes m_fCovMatrix (double, in place of the caller's fill) and fills
  // m_RetPC; false when the eigen-solver does not converge. Eigenvalues that
  // rounding makes slightly negative are taken as 0.
  bool CalPC();
  int GetPCSize() const { return m_iPCSize; }
  double* GetCovMatrix() { return m_fCovMatrix.data(); }

  // Eigenvalues into V (n, decreasing) and eigenvectors as the columns of PC
  // (n x n, row-major: PC[i*n + k] is component i of eigenvector k).
  bool PcaCov(const double* covariance, int n, double* PC, double* V);

  int m_iCovSize;
  std::vector<double> m_fCovMatrix;  // n*n, row-major
  int m_iPCSize = 0;
  std::vector<std::vector<float>> m_RetPC;

 private:
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> m_Solver;
  Eigen::MatrixXd m_Work;
  std::vector<double> m_PCWork;  // eigenvectors, n*n row-major
  std::vector<double> m_VWork;   // eigenvalues
};
