// Correlated and independent parameter samplers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "variation/corrmodel.h"
#include "common/define.h"
#include "evaluation/sampler.h"
#include "montecarlo/sobol.h"

namespace {
// A CMonte over an X x Y grid without a correlation model (enough for the
// factorisation and the samplers, which take their tables as arguments).
CMonte Sampler(int x, int y, int paranum = 1) {
  CMonte m;
  m.Init(x, y, nullptr, paranum);
  return m;
}
}  // namespace

TEST(GenN01, BoxMullerOnRandomWithOddSize) {
  // random() is never seeded by the program; srandom(1) restores that sequence.
  srandom(1);
  std::vector<long> r(6);
  for (long& v : r) v = random();
  srandom(1);
  CMonte m = Sampler(1, 1);
  float z[3];
  m.GenN01(z, 3);
  EXPECT_EQ(random(), r[4]) << "an odd size still draws a whole pair";
  const double u[4] = {float(r[0]) / 2147483648.0f, float(r[1]) / 2147483648.0f,
                       float(r[2]) / 2147483648.0f, float(r[3]) / 2147483648.0f};
  const double r0 = std::sqrt(-2.0 * std::log(u[0]));
  const double r2 = std::sqrt(-2.0 * std::log(u[2]));
  EXPECT_EQ(z[0], float(r0 * std::sin(6.2831852 * u[1])));
  EXPECT_EQ(z[1], float(r0 * std::cos(6.2831852 * u[1])));
  EXPECT_EQ(z[2], float(r2 * std::sin(6.2831852 * u[3])));
}

TEST(Sample0, ClipsToTheThreeSigmaBoundExactly) {
  const int n = 20000;  // about 54 draws beyond three sigma
  std::vector<float> x(n), s(n, 0.5f), mu(n, 20.0f);
  CMonte m = Sampler(1, 1);
  m.Sample0(x.data(), s.data(), mu.data(), n);
  const float lo = 20.0f - 3.0f * 0.5f, hi = 20.0f + 3.0f * 0.5f;
  int atLo = 0, atHi = 0;
  double sum = 0, sum2 = 0;
  for (float v : x) {
    ASSERT_GE(v, lo);
    ASSERT_LE(v, hi);
    atLo += v == lo;
    atHi += v == hi;
    sum += v;
    sum2 += double(v) * v;
  }
  EXPECT_GT(atLo, 0);
  EXPECT_GT(atHi, 0);
  const double mean = sum / n, var = sum2 / n - mean * mean;
  EXPECT_NEAR(mean, 20.0, 4 * 0.5 / std::sqrt(n));
  EXPECT_NEAR(std::sqrt(var), 0.5, 0.02);  // clipping trims about 1.4 % of sigma
}

TEST(Cholesky, SparseRowsOfAKnownFactor) {
  // A = L L^T with L = [[2,0,0],[1,3,0],[0,0,1]]: row 2 has a single entry.
  const double A[9] = {4, 2, 0, 2, 10, 0, 0, 0, 1};
  CMonte m = Sampler(3, 1);
  std::vector<std::vector<EleDecomp>> rows;
  ASSERT_TRUE(m.CalChol(A, rows));
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_EQ(rows[0].size(), 1u);
  ASSERT_EQ(rows[1].size(), 2u);
  ASSERT_EQ(rows[2].size(), 1u);
  EXPECT_EQ(rows[0][0].index, 0);
  EXPECT_FLOAT_EQ(rows[0][0].val, 2.0f);
  EXPECT_FLOAT_EQ(rows[1][0].val, 1.0f);
  EXPECT_FLOAT_EQ(rows[1][1].val, 3.0f);
  EXPECT_EQ(rows[2][0].index, 2);
  EXPECT_FLOAT_EQ(rows[2][0].val, 1.0f);
}

TEST(Cholesky, NonPositiveDefiniteCovarianceIsRefused) {
  const double bad[][4] = {{1, 2, 2, 1},      // indefinite: pivot -3 at row 1
                           {1, 1, 1, 1},      // singular: pivot 0 at row 1
                           {0, 0, 0, 1}};     // zero variance in cell 0
  const int failRow[] = {1, 1, 0};
  for (int c = 0; c < 3; ++c) {
    CMonte m = Sampler(2, 1);
    std::vector<std::vector<EleDecomp>> rows;
    EXPECT_FALSE(m.CalChol(bad[c], rows)) << c;
    EXPECT_EQ(m.m_iFailRow, failRow[c]) << c;
  }
}

