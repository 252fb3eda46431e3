// Deterministic propagation and the per-evaluation reset on c17.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "netlist/ckt.h"
#include "variation/corrmodel.h"
#include "common/define.h"
#include "device/finfetlibrary.h"
#include "netlist/lib.h"
#include "netlist/bench_reader.h"
#include "netlist/module_lib_reader.h"
#include "engine/timing.h"
#include "interconnect/treelist.h"
#include "evaluation/flateval.h"
#include "support/design_fixture.h"
#include "support/testutil.h"

namespace {

const std::string kExamples = std::string(CORVANE_SOURCE_DIR) + "/examples/";

// An example circuit loaded like the driver does, at 1 GHz and 300 K, with its
// placement and trees read and the grid prepared.
struct Example : testdesign::Loaded {
  Example(const std::string& name, int grid, int levels)
      : testdesign::Loaded(testdesign::Example(name), testdesign::Grid(grid, levels)) {
    design->ReadLayout();
    model.Init(&ckt);
    trees.SetWireGrid();
  }
};

// c17 on a 4 x 4 grid with three levels.
struct C17 : Example {
  C17() : Example("c17", 4, 3) {}
};

}  // namespace

TEST(Pert, TiesGoToTheFirstInputAndTheLatestEndPointIsReported) {
  C17 c;
  CTiming& t = *c.engine;
  // Ideal wires: both inputs of a gate fed by primary inputs arrive at 0 with a
  // step slope, so their arcs are equal and the first pin by name must win.
  t.UdtInstPinCap();
  t.UdtPOPinCap();
  c.trees.CalRC(nullptr, 3);
  c.trees.CalDelay();
  t.Pert(-1, -1, nullptr);
  for (const char* gate : {"10", "11"}) {
    CInst* inst = c.ckt.FindInst(gate);
    ASSERT_NE(inst, nullptr);
    ASSERT_NE(inst->m_pCrtPort, nullptr);
    EXPECT_EQ(inst->m_pCrtPort->m_PortName, "in1") << gate;
    EXPECT_EQ(inst->m_pDrvPort->m_dArrTime, inst->m_DelayHash["in1"].Delay) << gate;
  }
  float latest = -1.0f;
  for (auto& kv : c.ckt.m_POHash) latest = std::max(latest, kv.second->m_dArrTime);
  EXPECT_GT(latest, 0.0f);
  EXPECT_EQ(t.m_fMaxDelay, latest);
  EXPECT_EQ(t.m_MaxDelayInst, nullptr);  // a primary output has no instance
  ASSERT_NE(t.m_MaxDelayPort, nullptr);
  EXPECT_EQ(t.m_MaxDelayPort->m_dArrTime, latest);

  t.ClearPara();
  EXPECT_EQ(t.m_fMaxDelay, -1.0f);
  EXPECT_EQ(c.ckt.m_fMaxDelay, -1.0f);
  for (auto& kv : c.ckt.m_InstHash)
    for (auto& pk : kv.second->m_PortHash) {
      EXPECT_EQ(pk.second->m_dLoad, 0.0f);
      EXPECT_EQ(pk.second->m_dPinCap, 0.0f);
      EXPECT_EQ(pk.second->m_fPartPathDelay, -1.0f);
    }
}

TEST(Pert, WireDelaysAddToTheArrivalsAtTheSinks) {
  C17 c;
  CTiming& t = *c.engine;
  t.ConvTiming(-1);  // nominal parasitics and Elmore delays at the cell means
  for (auto& kv : c.ckt.m_NetHash) {
    CNet* net = kv.second.get();
    if (!net->m_pDrvPort) continue;
    for (auto& conn : net->m_NetConn) {
      if (conn->m_ConnPort == net->m_pDrvPort) continue;
      EXPECT_EQ(conn->m_ConnPort->m_dArrTime,
                net->m_dArrTime + net->GetDelay(CTiming::SinkName(conn.get())))
          << kv.first;
    }
  }
}

