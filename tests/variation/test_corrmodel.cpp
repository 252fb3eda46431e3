// Spatial correlation model and its principal components.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "netlist/ckt.h"
#include "variation/corrmodel.h"
#include "common/error.h"
#include "netlist/lib.h"
#include "forms/sensitivity.h"
#include "variation/pca.h"
#include "forms/powerpc.h"

namespace {

// Die from (0, 0) to (X, X) in placement units, pads 0.5 x 0.25.
void Geometry(CCorrModel& m) {
  m.UdtDelta(Loc{0.0f, 0.0f}, Loc{static_cast<float>(m.m_iGridSizeX), static_cast<float>(m.m_iGridSizeY)},
             0.5f, 0.25f);
}

void Build(CCorrModel& m) {
  Geometry(m);
  if (m.m_iNumLevel != 0)
    m.UdtCorrMatrix2();
  else
    m.UdtCorrMatrix();
}

// The components stay current until the covariance is rebuilt or a parameter
// table they come from changes.
TEST(CorrModel, ComponentsCurrentWhileTheTablesAreUnchanged) {
  CCorrModel m(4, 4, 3);
  EXPECT_FALSE(m.PCCurrent());
  Build(m);
  EXPECT_FALSE(m.PCCurrent());  // covariance without its decomposition
  m.UdtGridPC();
  EXPECT_TRUE(m.PCCurrent());
  Geometry(m);  // a new die box changes neither
  EXPECT_TRUE(m.PCCurrent());
  const float saved = ParaVar[ENUMTOXOGATE];
  ParaVar[ENUMTOXOGATE] = saved * 2.0f;
  EXPECT_FALSE(m.PCCurrent());
  ParaVar[ENUMTOXOGATE] = saved;
  EXPECT_TRUE(m.PCCurrent());
  Build(m);
  EXPECT_FALSE(m.PCCurrent());
}

TEST(CorrModel, SigmasFromTheParameterTables) {
  CCorrModel m(4, 4, 3);
  Geometry(m);
  EXPECT_NEAR(m.m_fInterPSig[ENUMLGATE], 0.471405f, 1e-6);
  EXPECT_NEAR(m.m_fIntraPSig[ENUMLGATE], 0.471405f, 1e-6);
  EXPECT_NEAR(m.m_pGrid[5].m_Para[ENUMLGATE].m_fSigma, 0.666667f, 1e-6);
  EXPECT_NEAR(m.m_pGrid[5].m_Para[ENUMWINT].m_fSigma, 0.00106667f, 1e-8);
  EXPECT_NEAR(m.m_fInterPSig[ENUMWINT], 0.000754247f, 1e-9);

  CCorrModel single(4, 4, 0);
  Geometry(single);
  EXPECT_NEAR(single.m_pGrid[0].m_Para[ENUMLGATE].m_fSigma, 0.440273f, 1e-6);

  // Cell geometry: the outer cells of column 0 and row 0 reach out by a pad.
  const CGrid& c0 = m.m_pGrid[0];
  EXPECT_FLOAT_EQ(c0.m_LowLeft.x, -0.5f);
  EXPECT_FLOAT_EQ(c0.m_LowLeft.y, -0.25f);
  const CGrid& c6 = m.m_pGrid[6];  // column 2, row 1
  EXPECT_FLOAT_EQ(c6.m_LowLeft.x, 2.0f);
  EXPECT_FLOAT_EQ(c6.m_Center.y, 1.5f);
  EXPECT_FLOAT_EQ(c6.m_UpRight.x, 3.0f);
}

struct CovCase {
  int X, L;
  int i, j;
  float interShare, intraShare;  // expected cov = a * inter^2 + b * intra^2
};

TEST(CorrModel, MultiLevelCovariance) {
  const CovCase cases[] = {
      {1, 1, 0, 0, 1.0f, 1.0f},               // one cell: the full variance
      {4, 3, 5, 5, 1.0f, 1.0f},               // diagonal
      {4, 3, 0, 5, 1.0f, 2.0f / 3.0f},        // same 2x2 quadrant
      {4, 3, 1, 2, 1.0f, 1.0f / 3.0f},        // neighbours in different quadrants
      {4, 3, 0, 15, 1.0f, 1.0f / 3.0f},       // opposite corners
      {4, 1, 0, 1, 1.0f, 0.0f},               // one level: die-wide only
      {4, 1, 3, 3, 1.0f, 1.0f},
      {8, 2, 0, 1, 1.0f, 0.25f},              // w = 1/4 whatever the distance
      {8, 2, 0, 63, 1.0f, 0.25f},
  };
  for (const CovCase& c : cases) {
    SCOPED_TRACE("X=" + std::to_string(c.X) + " L=" + std::to_string(c.L) + " pair " +
                 std::to_string(c.i) + "," + std::to_string(c.j));
    CCorrModel m(c.X, c.X, c.L);
    Build(m);
    ASSERT_EQ(m.m_GridPerc.size(), static_cast<size_t>(c.L));
    const sCovMax* e = m.GetCorrMatrix(c.i, c.j);
    ASSERT_NE(e, nullptr);
    for (int p : {0, 5, 11}) {
      const float inter = m.m_fInterPSig[p], intra = m.m_fIntraPSig[p];
      const float want = c.interShare * inter * inter + c.intraShare * intra * intra;
      EXPECT_NEAR(e->cov[p], want, 1e-6f * want);
    }
  }
  CCorrModel one(1, 1, 1);
  Build(one);
  EXPECT_EQ(one.m_fCovMatrix.size(), 1u);
  EXPECT_EQ(one.m_fCovMatrix[0].size(), 1u);
  EXPECT_FLOAT_EQ(one.m_GridPerc[0], 1.0f);
}

TEST(CorrModel, SingleLevelModelIsDiagonal) {
  CCorrModel m(4, 4, 0);
  Build(m);
  const float s = m.m_pGrid[0].m_Para[0].m_fSigma;
  ASSERT_NE(m.GetCorrMatrix(5, 5), nullptr);
  EXPECT_FLOAT_EQ(m.GetCorrMatrix(5, 5)->cov[0], s * s);
  ASSERT_NE(m.GetCorrMatrix(5, 9), nullptr);  // the cell above
  EXPECT_EQ(m.GetCorrMatrix(5, 9)->cov[0], 0.0f);
  ASSERT_NE(m.GetCorrMatrix(6, 5), nullptr);  // the cell to the right, asked in either order
  EXPECT_EQ(m.GetCorrMatrix(6, 5), m.GetCorrMatrix(5, 6));
  EXPECT_EQ(m.GetCorrMatrix(5, 7), nullptr);  // two apart: never stored
  std::vector<double> cov(16 * 16);
  m.CpCovMatrix(0, cov.data());
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 16; ++j) EXPECT_EQ(cov[i * 16 + j], i == j ? static_cast<double>(s * s) : 0.0);
}