TEST(Sample, CorrelatedCellsReproduceTheirCovariance) {
  // Two cells with sigmas 1 and 2 and correlation 0.6; the clipping at three sigma
  // shrinks the variances by about 1.5 %, well inside the tolerance.
  const double cov[4] = {1.0, 1.2, 1.2, 4.0};
  CMonte m = Sampler(2, 1);
  std::vector<std::vector<EleDecomp>> rows;
  ASSERT_TRUE(m.CalChol(cov, rows));
  float mu[2] = {5.0f, -1.0f}, s[2] = {1.0f, 2.0f}, x[2];
  const int n = 20000;
  double s0 = 0, s1 = 0, s00 = 0, s11 = 0, s01 = 0;
  for (int i = 0; i < n; ++i) {
    ASSERT_TRUE(m.Sample(x, rows.data(), mu, s, 2));
    s0 += x[0]; s1 += x[1];
    s00 += double(x[0]) * x[0]; s11 += double(x[1]) * x[1]; s01 += double(x[0]) * x[1];
  }
  const double m0 = s0 / n, m1 = s1 / n;
  const double c00 = s00 / n - m0 * m0, c11 = s11 / n - m1 * m1, c01 = s01 / n - m0 * m1;
  EXPECT_NEAR(m0, 5.0, 4 * 1.0 / std::sqrt(n));
  EXPECT_NEAR(m1, -1.0, 4 * 2.0 / std::sqrt(n));
  // Standard error of a sample variance is about sigma^2 * sqrt(2/n) (1 % here).
  EXPECT_NEAR(c00, 1.0, 0.06);
  EXPECT_NEAR(c11, 4.0, 0.24);
  EXPECT_NEAR(c01, 1.2, 0.08);
}

TEST(SampleQuasi, TakesTheNormalsOfItsParameterAndCell) {
  // Layout: dimension paranum * cell + p; identity factor, so x = mu + z.
  CMonte m = Sampler(2, 1, 3);
  const double I[4] = {1, 0, 0, 1};
  std::vector<std::vector<EleDecomp>> rows;
  ASSERT_TRUE(m.CalChol(I, rows));
  DoubleVectorVector pts(6, std::vector<double>(2, 0.0));
  pts[3 * 0 + 2][1] = 0.25;
  pts[3 * 1 + 2][1] = -0.5;
  pts[3 * 1 + 2][0] = 9.0;  // another point: unused
  float mu[2] = {1.0f, 2.0f}, s[2] = {1.0f, 1.0f}, x[2];
  ASSERT_TRUE(m.SampleQuasi(2, 1, pts, x, rows.data(), mu, s, 2));
  EXPECT_EQ(x[0], 1.25f);
  EXPECT_EQ(x[1], 1.5f);
  pts[3 * 1 + 2][1] = -7.0;  // beyond three sigma
  ASSERT_TRUE(m.SampleQuasi(2, 1, pts, x, rows.data(), mu, s, 2));
  EXPECT_EQ(x[1], -1.0f);
}

namespace {
// A 4 x 4 grid with three covariance levels over a 100 x 100 die.
void BuildModel(CCorrModel& model) {
  model.UdtDelta(Loc{0.0f, 0.0f}, Loc{100.0f, 100.0f}, 1.0f, 1.0f);
  model.UdtCorrMatrix2();
}
}  // namespace

TEST(SamplePara, CellCovarianceConvergesToTheModel) {
  CCorrModel model(4, 4, 3);
  BuildModel(model);
  CMonte m;
  m.Init(4, 4, &model, NUMPARA);
  ASSERT_TRUE(m.CalDecomp()) << m.DecompError();
  EXPECT_EQ(m.m_pMu[ENUMLGATE][5], ParaMean[ENUMLGATE]);
  EXPECT_EQ(m.m_pSigma[ENUMVDDGATE][5], model.m_pGrid[5].m_Para[ENUMVDDGATE].m_fSigma);

  std::vector<double> cov(16 * 16);
  model.CpCovMatrix(ENUMLGATE, cov.data());
  // Cells 0 and 1 share a quadrant, cells 0 and 15 do not.
  const int pairs[][2] = {{0, 1}, {0, 15}, {6, 6}};
  const int n = 20000;
  double s[3][5] = {};
  for (int k = 0; k < n; ++k) {
    ASSERT_TRUE(m.SamplePara());
    for (int q = 0; q < 3; ++q) {
      const double a = m.m_pMatrix[ENUMLGATE][pairs[q][0]], b = m.m_pMatrix[ENUMLGATE][pairs[q][1]];
      s[q][0] += a; s[q][1] += b; s[q][2] += a * a; s[q][3] += b * b; s[q][4] += a * b;
    }
  }
  for (int q = 0; q < 3; ++q) {
    const double ma = s[q][0] / n, mb = s[q][1] / n;
    const double c = s[q][4] / n - ma * mb;
    const double want = cov[pairs[q][0] * 16 + pairs[q][1]];
    // Sampling error of a covariance near 0.44 over 20000 draws is about 0.0044;
    // clipping at three sigma lowers it by about 1.5 %.
    EXPECT_NEAR(c, want, 0.03) << pairs[q][0] << "," << pairs[q][1];
    EXPECT_NEAR(ma, ParaMean[ENUMLGATE], 0.03);
  }
  // The quadrant structure shows: the pair in one quadrant is more correlated.
  EXPECT_GT(cov[0 * 16 + 1], cov[0 * 16 + 15]);
}