TEST(RunMonte, QuasiRandomDelaySigmaAgreesWithPlainMonteCarlo) {
  // c432 on a 4 x 4 grid: the quasi-random runs (three scrambles) must give the
  // delay spread of the correlated random run within the sampling error. When the
  // cells' quasi-random normals were correlated, runs scattered from 9 to 18 ps
  // around 14.4 ps.
  testutil::TempDir dir("qmc-c432");
  const std::filesystem::path back = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const int n = 1024;
  auto run = [n](int type, long seed) {
    Example c("c432", 4, 3);
    c.engine->m_lQuasiSeed = seed;
    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    c.engine->RunMonte(n, type);
    std::cout.rdbuf(old);
    return std::make_pair(c.engine->m_MonteMu, c.engine->m_MonteSig);
  };
  const auto mc = run(0, -1);
  // Standard error of a sample sigma is about sigma / sqrt(2 n) (0.3 ps here); the
  // quasi-random estimate is at least as good. Allow four of each.
  const double tol = 4.0 * std::sqrt(2.0) * mc.second / std::sqrt(2.0 * n);
  for (long seed : {11L, 12L, 13L}) {
    const auto q = run(2, seed);
    EXPECT_NEAR(q.second, mc.second, tol) << "seed " << seed;
    EXPECT_NEAR(q.first, mc.first, 4.0 * std::sqrt(2.0) * mc.second / std::sqrt(n)) << "seed " << seed;
  }
  std::filesystem::current_path(back);
}

TEST(CFlatCircuit, CornerEvaluationsMatchTheObjectPassBitForBit) {
  // The flat evaluation must give exactly the delay, leakage and dynamic power of
  // the object-based pass (pin capacitances, CalRC, CalDelay, Pert, MontePower) at
  // any parameter corner, from a per-cell table or from per-instance parameters.
  Example c("c432", 4, 3);
  CTiming& t = *c.engine;
  CFlatCircuit flat(t);
  CFlatWork work;
  const int cells = flat.Cells();
  std::vector<float> table(static_cast<std::size_t>(NUMPARA) * cells);
  std::vector<float> inst(static_cast<std::size_t>(NUMDEVPARA) * flat.Instances());
  for (long corner : {0L, 1L, 0x5A5L, 0xFFFL, 0x0F0L}) {
    CCorner& at = t.m_Corner;
    for (int j = 0; j < NUMPARA; ++j)
      at.m_iType[j] = corner == 0 ? PARATYPE_MEAN : ((corner >> j) & 1) ? PARATYPE_MINUS3S : PARATYPE_PLUS3S;
    float delay, leakage, dynamic;
    t.EvalCorner(delay, leakage, dynamic);
    for (int p = 0; p < NUMPARA; ++p)
      for (int g = 0; g < cells; ++g) table[p * cells + g] = c.model.m_pGrid[g].GetParaMean(p, t.m_Corner[p]);
    std::size_t k = 0;
    for (auto& kv : c.ckt.m_InstHash)
      for (int p = 0; p < NUMDEVPARA; ++p)
        inst[k++] = c.model.m_pGrid[kv.second->m_Grid.index].GetParaMean(p, t.m_Corner[p]);
    CFlatInput in;
    in.cellPara = table.data();
    for (bool perInstance : {false, true}) {
      in.instPara = perInstance ? inst.data() : nullptr;
      CFlatResult r;
      flat.Evaluate(in, work, r);
      EXPECT_EQ(r.delay, delay) << "corner " << corner << " per instance " << perInstance;
      EXPECT_EQ(r.leakage, leakage) << "corner " << corner;
      EXPECT_EQ(r.dynamic, dynamic) << "corner " << corner;
      ASSERT_NE(flat.EndPort(r.endPoint), nullptr);
    }
  }
  t.m_Corner = CCorner::Mean();
  // Ideal wires: the object pass with wire option 3.
  t.UdtInstPinCap();
  t.UdtPOPinCap();
  c.trees.CalRC(nullptr, 3);
  c.trees.CalDelay();
  t.Pert(-1, -1, nullptr);
  float leakage, dynamic;
  t.MontePower(-1, -1, nullptr, leakage, dynamic);
  for (int p = 0; p < NUMPARA; ++p)
    for (int g = 0; g < cells; ++g) table[p * cells + g] = c.model.m_pGrid[g].GetParaMean(p, t.m_Corner[p]);
  CFlatInput in;
  in.cellPara = table.data();
  in.wires = EWireSource::Ideal;
  CFlatResult r;
  flat.Evaluate(in, work, r);
  EXPECT_EQ(r.delay, t.m_fMaxDelay);
  EXPECT_EQ(flat.EndPort(r.endPoint), t.m_MaxDelayPort);
  EXPECT_EQ(r.leakage, leakage);
  EXPECT_EQ(r.dynamic, dynamic);
}