TEST(CorrModel, CovarianceMatrixIsSymmetric) {
  CCorrModel m(4, 4, 3);
  Build(m);
  EXPECT_EQ(m.GetCorrMatrix(5, 2), m.GetCorrMatrix(2, 5));
  std::vector<double> cov(16 * 16);
  m.CpCovMatrix(3, cov.data());
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 16; ++j) {
      EXPECT_EQ(cov[i * 16 + j], cov[j * 16 + i]);
      EXPECT_EQ(cov[i * 16 + j], static_cast<double>(m.GetCorrMatrix(i, j)->cov[3]));
    }
}

TEST(CorrModel, ArgumentsAndInputsCheckedBeforeAnyWork) {
  EXPECT_THROW(CCorrModel(4, 4, -1), CError);
  EXPECT_THROW(CCorrModel(4, 4, 4), CError);  // above log2(4) + 1
  EXPECT_THROW(CCorrModel(0, 0, 0), CError);
  CCorrModel m(4, 4, 3);
  EXPECT_THROW(m.UdtDelta(Loc{1.0f, 1.0f}, Loc{1.0f, 5.0f}, 0.0f, 0.0f), CError);

  CLib lib;
  CCkt ckt(&lib);
  ckt.m_LowLeft = Loc{0.0f, 0.0f};
  ckt.m_UpRight = Loc{8.0f, 8.0f};
  try {
    m.Init(&ckt);
    FAIL() << "a library without a pad cell must be refused";
  } catch (const CError& e) {
    EXPECT_NE(std::string(e.what()).find("\"pad\""), std::string::npos) << e.what();
    EXPECT_EQ(e.Status(), 1);
  }
}

