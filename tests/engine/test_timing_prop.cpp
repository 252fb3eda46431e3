// Statistical propagation at one gate (candidates, decision probabilities, output
// transition mixture), the end-point maximum, the critical path, criticality and
// the report.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "forms/cdfnorm.h"
#include "netlist/ckt.h"
#include "forms/delaypc.h"
#include "engine/timing.h"
#include "support/form_compare.h"
#include "support/timing_fixture.h"

namespace {

class NormTables : public ::testing::Environment {
 public:
  void SetUp() override {
    readCdfN01(std::string(CORVANE_SOURCE_DIR) + "/examples/NORMTBL/");
    readPdfN01(std::string(CORVANE_SOURCE_DIR) + "/examples/NORMTBL/");
  }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new NormTables);

// A form over 2 parameters x 3 components (all other rows empty), with a private
// coefficient.
CDelayPC Form(float mean, CoefRow row0, CoefRow row1, float rand = 0.0f) {
  CDelayPC f;
  f.m_vCoefPC.resize(12);
  f.m_vCoefPC[0] = std::move(row0);
  f.m_vCoefPC[1] = std::move(row1);
  f.m_fCoefRand = rand;
  f.m_fMean = mean;
  f.m_fSigma = f.CalSigma();
  return f;
}

void ExpectSameForm(const CDelayPC& a, const CDelayPC& b) { ExpectSameBits(a, b); }

TEST(StatMax, TournamentPairsInOrderAndFoldsTheOddOneIn) {
  const CDelayPC e1 = Form(100, {1, 2, 0}, {0, 1, 1});
  const CDelayPC e2 = Form(101, {0, 2, 1}, {1, 0, 1}, 0.5f);
  const CDelayPC e3 = Form(100.5f, {1, 1, 1}, {1, 1, 0});
  const CDelayPC e4 = Form(99, {2, 0, 0}, {0, 0, 2});

  ExpectSameForm(CTiming::StatMax({&e1}), e1);

  CDelayPC m12, m34, expect3, expect4;
  m12.StatMax2v(e1, e2);
  m34.StatMax2v(e3, e4);
  // Three: the left-over third input against the maximum of the first pair.
  expect3.StatMax2v(e3, m12);
  ExpectSameForm(CTiming::StatMax({&e1, &e2, &e3}), expect3);
  // Four: pairs of inputs, then the pair of results.
  expect4.StatMax2v(m12, m34);
  ExpectSameForm(CTiming::StatMax({&e1, &e2, &e3, &e4}), expect4);
}

// A two-input gate whose pins carry given arrival forms and zero gate delays, and
// whose per-pin output transitions are told apart by their means.
struct TwoInputGate {
  CktBuilder b;
  CTiming timing{&b.ckt, nullptr, nullptr, 1.0f, 300.0f};
  CInst* g;
  CPort *in1, *in2, *out;

