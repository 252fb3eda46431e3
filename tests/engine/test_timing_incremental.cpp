// Incremental re-analysis: after size changes, StatTimingInc on one engine must
// agree with a full StatTiming on a fresh engine with the same sizes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/define.h"
#include "device/finfetlibrary.h"
#include "engine/timing.h"
#include "forms/cdfnorm.h"
#include "interconnect/treelist.h"
#include "netlist/bench_reader.h"
#include "netlist/ckt.h"
#include "netlist/lib.h"
#include "netlist/module_lib_reader.h"
#include "support/design_fixture.h"
#include "support/testutil.h"
#include "support/timing_fixture.h"
#include "variation/corrmodel.h"

namespace {

const std::string kExamples = std::string(CORVANE_SOURCE_DIR) + "/examples/";

// An example circuit loaded as the driver loads it, on an 8 x 8 grid with four
// levels at 1 GHz and 300 K, with placement and trees read.
struct Loaded : testdesign::Loaded {
  Loaded(const std::string& name, bool reanalysis)
      : testdesign::Loaded(testdesign::Example(name), testdesign::Grid(8, 4, reanalysis)),
        tree(design->Files().trees) {}
  void ReadPlacementAndTrees() { design->ReadLayout(); }
  std::string tree;
};

// Runs f with the working directory in a scratch folder (the full pass writes
// its floorplan files there).
template <class F>
void InScratch(const testutil::TempDir& tmp, F f) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(tmp.path().c_str()), 0);
  f();
  ASSERT_EQ(chdir(cwd), 0);
}

void LoadTables() {
  readCdfN01(kExamples + "NORMTBL/");
  readPdfN01(kExamples + "NORMTBL/");
}

bool Near(double got, double want, double tol) { return std::fabs(got - want) <= tol; }

class IncrementalAgreement : public ::testing::TestWithParam<const char*> {};

