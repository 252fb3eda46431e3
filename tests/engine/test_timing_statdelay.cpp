// Statistical gate delay against the deterministic model that the Monte Carlo run
// evaluates: every coefficient of a gate's delay and transition-time forms must be
// the derivative of that model with respect to one parameter in one grid cell,
// each cell counted once, and the statistical circuit delay sigma must then be
// the linear sigma of the deterministic circuit delay.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/define.h"
#include "device/finfetlibrary.h"
#include "forms/cdfnorm.h"
#include "forms/delaypc.h"
#include "forms/sensitivity.h"
#include "forms/timingdata.h"
#include "interconnect/tree.h"
#include "interconnect/treelist.h"
#include "evaluation/sampler.h"
#include "netlist/bench_reader.h"
#include "netlist/ckt.h"
#include "netlist/lib.h"
#include "netlist/module_lib_reader.h"
#include "engine/timing.h"
#include "support/design_fixture.h"
#include "variation/corrmodel.h"
#include "variation/grid.h"

namespace {

const std::string kSrc = CORVANE_SOURCE_DIR;
constexpr float kTemp = 300.0f;

void Write(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
}

// A circuit written to a scratch folder of its own and loaded as the driver does,
// with the placement and trees read and the grid laid over the die.
struct Loaded {
  std::string dir;
  std::unique_ptr<CDesign> design;
  CCkt* ckt = nullptr;
  CCorrModel* model = nullptr;
  CTreeList* trees = nullptr;
  CTiming* timing = nullptr;

  Loaded(const std::string& bench, const std::string& gates, const std::string& pl,
         const std::string& tre, int grid, int levels) {
    std::string pattern = ::testing::TempDir() + "/corvane_statdelay_XXXXXX";
    EXPECT_NE(mkdtemp(&pattern[0]), nullptr);
    dir = pattern;
    Write(dir + "/t.bench", bench);
    Write(dir + "/t.bench.gates", gates);
    Write(dir + "/out.pl", pl);
    Write(dir + "/t.tre", tre);
    design = CDesign::Load(testdesign::InFolder(dir, "t"), testdesign::Grid(grid, levels, false, kTemp));
    ckt = &design->Ckt();
    model = &design->CorrModel();
    trees = &design->Trees();
    timing = &design->Timing();
    design->ReadLayout();
    model->Init(ckt);
    trees->SetWireGrid();
  }
  ~Loaded() { std::filesystem::remove_all(dir); }

