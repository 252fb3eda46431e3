// Timing order, levels, start and end points, and the checks made before a run.
#include <gtest/gtest.h>

#include <map>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "netlist/ckt.h"
#include "common/error.h"
#include "engine/timing.h"
#include "support/design_fixture.h"
#include "support/scoped_threads.h"
#include "support/timing_fixture.h"

namespace {

std::vector<std::string> Names(const std::vector<CInst*>& seq) {
  std::vector<std::string> out;
  for (const CInst* inst : seq) out.push_back(inst->m_InstName);
  return out;
}

std::vector<std::string> Names(const std::vector<CPort*>& ports) {
  std::vector<std::string> out;
  for (const CPort* port : ports)
    out.push_back(port->m_Conn->m_ConnInst ? port->m_Conn->m_ConnInst->m_InstName + "." +
                                                 port->m_PortName
                                           : port->m_PortName);
  return out;
}

// The gates driving inst's input pins (null for a start point).
std::vector<const CInst*> DriversOf(const CInst* inst) {
  std::vector<const CInst*> out;
  for (const auto& kv : inst->m_PortHash) {
    const CPort* pin = kv.second.get();
    if (pin == inst->m_pDrvPort || !pin->m_Conn || !pin->m_Conn->m_ConnNet) continue;
    const CPort* drv = pin->m_Conn->m_ConnNet->m_pDrvPort;
    out.push_back(drv && drv->m_Conn ? drv->m_Conn->m_ConnInst : nullptr);
  }
  return out;
}

// The wave of every gate of seq cut at starts; each wave must hold gates.
std::map<const CInst*, size_t> WaveOf(const std::vector<CInst*>& seq, const std::vector<size_t>& starts) {
  std::map<const CInst*, size_t> wave;
  for (size_t w = 0; w < starts.size(); ++w) {
    const size_t end = w + 1 < starts.size() ? starts[w + 1] : seq.size();
    EXPECT_LT(starts[w], end) << "wave " << w << " is empty";
    for (size_t i = starts[w]; i < end; ++i) wave[seq[i]] = w;
  }
  return wave;
}

// The engine of a built circuit, levelized on `threads` threads: on one by the
// walk over the objects, on four by the sweep over flat tables.
struct Engine {
  explicit Engine(CktBuilder& b, int threads = 1) : timing(&b.ckt, nullptr, nullptr, 1.0f, 300.0f) {
    EXPECT_EQ(timing.Levelize(threads), threads >= CTiming::kFlatLevelizeThreads);
    timing.InitNoRmFPath();
  }
  CTiming timing;
};

// The levelization's cases on one thread and on four.
class LevelizeOn : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Threads, LevelizeOn, testing::Values(1, 4));