// Random size changes, a few gates at a time. After each, the incremental pass
// is compared with a full pass on a fresh engine holding the same sizes:
// - dynamic power mean and sigma to rounding (relative 1e-5): the sum is exact
//   but for the order of its additions and subtractions;
// - delay mean and sigma to rounding while no gate has stopped a change since
//   the last whole analysis. A stop leaves the sinks of a two-input gate with an
//   output arrival max(A_old, B) in place of max(A_new, B), where the unchanged
//   input B was later than A with probability above 0.95 both times. With Clark's
//   moments and beta = (mu_A - mu_B) / alpha <= -1.645 (alpha the sigma of A - B),
//   E[max] - mu_B = alpha (phi(beta) + beta Phi(beta)) lies in [0, 0.0209 alpha],
//   so each stop moves an arrival by at most 0.021 alpha; sums pass that on
//   unchanged and maxima do not enlarge it. alpha is at most twice the largest
//   arrival sigma, which the circuit sigma bounds up to the sigmas of the end
//   points, so the test allows 0.021 x 2 x 1.5 sigma per stop (with 1.5 as margin
//   for the end points' spread), for mean and sigma alike;
// - leakage mean to rounding (1e-4) and sigma within 0.1%: the per-cell update
//   takes the covariance of two gates' leakages in one cell as the product of
//   their standard deviations, E_i E_j sqrt((exp(s_i^2) - 1)(exp(s_j^2) - 1)),
//   where the full sum uses E_i E_j (exp(s_i s_j) - 1) (E the gates' means, s
//   their log-sigmas). The two agree for equal s and differ in the second order
//   of s_i - s_j otherwise; with the log-sigmas of the gate model (about 0.2)
//   the difference stays far below 0.1% (measured: under 1e-5 on c432 and s27).
TEST_P(IncrementalAgreement, MatchesAFullPassOnAFreshEngine) {
  const std::string name = GetParam();
  LoadTables();
  testutil::TempDir tmp("inc-" + name);
  Loaded inc(name, true);
  inc.ReadPlacementAndTrees();
  InScratch(tmp, [&] { inc.engine->StatTiming(); });

  std::vector<std::string> gates;
  for (CInst* inst : inc.engine->m_lInstSeq) gates.push_back(inst->m_InstName);
  ASSERT_FALSE(gates.empty());
  std::mt19937 rng(14);
  const int sizes[] = {1, 2, 4, 8, 16};
  int incremental = 0, stopsSinceFull = 0;
  for (int step = 0; step < 12; ++step) {
    std::vector<std::string> names;
    std::vector<int> newSizes;
    const int count = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < count; ++k) {
      names.push_back(gates[rng() % gates.size()]);
      newSizes.push_back(sizes[rng() % 5]);
    }
    inc.engine->UpdateGateSize(names, newSizes);
    inc.ReadPlacementAndTrees();
    InScratch(tmp, [&] { inc.engine->StatTimingInc(); });
    if (inc.engine->m_bIncFull) {
      stopsSinceFull = 0;
    } else {
      ++incremental;
      stopsSinceFull += inc.engine->m_iIncStops;
    }

    Loaded full(name, false);
    for (auto& kv : inc.ckt.m_InstHash)
      full.ckt.FindInst(kv.first)->m_fGateSize = kv.second->m_fGateSize;
    full.ReadPlacementAndTrees();
    InScratch(tmp, [&] { full.engine->StatTiming(); });

    const CTiming& a = *inc.engine;
    const CTiming& b = *full.engine;
    SCOPED_TRACE(name + " step " + std::to_string(step) + (a.m_bIncFull ? " (whole)" : "") +
                 ", stops since whole " + std::to_string(stopsSinceFull));
    EXPECT_TRUE(Near(a.m_DynamicMu, b.m_DynamicMu, 1e-5 * b.m_DynamicMu)) << a.m_DynamicMu << " " << b.m_DynamicMu;
    EXPECT_TRUE(Near(a.m_DynamicSig, b.m_DynamicSig, 1e-5 * b.m_DynamicSig)) << a.m_DynamicSig << " " << b.m_DynamicSig;
    const double delayTol = 1e-6 * b.m_DelayMu + stopsSinceFull * 0.021 * 2.0 * 1.5 * b.m_DelaySig;
    EXPECT_TRUE(Near(a.m_DelayMu, b.m_DelayMu, delayTol)) << a.m_DelayMu << " " << b.m_DelayMu;
    EXPECT_TRUE(Near(a.m_DelaySig, b.m_DelaySig, 1e-5 * b.m_DelaySig + delayTol))
        << a.m_DelaySig << " " << b.m_DelaySig;
    EXPECT_TRUE(Near(a.m_LeakageMu, b.m_LeakageMu, 1e-4 * b.m_LeakageMu)) << a.m_LeakageMu << " " << b.m_LeakageMu;
    EXPECT_TRUE(Near(a.m_LeakageSig, b.m_LeakageSig, 1e-3 * b.m_LeakageSig)) << a.m_LeakageSig << " " << b.m_LeakageSig;
    if (!a.m_bIncFull) {
      EXPECT_LT(a.m_iIncGates, static_cast<int>(a.m_lInstSeq.size()));
    }
    EXPECT_EQ(a.m_critical_gatelist.empty(), b.m_critical_gatelist.empty());
  }
  // Most steps must have gone the incremental way.
  EXPECT_GE(incremental, 6);
}

INSTANTIATE_TEST_SUITE_P(Examples, IncrementalAgreement, ::testing::Values("c432", "s27"));

// A pass that keeps its forms for re-analysis keeps the sigmas of every gate's
// output transition forms and of its pins' arc and transition forms too (a
// plain pass, which clears them after their last reader, need not take them).
// An output transition's sigma was taken before its independent record was
// merged into the private coefficient, hence the rounding allowance.
TEST(KeptForms, TransitionsAndArcsOfAKeptPassCarryTheirSigmas) {
  LoadTables();
  testutil::TempDir tmp("kept-slopes");
  Loaded kept("c432", true);
  kept.ReadPlacementAndTrees();
  InScratch(tmp, [&] { kept.engine->StatTiming(); });
  int outputs = 0, pins = 0;
  auto check = [](const CDelayPC& f, const std::string& where, int& count) {
    if (!f.HasRows()) return;
    const float want = f.CalSigma();
    ASSERT_GT(want, 0.0f) << where;
    EXPECT_NEAR(f.m_fSigma, want, 1e-5f * want) << where;
    ++count;
  };
  for (CInst* inst : kept.engine->m_lInstSeq) {
    for (auto& [name, arc] : inst->m_StatTrTfHash) {
      check(arc.m_RiseTime, inst->m_InstName + " arc " + name, pins);
      check(arc.m_FallTime, inst->m_InstName + " arc " + name, pins);
      const CStatSlope& slope = inst->FindPort(name)->m_StatSlope;
      check(slope.m_RiseTime, inst->m_InstName + " transition " + name, pins);
      check(slope.m_FallTime, inst->m_InstName + " transition " + name, pins);
    }
    if (inst->GetActPInCnt() < 2) continue;
    const CStatSlope& out = inst->m_pDrvPort->m_StatSlope;
    check(out.m_RiseTime, inst->m_InstName + " output", outputs);
    check(out.m_FallTime, inst->m_InstName + " output", outputs);
  }
  EXPECT_GT(outputs, 100);
  EXPECT_GT(pins, 400);
}

