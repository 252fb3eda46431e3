// The timing report against what it is made from: on an inverter chain every
// gate row is the gate model's delay and every wire row the tree's Elmore delay;
// on example circuits the increments add up to the arrivals, the arrivals are
// those of a pass that records nothing, slack is required time minus arrival,
// the end points' weights add up to 1 and every criticality is a probability.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "device/gatemodel.h"
#include "engine/timing.h"
#include "forms/timingdata.h"
#include "interconnect/treelist.h"
#include "netlist/ckt.h"
#include "pathreport/pathreport.h"
#include "support/chain_fixture.h"
#include "support/design_fixture.h"
#include "support/testutil.h"
#include "variation/corrmodel.h"

namespace {

// Runs f with the working directory in dir (a pass writes its floorplan files there).
template <class F>
void InDir(const std::string& dir, F f) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  f();
  ASSERT_EQ(chdir(cwd), 0);
}

void ExpectRel(double got, double want, double rel, const std::string& what) {
  EXPECT_NEAR(got, want, rel * std::max(std::fabs(want), 1e-3)) << what;
}

TEST(PathReport, ChainRowsAreTheGateModelAndTheElmoreDelays) {
  const std::string dir = testchain::MakeChain();
  const float temp = 300.0f;
  // Nominal Elmore delays of every sink at the mean parameters.
  auto design = testchain::LoadWithNominalWires(dir, 1, temp);
  CCkt& ckt = design->Ckt();
  CCorrModel& model = design->CorrModel();
  CTreeList& trees = design->Trees();
  CTiming& timing = design->Timing();
  auto elmore = [&ckt](const std::string& net, const std::string& sink) { return ckt.FindNet(net)->GetDelay(sink); };
  const float wires[] = {elmore("neta", "N1-in1"), elmore("netN1", "N2-in1"), elmore("netN2", "N3-in1"),
                         elmore("netN3", "N4-in1"), elmore("netN4", "PON4")};
  trees.Clear();
  trees.ReadTrees(dir + "/chain.tre");

  timing.SetPathRecord(true);
  InDir(dir, [&] {
    timing.StatTiming();
    timing.ComputeCriticality();
  });
  const CTimingReport rep = BuildTimingReport(timing, ckt, {1, 3.0, 1000.0});
  ASSERT_EQ(rep.paths.size(), 1u);
  const std::vector<CPathRow>& rows = rep.paths[0].rows;
  // start, then wire and gate for each inverter, then the wire to the output.
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0].kind, CPathRow::Kind::Start);
  EXPECT_EQ(rows[0].point, "a");
  EXPECT_EQ(rep.paths[0].startKind, "primary input");
  const char* chain[] = {"N1", "N2", "N3", "N4"};
  const CGrid& cell = model.m_pGrid[0];
  double sum = 0.0;
  for (int k = 0; k < 4; ++k) {
    const CPathRow& pin = rows[1 + 2 * k];
    const CPathRow& arc = rows[2 + 2 * k];
    ASSERT_EQ(pin.kind, CPathRow::Kind::Wire);
    ASSERT_EQ(arc.kind, CPathRow::Kind::Gate);
    EXPECT_EQ(pin.point, std::string(chain[k]) + "/in1");
    ExpectRel(pin.increment.mean, wires[k], 1e-5, pin.point);
    // The gate model at the cell's mean parameters, the net's load and the
    // input transition the row reports.
    const CInst* g = ckt.FindInst(chain[k]);
    const CGridLoadDerv& load = g->m_pDrvPort->m_mLoadDerv;
    CTimingData in;
    in.Tr = static_cast<float>(pin.transRise_ps);
    in.Tf = static_cast<float>(pin.transFall_ps);
    float p[6];
    for (int q = 0; q < 6; ++q) p[q] = cell.m_Para[q].m_fMean;
    CTimingDataCoef delay, outslp;
    CStatSlope noSlope, dDelay, dSlope;
    FinDelay(g->m_CellType, p[0], p[1], p[2], p[3], p[4], p[5], temp, load.m_fTotCap, load.m_fTotRes, in, noSlope,
             dDelay, dSlope, g->m_fGateSize, delay, outslp);
    ExpectRel(arc.increment.mean, (delay.Tr + delay.Tf) * 0.5f, 1e-5, arc.point);
    EXPECT_GT(arc.increment.sigma, 0.0) << arc.point;
    EXPECT_EQ(arc.load_fF, load.m_fTotCap);
    EXPECT_EQ(arc.fanout, 1);
    // A chain has no maximum: the arrival at each point is the sum before it.
    sum += pin.increment.mean;
    ExpectRel(pin.arrival.mean, sum, 1e-6, pin.point);
    sum += arc.increment.mean;
    ExpectRel(arc.arrival.mean, sum, 1e-6, arc.point);
  }
  EXPECT_EQ(rows[9].point, "N4");
  ExpectRel(rows[9].increment.mean, wires[4], 1e-5, "wire to the output");
  EXPECT_EQ(rows[9].arrival.mean, timing.m_DelayMu);
  // One end point: it decides the circuit delay, and every gate lies on its path.
  EXPECT_EQ(rep.endPoints[0].pLatest, 1.0);
  for (const CGateTiming& g : rep.gates) EXPECT_EQ(g.probability, 1.0) << g.gate;
  std::filesystem::remove_all(dir);
}

