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

const std::string kSrc = CORVANE_SOURCE_DIR;

void Write(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
}

// PI a -> N1 -> N2 -> N3 -> N4 -> PO, sizes 1, 2, 4, 1, placed around a 40 x 20 die
// so that the gates and wires fall into different cells of a 2 x 2 grid.
std::string MakeChain() {
  // A folder of its own: test programs of several builds may run at once.
  std::string pattern = ::testing::TempDir() + "/corvane_chain_XXXXXX";
  const char* made = mkdtemp(&pattern[0]);
  EXPECT_NE(made, nullptr);
  const std::string dir = pattern;
  Write(dir + "/chain.bench",
        "INPUT(a)\nOUTPUT(N4)\nN1 = NOT(a)\nN2 = NOT(N1)\nN3 = NOT(N2)\nN4 = NOT(N3)\n");
  Write(dir + "/chain.bench.gates", "N1 not_x1\nN2 not_x2\nN3 not_x4\nN4 not_x1\n");
  Write(dir + "/out.pl",
        "UCLA pl 1.0\n# chain\n\n\n"
        "N1\t2\t2 : N\nN2\t30\t2 : N\nN3\t30\t14 : N\nN4\t4\t14 : N\n"
        "a\t-2\t0 : N\nPON4\t-2\t16 : N\n");
  // Tree coordinates in units of 1e-4 placement units; bends are internal points.
  Write(dir + "/chain.tre",
        "TREE neta\nPin 1 source -10000 10000 0\nPin 2 sink 30000 40000 1\nENDTREE\n"
        "TREE netN1\nPin 1 source 30000 40000 0\nPin 2 steiner 310000 40000 1\n"
        "Pin 3 sink 310000 45000 2\nENDTREE\n"
        "TREE netN2\nPin 1 source 310000 45000 0\nPin 2 sink 310000 160000 1\nENDTREE\n"
        "TREE netN3\nPin 1 source 310000 160000 0\nPin 2 steiner 50000 160000 1\n"
        "Pin 3 sink 50000 165000 2\nENDTREE\n"
        "TREE netN4\nPin 1 source 50000 165000 0\nPin 2 sink -10000 170000 1\nENDTREE\n");
  return dir;
}

TEST(StatChain, DelayIsTheSumOfItsStages) {
  const std::string dir = MakeChain();
  const float temp = 300.0f;
  auto design = CDesign::Load(testdesign::InFolder(dir, "chain"), testdesign::Grid(2, 2, false, temp));
  CCkt& ckt = design->Ckt();
  CCorrModel& model = design->CorrModel();
  CTreeList& trees = design->Trees();
  CTiming& timing = design->Timing();
  // Deterministic pass at the mean parameters: nominal wire parasitics and Elmore
  // delays, the device-only gate model, step input at the primary input.
  design->ReadLayout();
  model.Init(&ckt);
  trees.SetWireGrid();
  timing.UdtInstPinCap();
  trees.CalRC(nullptr, 0);
  trees.CalDelay();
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