TEST_P(LevelizeOn, ChainGivesLevelsInOrder) {
  CktBuilder b;
  b.PI("a");
  b.Gate("A", "NOT", {"a"});
  b.Gate("B", "NOT", {"A"});
  b.PO("B");
  b.Finish();
  Engine e(b, GetParam());
  EXPECT_EQ(Names(e.timing.m_lInstSeq), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(b.Net("a")->m_iLevel, 1);
  EXPECT_EQ(b.Net("A")->m_iLevel, 2);
  EXPECT_EQ(b.Net("B")->m_iLevel, 3);
  EXPECT_EQ(b.ckt.FindInst("A")->m_iLevel, 1);
  EXPECT_EQ(b.ckt.FindInst("B")->m_iLevel, 2);
  EXPECT_EQ(Names(e.timing.m_lTruePO), (std::vector<std::string>{"POB"}));
  EXPECT_EQ(Names(e.timing.m_lTruePI), (std::vector<std::string>{"a"}));
  // The counters are re-armed to the input count for the propagation.
  EXPECT_EQ(b.ckt.FindInst("B")->GetActPInCnt(), 1);
}

TEST_P(LevelizeOn, BothInputsOnOnePrimaryInput) {
  CktBuilder b;
  b.PI("a");
  b.Gate("G", "NAND", {"a", "a"});
  b.PO("G");
  b.Finish();
  Engine e(b, GetParam());
  ASSERT_EQ(Names(e.timing.m_lInstSeq), (std::vector<std::string>{"G"}));
  EXPECT_EQ(b.ckt.FindInst("G")->m_iLevel, 1);
  EXPECT_EQ(b.ckt.FindInst("G")->GetActPInCnt(), 2);
}

TEST_P(LevelizeOn, ReconvergenceWaitsForTheLaterInput) {
  // G3 is fed from level 1 and from level 2; it must come after G2.
  CktBuilder b;
  b.PI("a");
  b.PI("b");
  b.Gate("G1", "NOT", {"a"});
  b.Gate("G2", "NOT", {"G1"});
  b.Gate("G3", "NOR", {"b", "G2"});
  b.PO("G3");
  b.Finish();
  Engine e(b, GetParam());
  EXPECT_EQ(Names(e.timing.m_lInstSeq), (std::vector<std::string>{"G1", "G2", "G3"}));
  EXPECT_EQ(b.Net("G3")->m_iLevel, 4);
  EXPECT_EQ(b.ckt.FindInst("G3")->m_iLevel, 3);
}

TEST_P(LevelizeOn, UndrivenGateIsNeverTimed) {
  CktBuilder b;
  b.PI("a");
  b.Gate("G1", "NOT", {"a"});
  b.Gate("G2", "NAND", {"G1", "floating"});  // net "netfloating" has no driver
  b.PO("G1");
  b.PO("G2");
  b.Finish();
  Engine e(b, GetParam());
  EXPECT_EQ(Names(e.timing.m_lInstSeq), (std::vector<std::string>{"G1"}));
}

TEST_P(LevelizeOn, FlipFlopCutsTheCircuit) {
  struct Case {
    bool poOnDataNet;
    std::vector<std::string> ends;
  };
  const Case cases[] = {
      {false, {"POG2", "Q.in1"}},
      // A flip-flop data input on a net that already ends at a primary output is
      // not a second end point.
      {true, {"POG1", "POG2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.poOnDataNet);
    CktBuilder b;
    b.PI("a");
    b.Gate("Q", "DFF", {"G1"});
    b.Gate("G1", "NAND", {"a", "Q"});
    b.Gate("G2", "NOT", {"G1"});
    b.PO("G2");
    if (c.poOnDataNet) b.PO("G1");
    b.Finish();
    Engine e(b, GetParam());
    EXPECT_EQ(Names(e.timing.m_lInstSeq), (std::vector<std::string>{"G1", "G2"}));
    EXPECT_EQ(b.Net("Q")->m_iLevel, 1);
    EXPECT_EQ(Names(e.timing.m_lTruePI), (std::vector<std::string>{"a", "Q.out"}));
    EXPECT_EQ(Names(e.timing.m_lTruePO), c.ends);
  }
}

TEST_P(LevelizeOn, TwoPrimaryOutputsOnOneNetAreBothEndPoints) {
  CktBuilder b;
  b.PI("a");
  b.Gate("G", "NOT", {"a"});
  b.PO("G");
  CPort* second = b.ckt.InsertPO("POG_copy");
  b.Net("G")->InsertConn(b.Net("G"), nullptr, second, false);
  b.Finish();
  Engine e(b, GetParam());
  EXPECT_EQ(e.timing.m_lTruePO.size(), 2u);
}

// The sweep over flat tables (four threads) gives the order, the waves, the
// gates' levels and counters and the nets' levels of the walk over the objects
// (one thread) on the examples: combinational and sequential, reconvergent
// and multiplier-like.
TEST(Levelize, FlatTablesGiveTheWalksResults) {
  for (const char* name : {"c17", "c432", "c6288", "s27", "s5378", "cnt2"}) {
    SCOPED_TRACE(name);
    auto load = [name](const char* threads) {
      testutil::ScopedThreads set(threads);
      return std::make_unique<testdesign::Loaded>(testdesign::Example(name), testdesign::Grid(2, 2));
    };
    const std::unique_ptr<testdesign::Loaded> walk = load("1"), flat = load("4");
    const std::vector<CInst*>& a = walk->engine->m_lInstSeq;
    const std::vector<CInst*>& b = flat->engine->m_lInstSeq;
    EXPECT_EQ(Names(b), Names(a));
    EXPECT_EQ(flat->engine->m_vWaveStart, walk->engine->m_vWaveStart);
    for (const auto& [instName, inst] : walk->ckt.m_InstHash) {
      const CInst* other = flat->ckt.FindInst(instName);
      EXPECT_EQ(other->m_iLevel, inst->m_iLevel) << instName;
      EXPECT_EQ(other->m_iSeq, inst->m_iSeq) << instName;
      EXPECT_EQ(other->m_iUnActPInCnt, inst->m_iUnActPInCnt) << instName;
    }
    for (const auto& [netName, net] : walk->ckt.m_NetHash)
      EXPECT_EQ(flat->ckt.FindNet(netName)->m_iLevel, net->m_iLevel) << netName;
  }
}

TEST(CheckAnalysable, NamesEveryGateWithoutOneOrTwoInputs) {
  CktBuilder b;
  b.PI("a");
  b.PI("b");
  b.PI("c");
  b.Gate("G1", "NAND", {"a", "b", "c"});
  b.Gate("G2", "NOT", {});
  b.Gate("G3", "NAND", {"a", "b"});
  b.Gate("Q", "DFF", {"G3"});  // flip-flops are not timed and not checked
  b.PO("G1");
  b.PO("G2");
  b.Finish();
  b.ckt.InsertFilename("./DATA/x/x.bench");
  Engine e(b);
  // On several threads the gates are looked for side by side; the message
  // still names them all in name order.
  for (const char* threads : {"1", "4"}) {
    testutil::ScopedThreads scoped(threads);
    try {
      e.timing.CheckAnalysable();
      FAIL() << "expected an error";
    } catch (const CError& err) {
      EXPECT_EQ(std::string(err.what()),
                "./DATA/x/x.bench: Gate has 0 or more than 2 input pins: G1 (3 inputs), G2 (0 "
                "inputs)")
          << threads << " threads";
      EXPECT_EQ(err.Status(), 1);
    }
  }
}

TEST(CheckAnalysable, CircuitWithoutEndPointIsAnError) {
  CktBuilder b;
  b.PI("a");
  b.Gate("G", "NOT", {"a"});
  b.Finish();
  Engine e(b);
  EXPECT_TRUE(e.timing.m_lTruePO.empty());
  for (const char* threads : {"1", "4"}) {
    testutil::ScopedThreads scoped(threads);
    EXPECT_THROW(e.timing.CheckAnalysable(), CError) << threads << " threads";
  }
  EXPECT_THROW(e.timing.StatCktMax(), CError);
}

// Waves of the timing order G1 G2 G4 | G3 G6 | G5: G3 reads G1 of the first wave;
// G6 reads only the first wave's G4, so it joins G3's; G5 reads G3.
TEST(Waves, SplitBeforeTheFirstGateReadingTheWave) {
  CktBuilder b;
  b.PI("a");
  b.PI("b");
  b.PI("c");
  b.Gate("G1", "NOT", {"a"});
  b.Gate("G2", "NOT", {"b"});
  b.Gate("G3", "NAND", {"G1", "c"});
  b.Gate("G4", "NOT", {"c"});
  b.Gate("G5", "NAND", {"G3", "G2"});
  b.Gate("G6", "NOT", {"G4"});
  b.PO("G5");
  b.PO("G6");
  b.Finish();
  Engine e(b);
  ASSERT_EQ(Names(e.timing.m_lInstSeq), (std::vector<std::string>{"G1", "G2", "G4", "G3", "G6", "G5"}));
  EXPECT_EQ(e.timing.m_vWaveStart, (std::vector<size_t>{0, 3, 5}));
  // Propagation: each gate in the wave before its earliest-scheduled reader. G2,
  // read only by G5, moves from the first wave to the second; G4 waits for G6's
  // wave; the outputs' drivers G6 and G5 end it. Its dependencies: G1 -> G3,
  // G2 -> G5, G4 -> G6, G3 -> G5.
  EXPECT_EQ(Names(e.timing.m_lPropSeq), (std::vector<std::string>{"G1", "G2", "G4", "G3", "G6", "G5"}));
  const CTaskGraph& g = e.timing.m_PropGraph;
  EXPECT_EQ(g.m_vFirst, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 4, 4}));
  EXPECT_EQ(g.m_vNext, (std::vector<std::uint32_t>{3, 5, 4, 5}));
  EXPECT_EQ(g.m_vPreds, (std::vector<std::uint32_t>{0, 0, 0, 1, 1, 2}));
}

// A gate read only at the end of a chain: L, in the first wave of the timing
// order, is made only in the wave before its reader E, beside C3, so its forms
// are not held through the chain.
TEST(Waves, PropagationMakesAGateJustBeforeItsFirstReader) {
  CktBuilder b;
  b.PI("a");
  b.PI("b");
  b.Gate("C1", "NOT", {"a"});
  b.Gate("C2", "NOT", {"C1"});
  b.Gate("C3", "NOT", {"C2"});
  b.Gate("L", "NOT", {"b"});
  b.Gate("E", "NAND", {"C3", "L"});
  b.PO("E");
  b.Finish();
  Engine e(b);
  ASSERT_EQ(Names(e.timing.m_lInstSeq), (std::vector<std::string>{"C1", "L", "C2", "C3", "E"}));
  EXPECT_EQ(Names(e.timing.m_lPropSeq), (std::vector<std::string>{"C1", "C2", "L", "C3", "E"}));
  // C1 -> C2 -> C3 -> E and L -> E.
  const CTaskGraph& g = e.timing.m_PropGraph;
  EXPECT_EQ(g.m_vFirst, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 4}));
  EXPECT_EQ(g.m_vNext, (std::vector<std::uint32_t>{1, 3, 4, 4}));
  EXPECT_EQ(g.m_vPreds, (std::vector<std::uint32_t>{0, 1, 0, 1, 2}));
}