class PathReportExample : public ::testing::TestWithParam<const char*> {};

TEST_P(PathReportExample, AddsUpAndAgreesWithAPlainPass) {
  const std::string name = GetParam();
  testutil::TempDir tmp("pathreport-" + name);
  testdesign::Loaded plain(testdesign::Example(name), testdesign::Grid(4, 3));
  testdesign::Loaded rec(testdesign::Example(name), testdesign::Grid(4, 3));
  rec.engine->SetPathRecord(true);
  for (testdesign::Loaded* d : {&plain, &rec}) {
    d->design->ReadLayout();
    InDir(tmp.path().string(), [&] {
      d->engine->StatTiming();
      d->engine->ComputeCriticality();
    });
  }
  // Recording changes no result.
  EXPECT_EQ(rec.engine->m_StatResult.delayMean_ps, plain.engine->m_StatResult.delayMean_ps);
  EXPECT_EQ(rec.engine->m_StatResult.delaySigma_ps, plain.engine->m_StatResult.delaySigma_ps);

  // A period just above the mean delay: the end points fail with different probabilities.
  const double period = rec.engine->m_DelayMu + 0.5 * rec.engine->m_DelaySig;
  const CTimingReport rep = BuildTimingReport(*rec.engine, rec.ckt, {3, 2.0, period});
  ASSERT_EQ(rep.endPoints.size(), plain.engine->m_lTruePO.size());
  double weights = 0.0;
  for (size_t i = 0; i < rep.endPoints.size(); ++i) {
    const CEndPointSlack& e = rep.endPoints[i];
    const CDelayPC& arrival = plain.engine->m_lTruePO[i]->m_StatPathDelay;
    EXPECT_EQ(e.arrival.mean, arrival.m_fMean) << e.name;
    EXPECT_EQ(e.arrival.sigma, arrival.m_fSigma) << e.name;
    EXPECT_EQ(e.required_ps, period);  // the cell models give no setup time
    EXPECT_DOUBLE_EQ(e.slack.mean, e.required_ps - e.arrival.mean) << e.name;
    EXPECT_EQ(e.slack.sigma, e.arrival.sigma) << e.name;
    EXPECT_GE(e.pLatest, 0.0);
    EXPECT_LE(e.pLatest, 1.0);
    weights += e.pLatest;
  }
  EXPECT_NEAR(weights, 1.0, 1e-9);
  EXPECT_DOUBLE_EQ(rep.circuitSlack.mean, period - rec.engine->m_DelayMu);

  // Three distinct end points, most likely to fail first.
  ASSERT_EQ(rep.paths.size(), 3u);
  std::set<int> ends;
  for (size_t k = 0; k < rep.paths.size(); ++k) {
    const CTimingPath& p = rep.paths[k];
    ends.insert(p.endPoint);
    const CEndPointSlack& e = rep.endPoints[static_cast<size_t>(p.endPoint)];
    if (k > 0) {
      const CEndPointSlack& prev = rep.endPoints[static_cast<size_t>(rep.paths[k - 1].endPoint)];
      EXPECT_TRUE(prev.pFail > e.pFail || (prev.pFail == e.pFail && prev.slack.mean <= e.slack.mean)) << e.name;
    }
    ASSERT_FALSE(p.rows.empty());
    EXPECT_EQ(p.rows.front().kind, CPathRow::Kind::Start) << e.name;
    double sum = 0.0;
    for (const CPathRow& r : p.rows) sum += r.increment.mean;
    ExpectRel(sum, e.arrival.mean, 1e-5, e.name + ": increments");
    EXPECT_EQ(p.rows.back().arrival.mean, e.arrival.mean) << e.name;
  }
  EXPECT_EQ(ends.size(), 3u);
  for (const CGateTiming& g : rep.gates) {
    EXPECT_GE(g.probability, 0.0) << g.gate;
    EXPECT_LE(g.probability, 1.0) << g.gate;
  }
  // A gate whose output goes to one end point only has that end point's weight.
  for (size_t i = 0; i < rep.endPoints.size(); ++i) {
    const CPort* end = rec.engine->m_lTruePO[i];
    const CNet* net = end->m_Conn->m_ConnNet;
    const CInst* drv = net->m_pDrvPort ? net->m_pDrvPort->m_Conn->m_ConnInst : nullptr;
    if (!drv || !drv->IsTimed() || net->m_NetConn.size() != 2) continue;
    for (const CGateTiming& g : rep.gates) {
      if (g.gate != drv->m_InstName) continue;
      EXPECT_NEAR(g.probability, rep.endPoints[i].pLatest, 1e-12) << g.gate;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Circuits, PathReportExample, ::testing::Values("c432", "s27"));

}  // namespace
