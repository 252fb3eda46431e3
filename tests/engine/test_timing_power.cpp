// Gate power, the statistical leakage and dynamic sums, and the grid floorplan and
// power trace.
#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "netlist/ckt.h"
#include "variation/corrmodel.h"
#include "common/error.h"
#include "device/finfetlibrary.h"
#include "variation/grid.h"
#include "engine/timing.h"
#include "support/design_fixture.h"
#include "support/scoped_threads.h"
#include "support/timing_fixture.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

struct Gate {
  int cell;
  float mu, s;  // log-leakage (ln nW) mean and sigma
};

// An engine whose timing order holds one gate per entry of gates, with the given
// log-leakage forms (no coefficients) in the given cells.
struct LeakageSetup {
  CktBuilder b;
  CCorrModel model;
  CTiming timing;
  LeakageSetup(int gridX, int levels, std::vector<float> perc, const std::vector<Gate>& gates)
      : model(gridX, gridX, levels), timing(&b.ckt, &model, nullptr, 1.0f, 300.0f) {
    model.m_GridPerc = std::move(perc);
    for (size_t k = 0; k < gates.size(); ++k) {
      CInst* inst = b.ckt.InsertInst("G" + std::to_string(k), GateKind::Not);
      inst->m_Grid.index = gates[k].cell;
      inst->m_pLeak.m_fMean = gates[k].mu;
      inst->m_pLeak.m_fSigma = gates[k].s;
      timing.m_lInstSeq.push_back(inst);
    }
    timing.StatPowerSum();
  }
};

TEST(LeakageSum, GatesOfOneCellAreFullyCorrelatedLognormals) {
  const std::vector<Gate> gates = {{0, 0.5f, 0.1f}, {0, 1.0f, 0.2f}, {0, 0.2f, 0.0f}};
  LeakageSetup t(1, 1, {1.0f}, gates);
  // Oracle: L_i = exp(mu_i + s_i Z) with one Z for all, so
  // E[L_i L_j] = exp(mu_i + mu_j + (s_i + s_j)^2 / 2).
  double mean = 0, second = 0;
  for (const Gate& gi : gates) {
    mean += std::exp(gi.mu + 0.5 * gi.s * gi.s);
    for (const Gate& gj : gates)
      second += std::exp(gi.mu + gj.mu + 0.5 * (gi.s + gj.s) * (gi.s + gj.s));
  }
  EXPECT_NEAR(t.timing.leakageSum.m_fMean, mean, 1e-5 * mean);
  EXPECT_NEAR(t.timing.leakageSum.m_fSigma, std::sqrt(second - mean * mean), 1e-3);
  const CGrid& cell = t.model.m_pGrid[0];
  EXPECT_FLOAT_EQ(cell.u1, static_cast<float>(mean));
  EXPECT_NEAR(cell.u2, second, 1e-5 * second);
}

TEST(LeakageSum, GatesWithoutSpreadGiveNoSpread) {
  LeakageSetup t(1, 1, {1.0f}, {{0, 0.5f, 0.0f}, {0, 1.5f, 0.0f}});
  const CGrid& cell = t.model.m_pGrid[0];
  const double sum = std::exp(0.5) + std::exp(1.5);
  EXPECT_NEAR(cell.u2, sum * sum, 1e-5 * sum * sum);
  EXPECT_NEAR(cell.sigmaz, 0.0f, 1e-3);
  EXPECT_NEAR(cell.sum_of_leak_sigma, 0.0f, 1e-5);
  EXPECT_FALSE(std::isnan(cell.sigmaz));
  EXPECT_NEAR(t.timing.leakageSum.m_fSigma, 0.0f, 1e-2);
}

TEST(LeakageSum, CellsCorrelateByTheLevelsThatHoldBoth) {
  struct Case {
    int gridX, levels;
    std::vector<float> perc;
    int cellA, cellB;
    float r;
  };
  const float third = 1.0f / 3.0f;
  const Case cases[] = {
      {2, 1, {1.0f}, 0, 3, 1.0f},  // one level: the die-wide weight only
      {2, 2, {0.5f, 0.5f}, 0, 3, 0.75f},
      {4, 3, {third, third, third}, 0, 1, third + third + 0.5f * third},
      {4, 3, {third, third, third}, 0, 15, third + 0.5f * third + 0.5f * third},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cellB);
    const Gate ga{c.cellA, 0.4f, 0.3f}, gb{c.cellB, 0.9f, 0.2f};
    LeakageSetup t(c.gridX, c.levels, c.perc, {ga, gb});
    // One gate per cell: the cell's lognormal is the gate's own.
    const CGrid& a = t.model.m_pGrid[c.cellA];
    EXPECT_NEAR(a.muz, ga.mu, 1e-5);
    EXPECT_NEAR(a.sigmaz, ga.s, 1e-4);
    const double ea = std::exp(ga.mu + 0.5 * ga.s * ga.s), eb = std::exp(gb.mu + 0.5 * gb.s * gb.s);
    const double second = std::exp(2 * ga.mu + 2 * ga.s * ga.s) + std::exp(2 * gb.mu + 2 * gb.s * gb.s) +
                          2 * ea * eb * std::exp(c.r * ga.s * gb.s);
    EXPECT_NEAR(t.timing.leakageSum.m_fMean, ea + eb, 1e-5);
    EXPECT_NEAR(t.timing.leakageSum.m_fSigma, std::sqrt(second - (ea + eb) * (ea + eb)), 2e-3);
  }
}

