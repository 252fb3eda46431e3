// Wire parasitics and (statistical) Elmore delay on segmented routing trees.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "netlist/ckt.h"
#include "variation/corrmodel.h"
#include "common/define.h"
#include "forms/delaypc.h"
#include "common/error.h"
#include "device/finfetlibrary.h"
#include "interconnect/tree.h"
#include "interconnect/treelist.h"
#include "support/testutil.h"

namespace {

constexpr float kTemp = 300.0f;

std::string WriteFile(const std::string& name, const std::string& text) {
  return testutil::WriteScratch(name, text);
}

// Net netA on a 4 x 4 grid of 10 x 10 cells, driven by primary input A:
//
//   1 source (5,5) --- 2 (5,25) --- 3 G1.in1 (25,25)
//        |                 `------- 4 G2.in1 (5,35) --- 5 POZ (12,35)
//        `--- 6 G3.in2 (35,5)
//
// Node 4 is a sink in the middle of a path; edges cross cell borders both
// ways and lie on both layers.
struct Fixture {
  CCkt ckt{nullptr};
  CCorrModel model{4, 4, 2};
  CTreeList list{&ckt};
  CNet* net = nullptr;
  std::vector<CPort*> sinks;  // G1.in1, G2.in1, POZ, G3.in2

  explicit Fixture(const std::string& tree =
                       "TREE netA\nPin 1 source 50000 50000 0\nPin 2 steiner 50000 250000 1\n"
                       "Pin 3 sink 250000 250000 2\nPin 4 sink 50000 350000 2\n"
                       "Pin 5 sink 120000 350000 4\nPin 6 sink 350000 50000 1\nENDTREE\n") {
    ckt.m_LowLeft = Loc{0.0f, 0.0f};
    ckt.m_UpRight = Loc{40.0f, 40.0f};
    model.UdtDelta(ckt.m_LowLeft, ckt.m_UpRight, 1.0f, 1.0f);
    model.UdtCorrMatrix2();
    list.SetPtCorrModel(&model);
    net = ckt.InsertNet("netA", external);
    // Connected in reverse so that the list reads G1, G2, POZ, G3, A.
    net->InsertConn(net, nullptr, ckt.InsertPI("A"), true);
    sinks.resize(4);
    sinks[3] = Gate("G3", GateKind::Nor, "in2", Loc{35, 5});
    sinks[2] = ckt.InsertPO("POZ");
    net->InsertConn(net, nullptr, sinks[2], false);
    sinks[1] = Gate("G2", GateKind::Not, "in1", Loc{5, 35});
    sinks[0] = Gate("G1", GateKind::Nand, "in1", Loc{25, 25});
    list.ReadTrees(WriteFile("tree_rc.tre", tree));
    list.SetWireGrid();
    SetPinCaps();
  }

  CPort* Gate(const std::string& name, GateKind kind, const std::string& pin, Loc at) {
    CInst* inst = ckt.InsertInst(name, kind);
    inst->Insert("out", PinDir::Output);
    CPort* port = inst->Insert(pin, PinDir::Input);
    inst->m_Loc = at;
    inst->m_Grid.x = static_cast<int>(at.x / 10);
    inst->m_Grid.y = static_cast<int>(at.y / 10);
    inst->m_Grid.index = inst->m_Grid.x + 4 * inst->m_Grid.y;
    net->InsertConn(net, inst, port, false);
    return port;
  }

  // Input capacitance of every sink gate from its cell's device parameters
  // (the linear temperature-corrected model); primary outputs load 2 fF.
  void SetPinCaps() {
    for (CPort* port : sinks) {
      CInst* inst = port->m_Conn->m_ConnInst;
      if (!inst) {
        port->SetPinCap(2.0f);
        continue;
      }
      float c[7];
      parameterSelectTemp(inst->m_fGateSize, kTemp, inst->m_CellType, INPUTCAP, c);
      const CGrid& cell = model.m_pGrid[inst->m_Grid.index];
      float cap = c[0];
      for (int i = 0; i < 6; ++i) cap += c[i + 1] * cell.m_Para[i].m_fMean;
      port->SetPinCap(cap);
    }
  }

  CTree* Tree() const { return net->m_pTree; }