// Reuse across candidates: one engine keeps the model's components and the cut
// trees and updates gate centres from the placement read once; the other reads
// placement and trees again for every candidate and rebuilds the model. Both
// are given the same sequence of whole size vectors, as a size search gives
// them: small changes (the die box stays), whole random vectors (the box moves
// when a gate on its right or top edge changes footprint) and a return to the
// sizes read. Everything must agree exactly, and the reusing engine must have
// kept its trees on the steps where the box stayed.
class ReuseAgreement : public ::testing::TestWithParam<const char*> {};

TEST_P(ReuseAgreement, SameResultsAsReadingPlacementAndTreesAgain) {
  const std::string name = GetParam();
  LoadTables();
  testutil::TempDir tmp("reuse-" + name);
  Loaded rebuild(name, true), reuse(name, true);
  reuse.engine->SetReuse(true);
  rebuild.ReadPlacementAndTrees();
  reuse.ReadPlacementAndTrees();
  InScratch(tmp, [&] {
    rebuild.engine->StatTiming();
    reuse.engine->StatTiming();
  });
  ASSERT_FALSE(reuse.trees.m_lTrees.empty());  // kept for the next pass
  EXPECT_TRUE(rebuild.trees.m_lTrees.empty());

  std::vector<std::string> gates;
  std::vector<int> first;
  for (CInst* inst : rebuild.engine->m_lInstSeq) {
    gates.push_back(inst->m_InstName);
    first.push_back(static_cast<int>(inst->m_fGateSize));
  }
  ASSERT_FALSE(gates.empty());
  std::mt19937 rng(1414);
  const int choice[] = {1, 2, 4, 8, 16};
  std::vector<int> sizes = first;
  int kept = 0, moved = 0;
  for (int step = 0; step < 14; ++step) {
    if (step == 13) {
      sizes = first;
    } else if (step % 4 == 3) {
      for (int& s : sizes) s = choice[rng() % 5];
    } else {
      for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) sizes[rng() % sizes.size()] = choice[rng() % 5];
    }
    const int changes = reuse.trees.m_iChanges;
    rebuild.engine->EvalGateSizes(gates, sizes);
    reuse.engine->EvalGateSizes(gates, sizes);
    SCOPED_TRACE("step " + std::to_string(step));

    // Centres and box from the replayed placement equal those read from the file.
    ASSERT_EQ(reuse.ckt.m_LowLeft.x, rebuild.ckt.m_LowLeft.x);
    ASSERT_EQ(reuse.ckt.m_LowLeft.y, rebuild.ckt.m_LowLeft.y);
    ASSERT_EQ(reuse.ckt.m_UpRight.x, rebuild.ckt.m_UpRight.x);
    ASSERT_EQ(reuse.ckt.m_UpRight.y, rebuild.ckt.m_UpRight.y);
    for (auto& kv : rebuild.ckt.m_InstHash) {
      const CInst* other = reuse.ckt.FindInst(kv.first);
      ASSERT_EQ(other->m_Loc.x, kv.second->m_Loc.x) << kv.first;
      ASSERT_EQ(other->m_Loc.y, kv.second->m_Loc.y) << kv.first;
      ASSERT_EQ(other->m_Grid.index, kv.second->m_Grid.index) << kv.first;
    }

    const CTiming& a = *rebuild.engine;
    const CTiming& b = *reuse.engine;
    EXPECT_EQ(b.m_bIncFull, a.m_bIncFull);
    EXPECT_EQ(b.m_iIncGates, a.m_iIncGates);
    EXPECT_EQ(b.m_iIncStops, a.m_iIncStops);
    EXPECT_EQ(b.m_DelayMu, a.m_DelayMu);
    EXPECT_EQ(b.m_DelaySig, a.m_DelaySig);
    EXPECT_EQ(b.m_DynamicMu, a.m_DynamicMu);
    EXPECT_EQ(b.m_DynamicSig, a.m_DynamicSig);
    EXPECT_EQ(b.m_LeakageMu, a.m_LeakageMu);
    EXPECT_EQ(b.m_LeakageSig, a.m_LeakageSig);
    EXPECT_EQ(b.m_critical_gatelist, a.m_critical_gatelist);
    rebuild.engine->ClearCriticalPath();
    reuse.engine->ClearCriticalPath();

    EXPECT_FALSE(reuse.trees.m_lTrees.empty());
    if (a.m_bIncFull) {
      ++moved;
    } else {
      ++kept;
      EXPECT_EQ(reuse.trees.m_iChanges, changes) << "trees read again although the die box stayed";
    }
  }
  // Both ways through the reuse path were taken.
  EXPECT_GE(kept, 3);
  EXPECT_GE(moved, 1);
}

