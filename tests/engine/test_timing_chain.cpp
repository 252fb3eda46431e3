// Whole statistical run on a placed and routed chain of inverters. A chain has no
// statistical maximum, so the circuit delay form must be the plain sum of the wire
// and gate delay forms: its mean the sum of the nominal delays of a deterministic
// pass at the mean parameters, its sigma the root-sum-square of its coefficients.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "forms/cdfnorm.h"
#include "netlist/ckt.h"
#include "support/chain_fixture.h"
#include "support/design_fixture.h"
#include "variation/corrmodel.h"
#include "common/define.h"
#include "device/finfetlibrary.h"
#include "netlist/lib.h"
#include "device/gatemodel.h"
#include "netlist/bench_reader.h"
#include "netlist/module_lib_reader.h"
#include "engine/timing.h"
#include "forms/timingdata.h"
#include "interconnect/treelist.h"

namespace {

TEST(StatChain, DelayIsTheSumOfItsStages) {
  const std::string dir = testchain::MakeChain();
  const float temp = 300.0f;
  // Deterministic pass at the mean parameters: nominal wire parasitics and Elmore
  // delays, the device-only gate model, step input at the primary input.
  auto design = testchain::LoadWithNominalWires(dir, 2, temp);
  CCkt& ckt = design->Ckt();
  CCorrModel& model = design->CorrModel();
  CTreeList& trees = design->Trees();
  CTiming& timing = design->Timing();
  float arrival = ckt.FindNet("neta")->GetDelay("N1-in1");
  CTimingData slope;  // Tr = Tf = 0
  const char* chain[] = {"N1", "N2", "N3", "N4"};
  for (int k = 0; k < 4; ++k) {
    CInst* g = ckt.FindInst(chain[k]);
    const CGrid& cell = model.m_pGrid[g->m_Grid.index];
    float para[6];
    for (int p = 0; p < 6; ++p) para[p] = cell.m_Para[p].m_fMean;
    CTimingDataCoef delay, outslp;
    CStatSlope noSlope, dDelay, dSlope;
    FinDelay(g->m_CellType, para[0], para[1], para[2], para[3], para[4], para[5], temp,
             g->m_pDrvPort->m_dLoad, g->m_pDrvPort->m_dRLoad, slope, noSlope, dDelay, dSlope,
             g->m_fGateSize, delay, outslp);
    arrival += (delay.Tr + delay.Tf) * 0.5f;
    const std::string sink = k < 3 ? std::string(chain[k + 1]) + "-in1" : "PON4";
    arrival += ckt.FindNet(std::string("net") + chain[k])->GetDelay(sink);
    slope.Tr = outslp.Tr;
    slope.Tf = outslp.Tf;
  }
  trees.Clear();

  // The statistical run, in a scratch folder for its floorplan files.
  trees.ReadTrees(dir + "/chain.tre");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  timing.StatTiming();
  timing.ComputeCriticality();
  ASSERT_EQ(chdir(cwd), 0);

  const CDelayPC& end = ckt.FindPO("PON4")->m_StatPathDelay;
  EXPECT_GT(arrival, 10.0f);  // four gates and five wires, ps
  EXPECT_NEAR(timing.m_DelayMu, arrival, 1e-4 * arrival);
  EXPECT_EQ(timing.m_DelayMu, end.m_fMean);
  double sq = 0;
  int rows = 0;
  for (const auto& row : end.m_vCoefPC) {
    rows += !row.empty();
    for (float a : row) sq += static_cast<double>(a) * a;
  }
  sq += end.m_fCoefInter[0] * end.m_fCoefInter[0] + end.m_fCoefInter[1] * end.m_fCoefInter[1];
  sq += end.m_fCoefRand * end.m_fCoefRand;
  if (end.m_CoefInd) sq += end.m_CoefInd->CalVar();
  EXPECT_EQ(rows, 12);  // devices and both metal groups all move the delay
  EXPECT_GT(timing.m_DelaySig, 0.0);
  EXPECT_NEAR(timing.m_DelaySig, std::sqrt(sq), 1e-5 * std::sqrt(sq));

  // Every pin decides its gate; every gate lies on the one path.
  for (const char* name : chain) {
    EXPECT_EQ(ckt.FindInst(name)->FindPort("in1")->m_atp, 1.0f) << name;
    EXPECT_EQ(ckt.FindInst(name)->m_criticality, 1.0f) << name;
  }
  EXPECT_EQ(timing.m_critical_gatelist, (std::vector<std::string>{"N4", "N3", "N2", "N1"}));
  // Powers are positive and the floorplan was written.
  EXPECT_GT(timing.m_DynamicMu, 0.0);
  EXPECT_GT(timing.m_LeakageMu, 0.0);
  EXPECT_GT(timing.m_LeakageSig, 0.0);
  EXPECT_TRUE(std::ifstream(dir + "/circuit.flp").good());
  // The per-run data are released: no level weights, no trees.
  EXPECT_TRUE(model.m_GridPerc.empty());
  EXPECT_EQ(ckt.FindNet("netN1")->m_pTree, nullptr);
  std::filesystem::remove_all(dir);
}

}  // namespace