// On the example circuits: the waves cover the timing order from its start; no
// gate reads the output of a gate of its own wave (they are computed side by
// side); and each wave is as long as it can be (the first gate of a wave reads
// the wave before).
TEST(Waves, IndependentAndMaximalOnTheExamples) {
  for (const char* name : {"c17", "c432", "s27", "s5378"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<CDesign> d = CDesign::Load(testdesign::Example(name), testdesign::Grid(2, 2));
    const CTiming& t = d->Timing();
    const std::vector<size_t>& start = t.m_vWaveStart;
    ASSERT_FALSE(start.empty());
    EXPECT_EQ(start.front(), 0u);
    std::map<const CInst*, size_t> waveOf = WaveOf(t.m_lInstSeq, start);
    ASSERT_EQ(waveOf.size(), t.m_lInstSeq.size());
    auto readsWave = [&](const CInst* inst, size_t w) {
      for (const CInst* driver : DriversOf(inst)) {
        auto it = waveOf.find(driver);
        if (it != waveOf.end() && it->second == w) return true;
      }
      return false;
    };
    for (size_t w = 0; w < start.size(); ++w) {
      const size_t end = w + 1 < start.size() ? start[w + 1] : t.m_lInstSeq.size();
      for (size_t i = start[w]; i < end; ++i)
        EXPECT_FALSE(readsWave(t.m_lInstSeq[i], w)) << t.m_lInstSeq[i]->m_InstName << " in wave " << w;
      if (w > 0) {
        EXPECT_TRUE(readsWave(t.m_lInstSeq[start[w]], w - 1)) << "wave " << w;
      }
    }

    // The propagation order: the same gates, every gate after its drivers, and
    // the graph's edges into a gate are its drivers (one per input pin on a
    // gate's output); some gate is made later than in the timing order.
    const std::vector<CInst*>& prop = t.m_lPropSeq;
    ASSERT_EQ(std::set<const CInst*>(prop.begin(), prop.end()),
              std::set<const CInst*>(t.m_lInstSeq.begin(), t.m_lInstSeq.end()));
    std::map<const CInst*, size_t> propAt;
    for (size_t i = 0; i < prop.size(); ++i) propAt[prop[i]] = i;
    std::vector<std::multiset<size_t>> into(prop.size());
    const CTaskGraph& g = t.m_PropGraph;
    ASSERT_EQ(g.Size(), prop.size());
    for (size_t v = 0; v < prop.size(); ++v)
      for (std::uint32_t e = g.m_vFirst[v]; e < g.m_vFirst[v + 1]; ++e) into[g.m_vNext[e]].insert(v);
    for (size_t v = 0; v < prop.size(); ++v) {
      std::multiset<size_t> drivers;
      for (const CInst* driver : DriversOf(prop[v])) {
        auto it = propAt.find(driver);
        if (it == propAt.end()) continue;
        EXPECT_LT(it->second, v) << prop[v]->m_InstName << " reads " << driver->m_InstName;
        drivers.insert(it->second);
      }
      EXPECT_EQ(into[v], drivers) << prop[v]->m_InstName;
      EXPECT_EQ(g.m_vPreds[v], drivers.size()) << prop[v]->m_InstName;
    }
    EXPECT_NE(prop, t.m_lInstSeq) << "no gate made later than in the timing order";
  }
}

TEST(Engine, FrequencyIsHeldForThePowerModel) {
  CktBuilder b;
  CTiming timing(&b.ckt, nullptr, nullptr, 2.5f, 350.0f);
  EXPECT_FLOAT_EQ(timing.m_OptFreq, 2.5e-6f);
  EXPECT_EQ(timing.m_OptTemp, 350.0f);
}

}  // namespace