INSTANTIATE_TEST_SUITE_P(Examples, ReuseAgreement, ::testing::Values("c432", "s27"));

TEST(Incremental, UnchangedSizesRecomputeNothing) {
  LoadTables();
  testutil::TempDir tmp("inc-same");
  Loaded c("c432", true);
  c.ReadPlacementAndTrees();
  InScratch(tmp, [&] { c.engine->StatTiming(); });
  const double delay = c.engine->m_DelayMu, delaySig = c.engine->m_DelaySig;
  const double dyn = c.engine->m_DynamicMu, dynSig = c.engine->m_DynamicSig;
  std::vector<std::string> names;
  std::vector<int> sizes;
  for (auto& kv : c.ckt.m_InstHash) {
    names.push_back(kv.first);
    sizes.push_back(kv.second->m_fGateSize);
  }
  c.engine->UpdateGateSize(names, sizes);
  EXPECT_TRUE(c.engine->m_InstLeakUpdate.empty());
  EXPECT_TRUE(c.engine->m_InstDynUpdate.empty());
  c.ReadPlacementAndTrees();
  InScratch(tmp, [&] { c.engine->StatTimingInc(); });
  EXPECT_FALSE(c.engine->m_bIncFull);
  EXPECT_EQ(c.engine->m_iIncGates, 0);
  EXPECT_EQ(c.engine->m_DelayMu, delay);
  EXPECT_EQ(c.engine->m_DelaySig, delaySig);
  EXPECT_EQ(c.engine->m_DynamicMu, dyn);
  EXPECT_EQ(c.engine->m_DynamicSig, dynSig);
}