  int Cells() const { return model->m_iGridSizeX * model->m_iGridSizeY; }
};

// The deterministic (Monte Carlo) evaluation at the parameters of a sample table
// m_pMatrix[p][cell]: pin capacitances, wire parasitics and Elmore delays.
void LoadSample(Loaded& c, CMonte& sample) {
  c.timing->ClearPara();
  c.timing->MonteUdtPinCap(sample, 0);
  c.trees->CalRC(sample.m_pMatrix, 1);
  c.trees->CalDelay();
}

// Sample table at the cell means.
void SetMeans(const Loaded& c, CMonte& sample) {
  for (int p = 0; p < NUMPARA; ++p)
    for (int g = 0; g < c.Cells(); ++g) sample.m_pMatrix[p][g] = c.model->m_pGrid[g].m_Para[p].m_fMean;
}

// Central difference of f with parameter p of cell g moved by +/- h from its mean.
double CentralDifference(const Loaded& c, CMonte& sample, int p, int g, float h,
                         const std::function<double()>& f) {
  const float mean = c.model->m_pGrid[g].m_Para[p].m_fMean;
  sample.m_pMatrix[p][g] = mean + h;
  const double up = f();
  sample.m_pMatrix[p][g] = mean - h;
  const double dn = f();
  sample.m_pMatrix[p][g] = mean;
  return (up - dn) / (static_cast<double>(mean + h) - static_cast<double>(mean - h));
}

// N1 drives N2 and N3 over a net that leaves the gate's cell in two directions,
// so that its wires and its sink pins lie in several cells of a 4 x 4 grid.
Loaded MakeFanout() {
  return Loaded("INPUT(a)\nOUTPUT(N2)\nOUTPUT(N3)\nN1 = NOT(a)\nN2 = NOT(N1)\nN3 = NOT(N1)\n",
                "N1 not_x2\nN2 not_x1\nN3 not_x4\n",
                "UCLA pl 1.0\n# fanout\n\n\n"
                "N1\t2\t2 : N\nN2\t30\t2 : N\nN3\t4\t14 : N\n"
                "a\t-2\t0 : N\nPON2\t36\t0 : N\nPON3\t-2\t18 : N\n",
                "TREE neta\nPin 1 source -10000 10000 0\nPin 2 sink 30000 40000 1\nENDTREE\n"
                "TREE netN1\nPin 1 source 30000 40000 0\nPin 2 steiner 310000 40000 1\n"
                "Pin 3 sink 310000 50000 2\nPin 4 steiner 30000 150000 1\n"
                "Pin 5 sink 50000 150000 4\nENDTREE\n"
                "TREE netN2\nPin 1 source 310000 50000 0\nPin 2 sink 370000 10000 1\nENDTREE\n"
                "TREE netN3\nPin 1 source 50000 150000 0\nPin 2 sink -10000 190000 1\nENDTREE\n",
                4, 3);
}

// Squared distance and squared length of two forms' coefficient rows for one
// parameter (missing rows count as zero).
void RowDistance(const CDelayPC& got, const CDelayPC& want, int p, double& d2, double& w2) {
  d2 = w2 = 0.0;
  const CRowView a = p < static_cast<int>(got.m_vCoefPC.size()) ? got.m_vCoefPC[p] : CRowView();
  const CRowView b = p < static_cast<int>(want.m_vCoefPC.size()) ? want.m_vCoefPC[p] : CRowView();
  for (size_t k = 0; k < std::max(a.size(), b.size()); ++k) {
    const double x = k < a.size() ? a[k] : 0.0, y = k < b.size() ? b[k] : 0.0;
    d2 += (x - y) * (x - y);
    w2 += y * y;
  }
}

// A plain pass takes a pin delay's sigma only where it can be read: when the
// pin's arrival has no rows, the candidate is a copy of the delay.
TEST(StatGateDelay, DelayCopiedWholeByItsCandidateHasItsSigma) {
  Loaded c = MakeFanout();
  c.model->UdtGridPC();
  c.timing->UdtInstPinCap();
  CInst* n1 = c.ckt->FindInst("N1");
  CPort* in1 = n1->FindPort("in1");
  CTree* tree = c.ckt->FindNet("netN1")->m_pTree;
  tree->StatCalNodeRC(tree->m_pSrcNode, kTemp);
  in1->m_StatPathDelay = CDelayPC();  // no rows: an ideal wire from a start point
  {
    CSigmaBatch sums;
    c.timing->StatInstDelay(n1->m_pDrvPort, n1->m_StatTrTfHash, sums, false);
  }
  const CDelayPC& delay = n1->m_StatDelayHash["in1"];
  ASSERT_TRUE(delay.HasRows());
  EXPECT_GT(delay.m_fSigma, 0.0f);
  EXPECT_FLOAT_EQ(delay.m_fSigma, delay.CalSigma());
}

TEST(StatGateDelay, EveryCellsCoefficientIsTheModelsDerivative) {
  Loaded c = MakeFanout();
  c.model->UdtGridPC();
  c.timing->UdtInstPinCap();
  CInst* n1 = c.ckt->FindInst("N1");
  CPort* in1 = n1->FindPort("in1");
  CPort* out = n1->m_pDrvPort;
  CTree* tree = c.ckt->FindNet("netN1")->m_pTree;
  tree->StatCalNodeRC(tree->m_pSrcNode, kTemp);
  // The load spans several cells, and not only the gate's own.
  const CGridLoadDerv& load = tree->m_pSrcNode->m_StatCapDerv;
  ASSERT_GE(load.m_mGridDerv.size(), 3u);

  // A ramp at the input (the ramp's own variation is another test's concern).
  const float tinR = 12.0f, tinF = 15.0f;
  in1->m_StatInSlope.m_RiseTime.m_fMean = tinR;
  in1->m_StatInSlope.m_FallTime.m_fMean = tinF;
  c.timing->StatInstDelay(out, n1->m_StatTrTfHash);
  const CDelayPC* got[4] = {&n1->m_StatTrTfHash["in1"].m_RiseTime,
                            &n1->m_StatTrTfHash["in1"].m_FallTime, &in1->m_StatSlope.m_RiseTime,
                            &in1->m_StatSlope.m_FallTime};

  // The same gate evaluated as the Monte Carlo run does.
  CMonte sample;
  sample.Init(c.model->m_iGridSizeX, c.model->m_iGridSizeY, c.model, NUMPARA);
  SetMeans(c, sample);
  CPort* pi = c.ckt->FindPI("a");
  auto eval = [&](int which) {
    LoadSample(c, sample);
    pi->m_OutSlope.Tr = tinR;
    pi->m_OutSlope.Tf = tinF;
    c.timing->MonteUdtInstDelay(n1, &sample, 0);
    const CTimingData& d = n1->m_DelayHash["in1"];
    const CTimingData& s = in1->m_OutSlope;
    const float v[4] = {d.Tr, d.Tf, s.Tr, s.Tf};
    return static_cast<double>(v[which]);
  };
  for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k]->m_fMean, static_cast<float>(eval(k))) << k;

  // Finite differences per cell and parameter, projected on the same components.
  const char* names[4] = {"rise delay", "fall delay", "rise transition", "fall transition"};
  for (int k = 0; k < 4; ++k) {
    CGridDelayCoef fd;
    for (int g = 0; g < c.Cells(); ++g) {
      CDelayCoef d;
      bool any = false;
      for (int p = 0; p < NUMPARA; ++p) {
        const float h = 0.2f * c.model->m_pGrid[g].m_Para[p].m_fSigma;
        d.m_pCoef[p] = static_cast<float>(CentralDifference(c, sample, p, g, h, [&] { return eval(k); }));
        any = any || d.m_pCoef[p] != 0.0f;
      }
      if (any) fd.InsertCoef(g, d);
    }
    CDelayPC want;
    want.GridCoef2PC(fd, c.model->m_pGrid);
    want.m_fSigma = want.CalSigma();
    ASSERT_GT(want.m_fSigma, 0.0f);
    EXPECT_NEAR(got[k]->m_fSigma, want.m_fSigma, 2e-3 * want.m_fSigma) << names[k];
    // Parameter by parameter: the device rows (gate and sink pins) and the wire rows.
    for (int p = 0; p < NUMPARA; ++p) {
      double d2, w2;
      RowDistance(*got[k], want, p, d2, w2);
      EXPECT_LE(std::sqrt(d2), 3e-3 * std::sqrt(w2) + 1e-4 * want.m_fSigma)
          << names[k] << ", parameter " << p << ": |want| " << std::sqrt(w2);
    }
  }
}