TEST(LeakageSum, CellSecondMomentMatchesTheSumOverAllPairs) {
  // The per-cell second moment against a walk over every pair of a cell's gates in
  // long double: gates of two cells interleaved in timing order, spreads whose
  // product is well above 1 (many orders of the expansion in s_i s_j), leakages
  // six orders of magnitude apart, a cell of one gate, and a crowded cell.
  struct Case {
    const char* what;
    std::vector<Gate> gates;
  };
  std::vector<Gate> crowded;
  for (int k = 0; k < 400; ++k)
    crowded.push_back({k % 3 == 0 ? 1 : 0, -2.0f + 0.01f * static_cast<float>((k * 37) % 500),
                       0.002f * static_cast<float>((k * 53) % 300)});
  const std::vector<Case> cases = {
      {"interleaved", {{0, 0.3f, 0.11f}, {1, 1.2f, 0.05f}, {0, -0.7f, 0.2f}, {1, 0.1f, 0.3f}, {0, 2.1f, 0.07f},
                       {0, 0.9f, 0.15f}}},
      {"wide spreads", {{0, 0.3f, 2.5f}, {0, -1.0f, 1.7f}, {0, 0.5f, 0.0f}, {0, 0.0f, 3.0f}}},
      {"far apart", {{0, 9.0f, 0.3f}, {0, -5.0f, 0.2f}, {0, -4.0f, 0.0f}}},
      {"one gate", {{3, 1.5f, 0.4f}}},
      {"crowded", crowded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LeakageSetup t(2, 2, {0.5f, 0.5f}, c.gates);
    long double B[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < c.gates.size(); ++i)
      for (size_t j = 0; j < c.gates.size(); ++j) {
        const Gate &gi = c.gates[i], &gj = c.gates[j];
        if (gi.cell != gj.cell) continue;
        const long double si = gi.s, sj = gj.s;
        B[gi.cell] += std::exp(static_cast<long double>(gi.mu) + gj.mu + 0.5L * (si + sj) * (si + sj));
      }
    for (int g = 0; g < 4; ++g) {
      // Empty cells keep their records (zero in a fresh model).
      const double want = static_cast<double>(B[g]);
      EXPECT_NEAR(t.model.m_pGrid[g].u2, want, 1.2e-7 * want) << "cell " << g;
    }
  }
}

TEST(GatePower, NandAtNominalParametersInMicrowatts) {
  CktBuilder b;
  b.PI("a");
  b.PI("b");
  CInst* g = b.Gate("G", "NAND", {"a", "b"});
  b.PO("G");
  b.ckt.m_LowLeft = Loc{0, 0};
  b.ckt.m_UpRight = Loc{10, 10};
  CCorrModel model(1, 1, 1);
  model.UdtDelta(b.ckt.m_LowLeft, b.ckt.m_UpRight, 1.0f, 1.0f);
  g->m_pDrvPort->m_dLoad = 1.0f;  // fF
  CTiming timing(&b.ckt, &model, nullptr, 1.0f, 300.0f);
  const float p = timing.UpdateInstPower(g, timing.m_OptFreq);
  // Dynamic 8.66e-8 W at 1 GHz plus leakage exp(0.525) nW, in uW.
  EXPECT_NEAR(p, 8.66e-8 * 1e6 + 1e-3 * std::exp(0.525), 2e-4);
  EXPECT_NEAR(g->m_pLeak.m_fMean, 0.525f, 2e-3);
  EXPECT_NEAR(g->m_pDynamic.m_fMean, 8.66e-8f, 1e-10);
  // A second evaluation keeps the first one's forms as the previous ones.
  const float firstLeak = g->m_pLeak.m_fMean;
  g->m_pDrvPort->m_dLoad = 2.0f;
  timing.UpdateInstPower(g, timing.m_OptFreq);
  EXPECT_EQ(g->m_pLeak_old.m_fMean, firstLeak);
  EXPECT_NEAR(g->m_pDynamic_old.m_fMean, 8.66e-8f, 1e-10);
  EXPECT_GT(g->m_pDynamic.m_fMean, g->m_pDynamic_old.m_fMean);
}

TEST(FloorPlan, UnitsRunColumnByColumnFromTheDieEdge) {
  CktBuilder b;
  b.ckt.m_LowLeft = Loc{0, 0};
  b.ckt.m_UpRight = Loc{60, 30};
  CCorrModel model(2, 2, 2);
  model.UdtDelta(b.ckt.m_LowLeft, b.ckt.m_UpRight, 3.0f, 2.0f);
  for (int g = 0; g < 4; ++g) model.m_pGrid[g].power = (g + 1) * 1e6f;  // uW
  CTiming timing(&b.ckt, &model, nullptr, 1.0f, 300.0f);
  std::string dir = ::testing::TempDir() + "/corvane_flp_XXXXXX";
  ASSERT_NE(mkdtemp(&dir[0]), nullptr);
  timing.tempFloorPlan(dir);

  const float m = 1.6666667e-7f;
  std::ostringstream flp;
  flp << "\n# Floorplan of the circuit\n"
      << "# Line Format: <unit-name>\t<width>\t<height>\t<left-x>\t<bottom-y>\n"
      << "# all dimensions are in meters\n"
      << "# comment lines begin with a '#'\n"
      << "# comments and empty lines are ignored\n\n";
  // Grid0 = column 0 row 0, Grid1 = column 0 row 1, Grid2 = column 1 row 0, ...;
  // cells are 30 x 15, the first column and row start at the die edge.
  const float units[4][4] = {{30, 15, 0, 0}, {30, 15, 0, 15}, {30, 15, 30, 0}, {30, 15, 30, 15}};
  for (int k = 0; k < 4; ++k)
    flp << "Grid" << k << '\t' << units[k][0] * m << '\t' << units[k][1] * m << '\t'
        << units[k][2] * m << '\t' << units[k][3] * m << '\n';
  EXPECT_EQ(ReadFile(dir + "/circuit.flp"), flp.str());
  // Trace columns follow the unit lines; powers in W.
  EXPECT_EQ(ReadFile(dir + "/circuit.ptrace"), "Grid0\tGrid1\tGrid2\tGrid3\t\n1\t3\t2\t4\t\n");
  // Die area from the placement box: 60 x 30 placement units of 1/6 um.
  EXPECT_NEAR(timing.m_Area, 50.0f, 1e-3);
  std::remove((dir + "/circuit.flp").c_str());
  std::remove((dir + "/circuit.ptrace").c_str());
  rmdir(dir.c_str());
}

TEST(FloorPlan, UnwritableFolderIsAnError) {
  CktBuilder b;
  CCorrModel model(1, 1, 1);
  CTiming timing(&b.ckt, &model, nullptr, 1.0f, 300.0f);
  EXPECT_THROW(timing.tempFloorPlan("/nonexistent/folder"), CError);
}

}  // namespace