// The gates the incremental pass revisits after one gate is resized, worked out
// from the circuit: a gate is visited when its output net changed (the resized
// gate's input nets) or when an input of it is on a net that carries the change
// (a changed net of a start point, or the net of a visited gate where the change
// went on). The change goes on at a gate whose net changed; at a one-input gate;
// at a two-input gate with both inputs reached; and at a two-input gate with one
// input reached unless the other input decided the output with probability
// above 0.95 both before the pass and with the new arrivals (its m_atp before and
// after the pass). A visit is seen as the gate's summary arrival being set.
TEST(Incremental, RevisitsTheChangedNetsAndWhatTheChangeReaches) {
  LoadTables();
  const float unset = std::numeric_limits<float>::quiet_NaN();
  int cases = 0, stops = 0;
  for (const char* name : {"c432", "s27"}) {
    SCOPED_TRACE(name);
    testutil::TempDir tmp(std::string("inc-visit-") + name);
    Loaded c(name, true);
    c.ReadPlacementAndTrees();
    InScratch(tmp, [&] { c.engine->StatTiming(); });
    CTiming& t = *c.engine;
    const std::vector<CInst*> seq = t.m_lInstSeq;
    for (size_t k = 0; k < seq.size(); k += seq.size() / 9 + 1) {
      CInst* resized = seq[k];
      SCOPED_TRACE(resized->m_InstName);
      t.UpdateGateSize(resized, resized->m_fGateSize == 1 ? 4 : 1);
      std::set<const CNet*> changed;
      for (auto& kv : c.ckt.m_NetHash)
        if (!kv.second->m_is_RC_update) changed.insert(kv.second.get());
      std::map<const CPort*, float> atpBefore;
      for (CInst* inst : seq) {
        inst->m_fStatArrMean = unset;
        for (auto& kv : inst->m_PortHash) atpBefore[kv.second.get()] = kv.second->m_atp;
      }
      c.ReadPlacementAndTrees();
      InScratch(tmp, [&] { t.StatTimingInc(); });
      if (t.m_bIncFull) continue;  // the die box moved: the whole analysis ran
      ++cases;

      std::set<const CNet*> carries;
      for (const CPort* port : t.m_lTruePI)
        if (port->m_Conn && changed.count(port->m_Conn->m_ConnNet)) carries.insert(port->m_Conn->m_ConnNet);
      std::set<std::string> expectVisited;
      int expectStops = 0;
      for (const CInst* inst : seq) {
        const CNet* out = inst->m_pDrvPort->m_Conn->m_ConnNet;
        std::vector<const CPort*> reached, others;
        for (auto& kv : inst->m_PortHash) {  // port-name order
          const CPort* pin = kv.second.get();
          if (pin == inst->m_pDrvPort) continue;
          const bool carried = pin->m_bTruePath && pin->m_Conn && carries.count(pin->m_Conn->m_ConnNet);
          (carried ? reached : others).push_back(pin);
        }
        const bool netChanged = changed.count(out) > 0;
        if (!netChanged && reached.empty()) continue;
        expectVisited.insert(inst->m_InstName);
        bool goesOn = netChanged || others.empty();
        if (!goesOn) {
          const CPort* q = others.front();
          goesOn = !(q->m_atp > 0.95f && atpBefore[q] > 0.95f);
        }
        if (goesOn)
          carries.insert(out);
        else
          ++expectStops;
      }
      std::set<std::string> visited;
      for (const CInst* inst : seq)
        if (!std::isnan(inst->m_fStatArrMean)) visited.insert(inst->m_InstName);
      EXPECT_EQ(visited, expectVisited);
      EXPECT_EQ(visited.count(resized->m_InstName), 1u);
      EXPECT_EQ(t.m_iIncGates, static_cast<int>(expectVisited.size()));
      EXPECT_EQ(t.m_iIncStops, expectStops);
      for (const CInst* inst : seq) EXPECT_TRUE(inst->m_UpdatedPort.empty()) << inst->m_InstName;
      stops += t.m_iIncStops;
    }
  }
  EXPECT_GE(cases, 12);
  EXPECT_GT(stops, 0);  // the stop rule was met on the way
}

// A form with a mean and one coefficient on a shared component.
CDelayPC Form(float mean, float coef) {
  CDelayPC f;
  f.m_fMean = mean;
  f.m_vCoefPC.assign(12, CoefRow());
  f.m_vCoefPC[0] = {coef};
  f.m_fSigma = std::fabs(coef);
  return f;
}

struct PropCase {
  const char* what;
  int inputs;
  std::vector<int> changed;  // indices of changed inputs (0 = in1)
  float meanIn1, meanIn2;    // arrivals; pin delays are 0
  float atpIn2;              // previous m_atp of in2
  bool expect;
};

TEST(Incremental, DelayPropCases) {
  LoadTables();
  const PropCase cases[] = {
      {"one input changed", 1, {0}, 10, 0, 0, true},
      {"one input, nothing changed", 1, {}, 10, 0, 0, false},
      {"two inputs both changed", 2, {0, 1}, 10, 50, 0.99f, true},
      {"unchanged input dominated and dominates", 2, {0}, 10, 50, 0.99f, false},
      {"unchanged input dominates now only", 2, {0}, 10, 50, 0.5f, true},
      {"changed input now later", 2, {0}, 50, 10, 0.99f, true},
      {"three inputs", 3, {0}, 10, 50, 0.99f, false},
  };
  for (const PropCase& c : cases) {
    SCOPED_TRACE(c.what);
    CktBuilder b;
    std::vector<std::string> fanin;
    for (int k = 0; k < c.inputs; ++k) {
      fanin.push_back("I" + std::to_string(k));
      b.PI(fanin.back());
    }
    CInst* g = b.Gate("G", "NAND", fanin);
    for (int k = 0; k < c.inputs; ++k) {
      CPort* pin = g->FindPort("in" + std::to_string(k + 1));
      pin->m_StatPathDelay = Form(k == 1 ? c.meanIn2 : c.meanIn1, 1.0f);
      *g->GetStatDelay(pin->m_PortName) = Form(0, 0);
      pin->m_atp = k == 1 ? c.atpIn2 : 1.0f - c.atpIn2;
    }
    for (int k : c.changed) g->m_UpdatedPort.push_back(g->FindPort("in" + std::to_string(k + 1)));
    EXPECT_EQ(g->DelayProp(), c.expect);
    if (c.inputs == 2 && c.changed.size() == 1) {
      // Both probabilities are updated, stop or not: in2 (unchanged) is later.
      CPort* in1 = g->FindPort("in1");
      CPort* in2 = g->FindPort("in2");
      EXPECT_EQ(in1->m_atp, 1.0f - in2->m_atp);
      EXPECT_EQ(in2->m_atp > 0.5f, c.meanIn2 > c.meanIn1);
    }
  }
}