  // Nominal delays of all sinks at the cells' current means.
  std::vector<float> NominalDelays(int option = 0, float** sample = nullptr,
                                  const CCorner& corner = CCorner::Mean()) {
    SetPinCaps();
    list.CalRC(sample, option, corner);
    list.CalDelay();
    std::vector<float> d;
    for (CPort* port : sinks) d.push_back(net->GetDelay(SinkName(port)));
    return d;
  }
};

// Independent Elmore oracle: sum over the path of R_e (C_e / 2 + C_below).
double SubCap(const CTreeNode* n) {
  double c = (n->m_pConnPort && n->m_pParent) ? n->m_pConnPort->GetPinCap() : 0.0;
  for (const auto& e : n->m_lChild) c += e.second.m_fCap + SubCap(e.second.m_pToNode);
  return c;
}

double OracleDelay(const CTreeNode* sink) {
  double d = 0.0;
  for (const CTreeNode* n = sink; n->m_pParent; n = n->m_pParent) {
    const CTreeEdge& e = n->m_pParent->m_lChild.at(n->m_iId);
    d += e.m_fRes * (e.m_fCap / 2 + SubCap(n));
  }
  return d;
}

}  // namespace

TEST(WireModel, GoldenSegment) {
  float r = 0, c = 0;
  CalWireRC(1.0f, 0.032f, 0.0576f, 0.0544f, 0.032f, r, c);
  EXPECT_NEAR(r, 0.0271267, 5e-8);
  EXPECT_NEAR(c, 0.00103858, 5e-9);
}

TEST(TreeDelay, TwoNodeTree) {
  Fixture f("TREE netA Pin 1 source 10000 10000 0 Pin 3 sink 30000 10000 1 "
            "Pin 4 sink 10000 10000 1 Pin 5 sink 10000 10000 1 Pin 6 sink 10000 10000 1");
  f.NominalDelays();
  float r = 0, c = 0;
  CalWireRC(0.2f, ParaMean[9], ParaMean[10], ParaMean[11], MtlSpace[1], r, c);  // horizontal: M2
  const float cp = f.sinks[0]->GetPinCap();
  EXPECT_FLOAT_EQ(f.net->GetDelay("G1-in1"), r * (c / 2 + cp));
  EXPECT_EQ(f.net->GetDelay("POZ"), 0.0f);  // zero-length edges
  const CPort* drv = f.ckt.FindPI("A");
  float pins = 0;
  for (CPort* p : f.sinks) pins += p->GetPinCap();
  EXPECT_NEAR(drv->m_dLoad, c + pins, 1e-6);
  EXPECT_FLOAT_EQ(drv->m_dRLoad, r);
}

TEST(TreeDelay, BranchesAndMidPathSinkMatchTheElmoreSum) {
  Fixture f;
  const std::vector<float> d = f.NominalDelays();
  for (size_t i = 0; i < f.sinks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(d[i], 0.0f);
    EXPECT_NEAR(d[i], OracleDelay(f.sinks[i]->m_pTreeNode), 1e-5 * d[i]);
  }
  // The mid-path sink G2 is reached before POZ below it.
  EXPECT_LT(d[1], d[2]);
  EXPECT_NEAR(f.ckt.FindPI("A")->m_dLoad, SubCap(f.Tree()->m_pSrcNode), 1e-5);
}

TEST(TreeDelay, GeometrySources) {
  Fixture f;
  const std::vector<float> nominal = f.NominalDelays(0);
  const float load = f.ckt.FindPI("A")->m_dLoad;
  const float rload = f.ckt.FindPI("A")->m_dRLoad;

  // A sample equal to the cell means gives the nominal values.
  std::vector<std::vector<float>> rows(NUMPARA, std::vector<float>(16));
  std::vector<float*> mat(NUMPARA);
  for (int p = 0; p < NUMPARA; ++p) {
    for (int g = 0; g < 16; ++g) rows[p][g] = f.model.m_pGrid[g].m_Para[p].m_fMean;
    mat[p] = rows[p].data();
  }
  EXPECT_EQ(f.NominalDelays(1, mat.data()), nominal);

  // Ideal wires: no delay, the load is the pins alone.
  for (float d : f.NominalDelays(3)) EXPECT_EQ(d, 0.0f);
  float pins = 0;
  for (CPort* p : f.sinks) pins += p->GetPinCap();
  EXPECT_NEAR(f.ckt.FindPI("A")->m_dLoad, pins, 1e-6);
  EXPECT_EQ(f.ckt.FindPI("A")->m_dRLoad, 0.0f);

  // Wider and thicker wires (mean + 3 sigma): less resistance, more capacitance.
  CCorner wide = CCorner::Mean();
  for (int p : {6, 7, 9, 10}) wide.m_iType[p] = PARATYPE_PLUS3S;
  f.NominalDelays(0, nullptr, wide);
  EXPECT_LT(f.ckt.FindPI("A")->m_dRLoad, rload);
  EXPECT_GT(f.ckt.FindPI("A")->m_dLoad, load);

  // Independent draws move the wires away from the nominal geometry.
  f.NominalDelays(2);
  EXPECT_GT(f.ckt.FindPI("A")->m_dRLoad, 0.0f);
  EXPECT_NE(f.ckt.FindPI("A")->m_dRLoad, rload);

  EXPECT_THROW(f.list.CalRC(nullptr, 4), CError);
}