// The model's memory grows with the square of the cell count; a grid that
// cannot fit is refused before anything is allocated, naming the largest that
// does.
TEST(CorrModel, MemoryBoundRefusesGridsThatCannotFit) {
  const double b64 = CCorrModel::EstimateBytes(64, 64, 3);
  EXPECT_GT(b64, 1e9);  // 4096 cells: every pair, 12 coefficient rows, the decomposition
  EXPECT_NEAR(CCorrModel::EstimateBytes(128, 128, 3) / b64, 16.0, 0.05);
  EXPECT_LT(CCorrModel::EstimateBytes(64, 64, 0), b64);  // no pair store for one level
  EXPECT_EQ(CCorrModel::LargestGridSide(b64, 3), 64);
  EXPECT_EQ(CCorrModel::LargestGridSide(b64 - 1.0, 3), 32);
  EXPECT_EQ(CCorrModel::LargestGridSide(1.0, 3), 0);

  const int side = CCorrModel::LargestGridSide(CCorrModel::MachineBytes(), 1);
  ASSERT_GE(side, 16);
  try {
    CCorrModel m(side * 2, side * 2, 1);
    FAIL() << "grid " << side * 2 << " should not fit";
  } catch (const CError& e) {
    const std::string side2 = std::to_string(side * 2), s = std::to_string(side);
    EXPECT_NE(std::string(e.what()).find("a " + side2 + " x " + side2 + " variation grid needs about "),
              std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("the largest grid that fits is " + s + " x " + s), std::string::npos)
        << e.what();
    EXPECT_EQ(e.Status(), 1);
  }
}

// Centres outside the die, however far, or not numbers, join the nearest
// outer cell instead of overflowing the conversion to a cell number.
TEST(CorrModel, FarCentresJoinTheOuterCells) {
  CCorrModel m(4, 4, 3);
  Geometry(m);
  struct Case {
    Loc at;
    int x, y;
  } cases[] = {{{1e30f, -1e30f}, 3, 0}, {{-3e38f, 3e38f}, 0, 3}, {{NAN, 2.5f}, 0, 2}, {{1.5f, INFINITY}, 1, 3}};
  for (const Case& c : cases) {
    GridLoc g;
    m.AssignGrid(c.at, g);
    EXPECT_EQ(g.x, c.x) << c.at.x << " " << c.at.y;
    EXPECT_EQ(g.y, c.y) << c.at.x << " " << c.at.y;
    EXPECT_EQ(g.index, c.x + 4 * c.y);
  }
}

// A small placed circuit: die (10, 20)..(18, 28), grid 4 x 4 of 2 x 2 cells.
class CircuitModel : public ::testing::Test {
 protected:
  void SetUp() override {
    CCell* pad = lib.InsertCell("pad");
    lib.UdtSize(pad, 0, 3.0f, 2.0f);
    ckt.m_LowLeft = Loc{10.0f, 20.0f};
    ckt.m_UpRight = Loc{18.0f, 28.0f};
    Place("G1", 11.0f, 21.0f);  // cell (0, 0)
    Place("G2", 14.0f, 23.0f);  // exactly on the borders: cell (2, 1)
    Place("G3", 17.9f, 27.9f);  // cell (3, 3)
  }
  void Place(const char* name, float x, float y) {
    CInst* inst = ckt.InsertInst(name, GateKind::Nand);
    inst->UdtInstLoc(x, y);
  }
  CLib lib;
  CCkt ckt{&lib};
};