using testutil::ScopedThreads;

// Criticalities computed by the pass beside its power sums (on one thread, or
// with ten threads on two over the reversed propagation graph), and by
// ComputeCriticality on two threads (wave by wave) and on six or ten (over the
// graph), are those of ComputeCriticality after a pass on one thread, bit for
// bit, and the pass's results are unchanged; with and without flip-flop end
// points.
TEST(CriticalityInPass, SameAsAfterThePass) {
  for (const char* name : {"c432", "s5378"}) {
    for (const char* threads : {"2", "6", "10"}) {
      SCOPED_TRACE(std::string(name) + " threads " + threads);
      testdesign::Loaded after(testdesign::Example(name), testdesign::Grid(4, 3));
      testdesign::Loaded inPass(testdesign::Example(name), testdesign::Grid(4, 3));
      after.design->ReadLayout();
      inPass.design->ReadLayout();
      {
        ScopedThreads one("1");
        after.engine->StatTimingPass();
        after.engine->ComputeCriticality();
      }
      {
        ScopedThreads some(threads);
        inPass.engine->SetCriticalityInPass(true);
        inPass.engine->StatTimingPass();
      }
      const CTiming::CStatResult& a = after.engine->m_StatResult;
      const CTiming::CStatResult& b = inPass.engine->m_StatResult;
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
      const std::vector<CInst*>& ga = after.engine->m_lInstSeq;
      const std::vector<CInst*>& gb = inPass.engine->m_lInstSeq;
      ASSERT_EQ(ga.size(), gb.size());
      auto expectSame = [&] {
        bool someCritical = false;
        for (size_t i = 0; i < ga.size(); ++i) {
          ASSERT_EQ(ga[i]->m_InstName, gb[i]->m_InstName);
          EXPECT_EQ(std::memcmp(&ga[i]->m_criticality, &gb[i]->m_criticality, sizeof(float)), 0)
              << ga[i]->m_InstName;
          someCritical = someCritical || gb[i]->m_criticality > 0.0f;
        }
        EXPECT_TRUE(someCritical);
      };
      expectSame();
      {
        ScopedThreads some(threads);
        inPass.engine->ComputeCriticality();
      }
      expectSame();
    }
  }
}