TEST(TreeDelay, LeafWithoutPinNamesTheNet) {
  Fixture f("TREE netA Pin 1 source 50000 50000 0 Pin 3 sink 250000 250000 1 Pin 4 sink 1 1 1 "
            "Pin 5 sink 2 2 1 Pin 6 sink 3 3 1 Pin 9 steiner 50000 90000 1");
  for (auto run : std::vector<std::function<void()>>{
           [&] { f.NominalDelays(); },
           [&] { f.Tree()->StatCalNodeRC(f.Tree()->m_pSrcNode, kTemp); }}) {
    try {
      run();
      FAIL() << "no error";
    } catch (const CError& e) {
      EXPECT_NE(std::string(e.what()).find("\"netA\""), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("leaf node 9"), std::string::npos) << e.what();
    }
  }
}

// The statistical Elmore delay: its mean is the nominal delay at the mean
// geometry, and each derivative it carries matches a central difference of
// the nominal delay with that one parameter of that one cell moved.
TEST(TreeStatDelay, MeanAndEveryDerivativeMatchTheNominalComputation) {
  Fixture f;
  const std::vector<float> nominal = f.NominalDelays();
  CTree* tree = f.Tree();

  std::vector<CGridDelayCoef> stat;
  tree->StatCalNodeRC(tree->m_pSrcNode, kTemp);
  EXPECT_NEAR(f.ckt.FindPI("A")->m_mLoadDerv.m_fTotCap, f.ckt.FindPI("A")->m_dLoad, 1e-6);
  for (CPort* port : f.sinks) {
    tree->StatCal2NodeDelay(tree->m_pSrcNode, port->m_pTreeNode);
    stat.push_back(tree->m_pSrcNode->m_StatDelay);
  }
  for (size_t i = 0; i < f.sinks.size(); ++i)
    EXPECT_NEAR(stat[i].m_fMean, nominal[i], 1e-6 * nominal[i]) << i;

  size_t checked = 0;
  for (int g = 0; g < 16; ++g) {
    for (int p = 0; p < NUMPARA; ++p) {
      float& mean = f.model.m_pGrid[g].m_Para[p].m_fMean;
      const float base = mean;
      const float h = base * 1e-3f;
      mean = base + h;
      const std::vector<float> up = f.NominalDelays();
      mean = base - h;
      const std::vector<float> down = f.NominalDelays();
      mean = base;
      const float step = (base + h) - (base - h);
      for (size_t i = 0; i < f.sinks.size(); ++i) {
        const double fd = (static_cast<double>(up[i]) - down[i]) / step;
        const auto it = stat[i].m_mGridCoef.find(g);
        const double an = it == stat[i].m_mGridCoef.end() ? 0.0 : it->second.m_pCoef[p];
        // Float delays of ~1e-3 relative change: allow the rounding of the
        // difference quotient plus 1% of the derivative.
        const double tol = 2e-7 * nominal[i] / (h / base) / base + 0.01 * std::fabs(an);
        EXPECT_NEAR(an, fd, tol) << "sink " << i << " cell " << g << " parameter " << p;
        if (an != 0.0) ++checked;
      }
    }
  }
  // Wire geometry of several cells on both layers and device parameters of
  // every sink gate were exercised.
  EXPECT_GT(checked, 60u);
}

TEST(TreeStatDelay, CanonicalFormsPerSinkAndCleanUp) {
  Fixture f;
  const std::vector<float> nominal = f.NominalDelays();
  f.model.UdtGridPC();
  CTree* tree = f.Tree();
  tree->StatCalNodeRC(tree->m_pSrcNode, kTemp);
  tree->StatCalDelay();
  for (size_t i = 0; i < f.sinks.size(); ++i) {
    const CDelayPC& form = *f.net->GetStatDelay(SinkName(f.sinks[i]));
    EXPECT_NEAR(form.m_fMean, nominal[i], 1e-6 * nominal[i]);
    EXPECT_GT(form.m_fSigma, 0.0f);
    EXPECT_LT(form.m_fSigma, 0.5f * form.m_fMean);
  }
  for (const auto& e : tree->m_NodeMap) {
    EXPECT_TRUE(e.second->m_StatDelay.m_mGridCoef.empty());
    for (const auto& c : e.second->m_lChild) EXPECT_TRUE(c.second.m_StatCapDerv.m_mGridDerv.empty());
  }
}