  TwoInputGate(const CDelayPC& arr1, const CDelayPC& arr2) {
    b.PI("a");
    b.PI("b");
    g = b.Gate("G", "NAND", {"a", "b"});
    b.PO("G");
    b.Finish();
    in1 = g->FindPort("in1");
    in2 = g->FindPort("in2");
    out = g->FindPort("out");
    in1->m_StatPathDelay = arr1;
    in2->m_StatPathDelay = arr2;
    in1->m_StatSlope.m_RiseTime = Form(11, {1, 0, 0}, {});
    in1->m_StatSlope.m_FallTime = Form(12, {0, 1, 0}, {});
    in2->m_StatSlope.m_RiseTime = Form(21, {0, 0, 1}, {});
    in2->m_StatSlope.m_FallTime = Form(22, {}, {1, 0, 0});
  }
  void Run() {
    CTiming::CandMap cand;
    CTiming::CandRowDot dot;
    timing.StatPathDelay(out, cand, dot);
    timing.ComputePortATP(cand, dot);
    timing.StatInstOutSlope(out, cand, dot);
  }
};

TEST(GateCandidates, IdenticalCandidatesShareTheDecisionButNotTheSlope) {
  const CDelayPC arr = Form(50, {1, 2, 3}, {0, 1, 0});
  TwoInputGate t(arr, arr);
  t.Run();
  EXPECT_FLOAT_EQ(t.in1->m_atp, 0.5f);
  EXPECT_FLOAT_EQ(t.in2->m_atp, 0.5f);
  // The difference has no spread: of exactly tied candidates the first visited
  // takes all the weight of the output transition.
  EXPECT_EQ(t.g->m_pStatCrtPort, t.in1);
  EXPECT_FLOAT_EQ(t.out->m_StatSlope.m_RiseTime.m_fMean, 11.0f);
  EXPECT_FLOAT_EQ(t.out->m_StatSlope.m_FallTime.m_fMean, 12.0f);
  EXPECT_EQ(t.g->m_pCriticalPort, t.in1);
  // max(X, X) = X (up to the rounding of the correlation of X with itself).
  EXPECT_NEAR(t.out->m_StatPathDelay.m_fMean, 50.0f, 1e-3);
  EXPECT_NEAR(t.out->m_StatPathDelay.m_fSigma, arr.m_fSigma, 1e-4);
}

// A plain pass leaves a summed pin arrival's sigma untaken; where the pin's
// delay has no rows the candidate is a copy of the arrival, which must carry its
// sigma then (and the output arrival, the maximum, reads it).
TEST(GateCandidates, ArrivalCopiedWholeTakesItsUntakenSigma) {
  const CDelayPC arr1 = Form(100, {3, 0, 0}, {});
  const CDelayPC arr2 = Form(102, {0, 4, 0}, {});
  TwoInputGate kept(arr1, arr2);
  kept.Run();
  TwoInputGate left(arr1, arr2);
  left.in1->m_StatPathDelay.m_fSigma = 0.0f;
  left.in2->m_StatPathDelay.m_fSigma = 0.0f;
  CUntakenSigmas untaken;
  ASSERT_TRUE(untaken.Add(&left.in1->m_StatPathDelay));
  ASSERT_TRUE(untaken.Add(&left.in2->m_StatPathDelay));
  CTiming::CandMap cand;
  CTiming::CandRowDot dot;
  left.timing.StatPathDelay(left.out, cand, dot, &untaken);
  EXPECT_EQ(left.in1->m_StatPathDelay.m_fSigma, arr1.m_fSigma);
  EXPECT_EQ(left.in2->m_StatPathDelay.m_fSigma, arr2.m_fSigma);
  ExpectSameForm(left.out->m_StatPathDelay, kept.out->m_StatPathDelay);
}

TEST(GateCandidates, LaterInputBeyondThreeSigmaDecidesEverything) {
  TwoInputGate t(Form(10, {1, 0, 0}, {0, 0, 0}), Form(100, {0, 1, 0}, {0, 0, 0}));
  t.Run();
  EXPECT_EQ(t.in1->m_atp, 0.0f);
  EXPECT_EQ(t.in2->m_atp, 1.0f);
  EXPECT_EQ(t.g->m_pCriticalPort, t.in2);
  EXPECT_EQ(t.g->m_pStatCrtPort, t.in2);
  EXPECT_FLOAT_EQ(t.out->m_StatSlope.m_RiseTime.m_fMean, 21.0f);
  EXPECT_FLOAT_EQ(t.out->m_StatSlope.m_FallTime.m_fMean, 22.0f);
  // The weights are 0 and 1, so the sigma is the later pin's.
  EXPECT_FLOAT_EQ(t.out->m_StatSlope.m_RiseTime.m_fSigma, 1.0f);
  EXPECT_FLOAT_EQ(t.out->m_StatPathDelay.m_fMean, 100.0f);
}

TEST(GateCandidates, OverlappingCandidatesMixTheSlopes) {
  // Independent arrivals 100 +- 3 and 102 +- 4: P(in2 later) = Phi(2 / 5).
  TwoInputGate t(Form(100, {3, 0, 0}, {}), Form(102, {0, 4, 0}, {}));
  t.Run();
  const float p1 = 1.0f - norm1v(0.0f, -2.0f, 5.0f);  // in1 exceeds in2
  const float p2 = 1.0f - norm1v(0.0f, 2.0f, 5.0f);
  EXPECT_NEAR(t.in2->m_atp, 0.655422f, 1e-4);
  EXPECT_NEAR(t.in1->m_atp + t.in2->m_atp, 1.0f, 1e-6);
  EXPECT_NEAR(t.out->m_StatSlope.m_RiseTime.m_fMean, 11.0f * p1 + 21.0f * p2, 1e-4);
  EXPECT_EQ(t.g->m_pCriticalPort, t.in2);
  EXPECT_EQ(t.g->m_pStatCrtPort, t.in2);
  EXPECT_GT(t.out->m_StatPathDelay.m_fMean, 102.0f);
}

TEST(GateCandidates, NoPositiveCandidateTakesTheFirstPin) {
  TwoInputGate t{CDelayPC{}, CDelayPC{}};
  t.Run();
  EXPECT_EQ(t.g->m_pCriticalPort, t.in1);
}

TEST(CircuitMax, OneEndPointIsItsOwnArrival) {
  CktBuilder b;
  b.PI("a");
  b.Gate("G", "NOT", {"a"});
  CPort* po = b.PO("G");
  b.Finish();
  CTiming timing(&b.ckt, nullptr, nullptr, 1.0f, 300.0f);
  timing.Levelize();
  timing.InitNoRmFPath();
  po->m_StatPathDelay = Form(42, {1, 1, 0}, {});
  ExpectSameForm(timing.StatCktMax(), po->m_StatPathDelay);
  EXPECT_EQ(timing.FindMaxDelayPort(), po);
}

// PI a -> G1 -> G2 -> PO, PI b -> G3 -> PO, with critical pins set as a run sets them.
struct SmallCircuit {
  CktBuilder b;
  CTiming timing{&b.ckt, nullptr, nullptr, 1.0f, 300.0f};
  SmallCircuit() {
    b.PI("a");
    b.PI("b");
    b.Gate("G1", "NOT", {"a"});
    b.Gate("G2", "NOT", {"G1"});
    b.Gate("G3", "NOT", {"b"});
    b.PO("G2");
    b.PO("G3");
    b.Finish();
    timing.Levelize();
    timing.InitNoRmFPath();
    for (const char* g : {"G1", "G2", "G3"}) {
      CInst* inst = b.ckt.FindInst(g);
      inst->m_pCriticalPort = inst->FindPort("in1");
      inst->FindPort("in1")->m_atp = 1.0f;
    }
  }
};

TEST(CriticalPath, WalksBackFromTheLatestEndPoint) {
  SmallCircuit c;
  c.b.ckt.FindPO("POG2")->m_StatPathDelay.m_fMean = 30;
  c.b.ckt.FindPO("POG3")->m_StatPathDelay.m_fMean = 20;
  c.timing.StoreLongestPath(c.timing.FindMaxDelayPort());
  EXPECT_EQ(c.timing.m_critical_gatelist, (std::vector<std::string>{"G2", "G1"}));
  c.timing.ClearCriticalPath();
  c.b.ckt.FindPO("POG3")->m_StatPathDelay.m_fMean = 31;
  c.timing.StoreLongestPath(c.timing.FindMaxDelayPort());
  EXPECT_EQ(c.timing.m_critical_gatelist, (std::vector<std::string>{"G3"}));
}

TEST(CriticalPath, StopsAtAFlipFlopOutput) {
  CktBuilder b;
  b.PI("a");
  b.Gate("Q", "DFF", {"G2"});
  b.Gate("G1", "NOT", {"Q"});
  b.Gate("G2", "NAND", {"G1", "a"});
  b.PO("G1");
  b.Finish();
  CTiming timing(&b.ckt, nullptr, nullptr, 1.0f, 300.0f);
  timing.Levelize();
  timing.InitNoRmFPath();
  b.ckt.FindInst("G1")->m_pCriticalPort = b.Pin("G1", "in1");
  b.ckt.FindInst("G2")->m_pCriticalPort = b.Pin("G2", "in1");
  timing.StoreLongestPath(b.Pin("Q", "in1"));
  EXPECT_EQ(timing.m_critical_gatelist, (std::vector<std::string>{"G2", "G1"}));
}

TEST(Criticality, SumsDecisionProbabilitiesTimesFanoutCriticality) {
  // G0 drives pin in1 of GA and of GB; GA and GB each drive one primary output,
  // GC drives two, GD the data input of a flip-flop (an end point too).
  struct Case {
    float atpA, atpB, expectG0;
  };
  const Case cases[] = {{0.3f, 0.6f, 0.9f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.25f, 1.25f}};
  for (const Case& c : cases) {
    CktBuilder b;
    b.PI("a");
    b.PI("b");
    b.Gate("G0", "NOT", {"a"});
    b.Gate("GA", "NAND", {"G0", "b"});
    b.Gate("GB", "NOR", {"G0", "b"});
    b.Gate("GC", "NOT", {"b"});
    b.PO("GA");
    b.PO("GB");
    b.PO("GC");
    b.Gate("GD", "NOT", {"b"});
    b.Gate("FF", "DFF", {"GD"});
    CPort* second = b.ckt.InsertPO("POGC2");
    b.Net("GC")->InsertConn(b.Net("GC"), nullptr, second, false);
    b.Finish();
    CTiming timing(&b.ckt, nullptr, nullptr, 1.0f, 300.0f);
    timing.Levelize();
    timing.InitNoRmFPath();
    b.Pin("GA", "in1")->m_atp = c.atpA;
    b.Pin("GB", "in1")->m_atp = c.atpB;
    timing.ComputeCriticality();
    EXPECT_FLOAT_EQ(b.ckt.FindInst("GA")->m_criticality, 1.0f);
    EXPECT_FLOAT_EQ(b.ckt.FindInst("GC")->m_criticality, 2.0f);
    EXPECT_FLOAT_EQ(b.ckt.FindInst("GD")->m_criticality, 1.0f);
    EXPECT_FLOAT_EQ(b.ckt.FindInst("G0")->m_criticality, c.expectG0);
  }
}

TEST(Report, SixLinesInTheStreamDefaultFormat) {
  CktBuilder b;
  CTiming timing(&b.ckt, nullptr, nullptr, 1.0f, 300.0f);
  timing.m_Area = 1234.5f;
  timing.m_StatResult = {123.5, 4.25, 98765.4321, 1500, 2000, 0.125};
  timing.m_power_compute_runtime = 250000;
  timing.m_timing_compute_runtime = 1000000;
  std::ostringstream os;
  timing.Report(os);
  EXPECT_EQ(os.str(),
            "\nArea: 1234.5 um^2\n"
            "timing mean: 123.5 ps\tsigma: 4.25 ps\n"
            "dynamic power mean: 98.7654 uW\tsigma: 1.5 uW\n"
            "leakage power mean: 2 uW\tsigma: 0.000125 uW\n"
            "123.5\t4.25\t98.7654\t1.5\t2\t0.000125\n"
            "STAT time elapsed: 1.25 seconds\n");
}

}  // namespace