// On a 1 x 1 grid every parameter is one variable. An inverter chain whose first
// gate also drives a short branch, small gates driving large ones so that the
// loads carry a good part of the variation: the long path dominates the maximum at the end
// points so completely that Clark's maximum returns it unchanged, and the circuit
// delay form is the sum of gate and wire forms along it. Its sigma must be the
// root-sum-square of the central differences of the deterministic circuit delay
// times the parameter sigmas of the Monte Carlo sampler.
TEST(StatGateDelay, CircuitSigmaIsTheLinearSigmaOfTheDeterministicDelay) {
  Loaded c("INPUT(a)\nOUTPUT(N4)\nOUTPUT(N5)\nN1 = NOT(a)\nN2 = NOT(N1)\nN3 = NOT(N2)\n"
           "N4 = NOT(N3)\nN5 = NOT(N1)\n",
           "N1 not_x1\nN2 not_x16\nN3 not_x1\nN4 not_x16\nN5 not_x16\n",
           "UCLA pl 1.0\n# chain\n\n\n"
           "N1\t2\t2 : N\nN2\t30\t2 : N\nN3\t30\t14 : N\nN4\t4\t14 : N\nN5\t4\t8 : N\n"
           "a\t-2\t0 : N\nPON4\t-2\t16 : N\nPON5\t-2\t8 : N\n",
           "TREE neta\nPin 1 source -10000 10000 0\nPin 2 sink 30000 40000 1\nENDTREE\n"
           "TREE netN1\nPin 1 source 30000 40000 0\nPin 2 steiner 310000 40000 1\n"
           "Pin 3 sink 310000 45000 2\nPin 4 steiner 30000 90000 1\n"
           "Pin 5 sink 50000 90000 4\nENDTREE\n"
           "TREE netN2\nPin 1 source 310000 45000 0\nPin 2 sink 310000 160000 1\nENDTREE\n"
           "TREE netN3\nPin 1 source 310000 160000 0\nPin 2 steiner 50000 160000 1\n"
           "Pin 3 sink 50000 165000 2\nENDTREE\n"
           "TREE netN4\nPin 1 source 50000 165000 0\nPin 2 sink -10000 170000 1\nENDTREE\n"
           "TREE netN5\nPin 1 source 50000 90000 0\nPin 2 sink -10000 90000 1\nENDTREE\n",
           1, 1);

  // Deterministic circuit delay as the Monte Carlo run evaluates it.
  CMonte sample;
  sample.Init(1, 1, c.model, NUMPARA);
  sample.CopyMatrix();
  SetMeans(c, sample);
  auto delay = [&] {
    LoadSample(c, sample);
    c.timing->Pert(-1, 0, &sample);
    return static_cast<double>(c.timing->m_fMaxDelay);
  };
  const double nominal = delay();
  double var = 0.0;
  for (int p = 0; p < NUMPARA; ++p) {
    const double sigma = std::sqrt(sample.m_pCov[p][0]);
    ASSERT_GT(sigma, 0.0) << p;
    const double d = CentralDifference(c, sample, p, 0, static_cast<float>(0.1 * sigma), delay);
    var += d * sigma * d * sigma;
  }
  const double linear = std::sqrt(var);

  // The statistical run (it writes its floorplan files into the working folder).
  c.trees->Clear();
  c.trees->ReadTrees(c.dir + "/t.tre");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(c.dir.c_str()), 0);
  c.timing->StatTiming();
  ASSERT_EQ(chdir(cwd), 0);

  EXPECT_GT(linear, 0.01 * nominal);
  EXPECT_NEAR(c.timing->m_DelayMu, nominal, 1e-4 * nominal);
  EXPECT_NEAR(c.timing->m_DelaySig, linear, 1e-3 * linear);
}

}  // namespace
