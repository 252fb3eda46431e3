#pragma once
// Sampler of the correlated process parameters over the variation grid. For each
// parameter the G x G covariance between grid cells (G = X * Y) is factored once
// (Cholesky, stored as sparse rows); each sample then maps G standard normal draws
// to one value per cell, clipped at three standard deviations. The same class
// provides independent clipped draws (Sample0) for per-gate and per-wire sampling.
//
// Normal draws come from the C library's random(), which is never seeded, so every
// run repeats the same sequence.
#include <string>
#include <vector>

// Points of a quasi-random set: one row of coordinates per point (made by the
// Sobol generator of the sampling runs).
typedef std::vector<std::vector<double>> DoubleVectorVector;

class CCorrModel;

// One non-zero entry of a row of a Cholesky factor.
struct EleDecomp {
  int index;  // column: grid cell index
  float val;  // factor entry
};

class CMonte {
 public:
  CMonte();
  // m_pMatrix points into the object's own storage: moving keeps it valid, a
  // copy would not.
  CMonte(const CMonte&) = delete;
  CMonte& operator=(const CMonte&) = delete;
  CMonte(CMonte&&) = default;
  CMonte& operator=(CMonte&&) = default;

  // Stores the grid size, the model (not owned) and the number of parameters, and
  // sizes the per-parameter tables (G floats per parameter for the sample, means
  // and sigmas, G x G doubles for the covariance).
  void Init(int x, int y, CCorrModel* model, int paranum);
  // CopyMatrix, then one sparse Cholesky factor per parameter. False on failure;
  // DecompError() then holds the message for the user: the line
  // "calculation of decomposition matrix for <p> failed!" and a line saying which
  // cell broke the factorisation.
  bool CalDecomp();
  // Per-cell means and sigmas, and each parameter's covariance between cells, from
  // the correlation model.
  void CopyMatrix();
  // Sparse rows of the Cholesky factor of the G x G matrix cov: row i lists the
  // non-zero entries (j, L[i][j]), j <= i, in increasing j. False when the matrix is
  // not positive definite (see Cholesky).
  bool CalChol(const double* cov, std::vector<std::vector<EleDecomp>>& rows);
  // Lower-triangular factor L (row-major n x n) with L * L^T = A, in double
  // precision. Returns an empty vector when a pivot A[i][i] - sum_k L[i][k]^2 is
  // not positive (A is not positive definite; the failing row is kept in
  // m_iFailRow and the pivot in m_dFailPivot) or memory runs out.
  std::vector<double> Cholesky(const double* A, int n);

  // size standard normal values by Box-Muller on random() / 2^31; an odd size
  // still draws a whole pair.
  void GenN01(float* z, int size);
  // Independent values x[i] = mu[i] + z * s[i], clipped into mu[i] -/+ 3 s[i].
  // Note the argument order: sigmas before means.
  void Sample0(float* x, float* s, float* mu, int size);
  // Correlated values x[i] = mu[i] + sum over row i of L[i][j] * z[j], clipped.
  bool Sample(float* x, std::vector<EleDecomp>* rows, float* mu, float* s, int size);
  // As Sample, with z[j] taken from point k of a quasi-random normal set laid out
  // as dimension m_iParaNum * j + p for parameter p in cell j.
  bool SampleQuasi(int p, int k, DoubleVectorVector& points, float* x,
                   std::vector<EleDecomp>* rows, float* mu, float* s, int size);
  // One sample of every parameter into m_pMatrix; the parameters are independent
  // of each other, the cells of one parameter correlated through its factor.
  bool SamplePara();
  bool SampleParaQuasi(int k, DoubleVectorVector& points);

  // Explanation of the last CalDecomp failure (empty when there was none).
  const std::string& DecompError() const { return m_sDecompError; }

  int m_iGridSizeX;
  int m_iGridSizeY;
  CCorrModel* m_pCorrModel;
  int m_iParaNum;
  // m_pMatrix[p][c]: the current sample of parameter p in cell c. Rows point into
  // m_vMatrixData, so the table can be handed on as a plain float**.
  float** m_pMatrix;
  // m_pChol[p][i]: sparse row i of parameter p's factor; empty until CalDecomp.
  std::vector<std::vector<std::vector<EleDecomp>>> m_pChol;
  std::vector<std::vector<float>> m_pMu;      // [p][c] mean
  std::vector<std::vector<double>> m_pCov;    // [p] G x G covariance, row-major
  std::vector<std::vector<float>> m_pSigma;   // [p][c] standard deviation

  int m_iFailRow;        // row of the last non-positive pivot, -1 if none
  double m_dFailPivot;   // its value

 private:
  int Cells() const { return m_iGridSizeX * m_iGridSizeY; }

  std::vector<std::vector<float>> m_vMatrixData;
  std::vector<float*> m_vMatrixRows;
  std::string m_sDecompError;
};