TEST_F(CircuitModel, GatesJoinTheirCellsAndInitRepeats) {
  CCorrModel m(4, 4, 3);
  m.Init(&ckt);
  EXPECT_EQ(ckt.FindInst("G1")->m_Grid.index, 0);
  const GridLoc& g2 = ckt.FindInst("G2")->m_Grid;
  EXPECT_EQ(g2.x, 2);
  EXPECT_EQ(g2.y, 1);
  EXPECT_EQ(g2.index, 6);
  EXPECT_EQ(ckt.FindInst("G3")->m_Grid.index, 15);
  EXPECT_FLOAT_EQ(m.m_pGrid[0].m_LowLeft.x, -3.0f);
  EXPECT_FLOAT_EQ(m.m_pGrid[0].m_LowLeft.y, -2.0f);

  const auto store = m.m_fCovMatrix;
  const auto perc = m.m_GridPerc;
  m.Init(&ckt);
  EXPECT_EQ(m.m_GridPerc, perc);
  ASSERT_EQ(m.m_fCovMatrix.size(), store.size());
  for (size_t i = 0; i < store.size(); ++i) {
    ASSERT_EQ(m.m_fCovMatrix[i].size(), store[i].size());
    for (size_t k = 0; k < store[i].size(); ++k) {
      EXPECT_EQ(m.m_fCovMatrix[i][k].y, store[i][k].y);
      EXPECT_EQ(m.m_fCovMatrix[i][k].cov[7], store[i][k].cov[7]);
    }
  }
  EXPECT_EQ(ckt.FindInst("G2")->m_Grid.index_old, 6);
}

// sum_k c[i][k] c[j][k] reproduces every covariance entry.
void ExpectReconstruction(const CCorrModel& m, int p) {
  const int n = m.GetGridNum();
  std::vector<double> cov(static_cast<size_t>(n) * n);
  m.CpCovMatrix(p, cov.data());
  const double scale = cov[0];
  double worst = 0.0;
  for (int i = 0; i < n; ++i) {
    const CoefRow& ci = m.m_pGrid[i].m_Para[p].m_vCoefPC;
    ASSERT_EQ(ci.size(), static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
      const CoefRow& cj = m.m_pGrid[j].m_Para[p].m_vCoefPC;
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += static_cast<double>(ci[k]) * cj[k];
      worst = std::max(worst, std::fabs(s - cov[static_cast<size_t>(i) * n + j]) / scale);
    }
  }
  EXPECT_LT(worst, 1e-5) << "parameter " << p;
}

TEST(Pca, ComponentsReproduceTheCovariance16x16) {
  CCorrModel m(16, 16, 5);
  Build(m);
  m.UdtGridPC();
  for (int p : {0, 4, 6, 11}) ExpectReconstruction(m, p);
  // Components come in decreasing order of eigenvalue (column sums of squares).
  const int n = m.GetGridNum();
  double prev = 1e300;
  for (int k = 0; k < n; ++k) {
    double ev = 0.0;
    for (int i = 0; i < n; ++i) {
      const double c = m.m_pGrid[i].m_Para[0].m_vCoefPC[k];
      ev += c * c;
    }
    EXPECT_LE(ev, prev * (1.0 + 1e-5) + 1e-12) << "component " << k;
    prev = ev;
  }
}

TEST(Pca, ParametersWithTheirOwnCovarianceShapeAreDecomposedAlone) {
  // A different die-wide share makes parameter 3's matrix no multiple of the
  // others'; parameter 9 gets a larger variation (a plain multiple).
  const float keepShare = PercInter[3], keepVar = ParaVar[9];
  PercInter[3] = 0.2f;
  ParaVar[9] = 0.3f;
  CCorrModel m(4, 4, 3);
  Build(m);
  m.UdtGridPC();
  PercInter[3] = keepShare;
  ParaVar[9] = keepVar;
  for (int p = 0; p < NUMPARA; ++p) ExpectReconstruction(m, p);
}