// The per-cell leakage update on a 2 x 2 grid (one level: cells uncorrelated
// but for the die-wide share).
struct LeakCells {
  CktBuilder b;
  CCorrModel model{2, 2, 1};
  CTreeList trees{&b.ckt};
  std::unique_ptr<CTiming> t;
  CInst* g;
  LeakCells() {
    b.PI("a");
    g = b.Gate("G", "NOT", {"a"});
    b.PO("G");
    t = std::make_unique<CTiming>(&b.ckt, &model, &trees, 1.0f, 300.0f);
    g->m_pLeak_old.m_fMean = 3.0f;
    g->m_pLeak_old.m_fSigma = 0.2f;
    g->m_pLeak.m_fMean = 4.0f;
    g->m_pLeak.m_fSigma = 0.25f;
    t->m_InstLeakUpdate[g->m_InstName] = g;
  }
  // Raw moments of a lognormal with log-mean mu and log-sigma s.
  static double E(double mu, double s) { return std::exp(mu + s * s / 2); }
  static double D(double mu, double s) { return std::exp(2 * mu + 2 * s * s) - E(mu, s) * E(mu, s); }
};

TEST(Incremental, GateAloneInItsCellGivesTheCellItsNewValues) {
  LeakCells c;
  c.g->m_Grid.index = c.g->m_Grid.index_old = 1;
  CGrid& cell = c.model.m_pGrid[1];
  // The cell as the full sum left it with this gate alone (u1 a hair below the
  // gate's own mean by rounding).
  cell.u1 = static_cast<float>(LeakCells::E(3.0, 0.2)) * (1.0f - 1e-6f);
  cell.u2 = cell.u1 * cell.u1 + static_cast<float>(LeakCells::D(3.0, 0.2));
  c.t->StatPowerSumInc();
  EXPECT_EQ(cell.muz, 4.0f);
  EXPECT_EQ(cell.sigmaz, 0.25f);
  EXPECT_NEAR(cell.u1, LeakCells::E(4.0, 0.25), 1e-4 * cell.u1);
  EXPECT_NEAR(cell.sum_of_leak_sigma, std::sqrt(LeakCells::D(4.0, 0.25)), 1e-4);
  EXPECT_NEAR(c.t->leakageSum.m_fMean, LeakCells::E(4.0, 0.25), 1e-3);
}

TEST(Incremental, GateMovingCellsJoinsTheNewAndLeavesTheOld) {
  LeakCells c;
  c.g->m_Grid.index_old = 0;
  c.g->m_Grid.index = 3;
  CGrid& from = c.model.m_pGrid[0];
  CGrid& to = c.model.m_pGrid[3];
  from.u1 = static_cast<float>(LeakCells::E(3.0, 0.2));
  from.u2 = from.u1 * from.u1 + static_cast<float>(LeakCells::D(3.0, 0.2));
  from.sum_of_leak_sigma = static_cast<float>(std::sqrt(LeakCells::D(3.0, 0.2)));
  to.u1 = 100.0f;
  to.u2 = 100.0f * 100.0f + 25.0f;
  to.sum_of_leak_sigma = 5.0f;
  c.t->StatPowerSumInc();
  EXPECT_EQ(from.u1, 0.0f);
  EXPECT_EQ(from.u2, 0.0f);
  EXPECT_EQ(from.sum_of_leak_sigma, 0.0f);
  const double en = LeakCells::E(4.0, 0.25), sdn = std::sqrt(LeakCells::D(4.0, 0.25));
  EXPECT_NEAR(to.u1, 100.0 + en, 1e-3);
  // Fully correlated sum: the standard deviations add.
  EXPECT_NEAR(to.u2 - to.u1 * to.u1, (5.0 + sdn) * (5.0 + sdn), 0.05);
  EXPECT_NEAR(to.sum_of_leak_sigma, 5.0 + sdn, 1e-4);
  EXPECT_NEAR(c.t->leakageSum.m_fMean, 100.0 + en, 1e-3);
}

}  // namespace