TEST(CalDecomp, CovarianceThatIsNotPositiveDefiniteNamesTheParameter) {
  CCorrModel model(2, 2, 2);
  BuildModel(model);
  // Make cells 0 and 1 of parameter 3 correlated beyond their variances.
  for (sCovMax& e : model.m_fCovMatrix[0])
    if (e.y == 1) e.cov[ENUMPHINGATE] *= 50.0f;
  CMonte m;
  m.Init(2, 2, &model, NUMPARA);
  EXPECT_FALSE(m.CalDecomp());
  EXPECT_EQ(m.DecompError().rfind("calculation of decomposition matrix for 3 failed!\n", 0), 0u)
      << m.DecompError();
  EXPECT_NE(m.DecompError().find("grid cell 1"), std::string::npos) << m.DecompError();
}

TEST(SampleParaQuasi, CellCorrelationOfEveryParameterFollowsTheModel) {
  // Quasi-random normals through the factor: each parameter's sample correlation
  // between two cells must be the model's (sampling error of a correlation over
  // 2048 points about 0.02), on a grid whose cells fit one Sobol set (4 x 4) and on
  // one whose cells are padded across several sets (16 x 16).
  struct Case { int grid, levels; unsigned n; double tol; std::vector<std::pair<int, int>> pairs; };
  const Case cases[] = {{4, 3, 2048, 0.08, {{0, 1}, {0, 15}, {5, 10}}},
                        {16, 5, 1024, 0.12, {{0, 1}, {91, 92}, {0, 200}, {17, 255}}}};
  for (const Case& c : cases) {
    CCorrModel model(c.grid, c.grid, c.levels);
    BuildModel(model);
    CMonte m;
    m.Init(c.grid, c.grid, &model, NUMPARA);
    ASSERT_TRUE(m.CalDecomp()) << m.DecompError();
    const int cells = c.grid * c.grid;
    DoubleVectorVector pts;
    QuasiNormalCells(pts, cells, NUMPARA, c.n, 7);
    const std::size_t np = c.pairs.size();
    std::vector<double> s(NUMPARA * np * 5, 0.0);
    for (unsigned k = 0; k < c.n; ++k) {
      ASSERT_TRUE(m.SampleParaQuasi(static_cast<int>(k), pts));
      for (int p = 0; p < NUMPARA; ++p)
        for (std::size_t q = 0; q < np; ++q) {
          const double a = m.m_pMatrix[p][c.pairs[q].first], b = m.m_pMatrix[p][c.pairs[q].second];
          double* t = &s[(p * np + q) * 5];
          t[0] += a; t[1] += b; t[2] += a * a; t[3] += b * b; t[4] += a * b;
        }
    }
    std::vector<double> cov(static_cast<std::size_t>(cells) * cells);
    for (int p = 0; p < NUMPARA; ++p) {
      model.CpCovMatrix(p, cov.data());
      for (std::size_t q = 0; q < np; ++q) {
        const int i = c.pairs[q].first, j = c.pairs[q].second;
        const double* t = &s[(p * np + q) * 5];
        const double ma = t[0] / c.n, mb = t[1] / c.n;
        const double r = (t[4] / c.n - ma * mb) /
                         std::sqrt((t[2] / c.n - ma * ma) * (t[3] / c.n - mb * mb));
        const double want = cov[i * cells + j] / std::sqrt(cov[i * cells + i] * cov[j * cells + j]);
        EXPECT_NEAR(r, want, c.tol) << c.grid << "x" << c.grid << " parameter " << p << " cells " << i
                                    << "," << j;
      }
    }
  }
}