TEST(Pca, SmallCases) {
  // One cell: the coefficient is the total sigma.
  CCorrModel one(1, 1, 1);
  Build(one);
  one.UdtGridPC();
  ASSERT_EQ(one.m_pGrid[0].m_Para[0].m_vCoefPC.size(), 1u);
  EXPECT_NEAR(std::fabs(one.m_pGrid[0].m_Para[0].m_vCoefPC[0]), 0.666667f, 1e-6);

  // Diagonal matrix: one non-zero coefficient per cell, its own sigma.
  CCorrModel diag(4, 4, 0);
  Build(diag);
  diag.UdtGridPC();
  std::vector<int> used(16, 0);
  for (int i = 0; i < 16; ++i) {
    const auto& c = diag.m_pGrid[i].m_Para[2].m_vCoefPC;
    int nz = 0;
    for (int k = 0; k < 16; ++k)
      if (c[k] != 0.0f) {
        ++nz;
        ++used[k];
        EXPECT_NEAR(std::fabs(c[k]), diag.m_pGrid[i].m_Para[2].m_fSigma, 1e-6);
      }
    EXPECT_EQ(nz, 1);
  }
  for (int k = 0; k < 16; ++k) EXPECT_EQ(used[k], 1);

  // All entries equal a: one eigenvalue n*a, the rest 0 (clamped, not NaN).
  CPca pca(4);
  for (double& v : pca.m_fCovMatrix) v = 2.0;
  ASSERT_TRUE(pca.CalPC());
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(std::fabs(pca.m_RetPC[i][0]), std::sqrt(2.0f), 1e-6);
    for (int k = 1; k < 4; ++k) EXPECT_NEAR(pca.m_RetPC[i][k], 0.0f, 1e-6);
  }
}

TEST(Pca, ProjectionOfOneCellGivesItsComponents) {
  CCorrModel m(4, 4, 3);
  Build(m);
  m.UdtGridPC();
  CGridPowerCoef src;
  float d[NUMPARA] = {1.0f};
  src.InsertCoef(6, d);
  src.SetMean(2.5f);
  CPowerPC f;
  f.GridCoef2PC(src, m.m_pGrid);
  ASSERT_EQ(f.m_vCoefPC.size(), static_cast<size_t>(NUMPARA));
  EXPECT_EQ(f.m_vCoefPC[0], m.m_pGrid[6].m_Para[0].m_vCoefPC);
  for (int p = 1; p < NUMPARA; ++p)
    for (float a : f.m_vCoefPC[p]) EXPECT_EQ(a, 0.0f);
  EXPECT_NEAR(f.m_fSigma, 0.666667f, 1e-5);
  EXPECT_EQ(f.m_fMean, 2.5f);

  CPowerPC g = f;
  g.ClearCoefPC();
  g.GridCoef2PC(src, m.m_pGrid);
  EXPECT_EQ(g.m_vCoefPC, f.m_vCoefPC);
  EXPECT_EQ(g.m_fSigma, f.m_fSigma);
}

}  // namespace

namespace {

TEST(Pca, FailedDecompositionStopsTheAnalysis) {
  CPca pca(3);
  for (double& v : pca.m_fCovMatrix) v = std::nan("");
  EXPECT_FALSE(pca.CalPC());

  // A parameter table that yields no finite covariance.
  const float keep = ParaMean[4];
  ParaMean[4] = std::nanf("");
  CCorrModel m(2, 2, 2);
  Build(m);
  try {
    m.UdtGridPC();
    ADD_FAILURE() << "expected the decomposition to fail";
  } catch (const CError& e) {
    EXPECT_STREQ(e.what(), "error calculation of PCA");
    EXPECT_EQ(e.Status(), 1);
  }
  ParaMean[4] = keep;
}

}  // namespace
