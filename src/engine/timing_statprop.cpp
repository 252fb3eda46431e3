// Statistical static timing: arrival-time and transition-time forms are walked
// through the gates in timing order, with the statistical sum for gate and wire
// delays and Clark's maximum where paths meet. Also the whole statistical run.
#include <atomic>
#include <cmath>
#include <ctime>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "forms/cdfnorm.h"
#include "netlist/ckt.h"
#include "variation/corrmodel.h"
#include "forms/delaypc.h"
#include "common/error.h"
#include "common/threads.h"
#include "common/phase_timer.h"
#include "common/rowcount.h"

#include "engine/timing.h"
#include "forms/timingdata.h"
#include "interconnect/tree.h"
#include "interconnect/treelist.h"

namespace {

CInst* InstOf(const CPort* port) { return port->m_Conn->m_ConnInst; }
CNet* NetOf(const CPort* port) { return port->m_Conn->m_ConnNet; }

// Processor time of the calling thread, s.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// A gate's critical pin: the one with the strictly largest mean candidate (the
// first of equal means, pins seen in port-name order); when no candidate has a
// positive mean, the first pin.
struct CriticalPin {
  CPort* first = nullptr;
  CPort* best = nullptr;
  float mean = 0.0f;
  void See(CPort* pin, float candMean) {
    if (!first) first = pin;
    if (candMean > mean) {
      mean = candMean;
      best = pin;
    }
  }
  CPort* Get() const { return best ? best : first; }
};

// Frees the coefficient rows of a form that nothing reads any more.
void Release(CDelayPC& form) { form.ClearCoefPC(); }
void Release(CStatSlope& slope) {
  Release(slope.m_RiseTime);
  Release(slope.m_FallTime);
}

}  // namespace

void CTiming::StatNetRC(CNet* net) {
  CTree* tree = net->m_pTree;
  tree->StatCalNodeRC(tree->m_pSrcNode, m_OptTemp);
  tree->StatCalDelay(!m_bReanalysis);
}

bool CTiming::PortNameLess::operator()(const CPort* a, const CPort* b) const {
  return a->m_PortName < b->m_PortName;
}

void CTiming::SetReuse(bool reuse) {
  m_bReuse = reuse;
  if (!reuse && m_bTreesKept) {
    m_pTreeList->Clear();
    m_bTreesKept = false;
  }
}

bool CTiming::DieBoxMoved() const {
  return m_StatBox[0] != m_pCkt->m_LowLeft.x || m_StatBox[1] != m_pCkt->m_LowLeft.y ||
         m_StatBox[2] != m_pCkt->m_UpRight.x || m_StatBox[3] != m_pCkt->m_UpRight.y;
}

void CTiming::PrepareStatPass() {
  // Trees the last pass left for the process's end: released as it would have.
  m_pTreeList->ReleaseLeft();
  if (!Reusing()) {
    // The grid's cells and covariances beside the tree checks, its principal
    // components beside the trees' cuts at the cell borders (which read only
    // the grid's geometry).
    CPhaseTimer t("  check trees, correlation model");
    m_pTreeList->CheckTrees([this] { m_pCorrModel->InitGrid(m_pCkt); });
    m_pCorrModel->AssignGates(m_pCkt);
    t.Next("  wire grid, grid components");
    m_pTreeList->SetWireGrid([this] { m_pCorrModel->UdtGridPC(); });
    return;
  }
  // Trees kept from the last pass are cut at the cell borders of that pass's
  // die box; when the box has moved, every border has moved with it, and the
  // trees are read again to be cut anew.
  const bool kept = m_bTreesKept && m_pTreeList->m_iChanges == m_iTreeStamp && !m_pTreeList->m_lTrees.empty();
  const bool moved = DieBoxMoved();
  const bool cut = kept && !moved;
  // Trees released (reuse turned on after a pass without it) are read again.
  const bool released = !kept && m_pTreeList->m_lTrees.empty() && !m_pTreeList->m_TreeFile.empty();
  if ((kept && moved) || released) {
    const std::string file = m_pTreeList->m_TreeFile;
    m_pTreeList->Clear();
    m_pTreeList->ReadTrees(file);
  }
  CPhaseTimer t("  check trees");
  if (!cut) m_pTreeList->CheckTrees();
  t.Next("  correlation model");
  const bool keptPC = m_pCorrModel->InitKeepPC(m_pCkt);
  t.Next("  wire grid");
  if (!cut) m_pTreeList->SetWireGrid();
  t.Next("  grid components");
  if (!keptPC) m_pCorrModel->UdtGridPC();
}

void CTiming::StatTiming() {
  const CDelayPC maxrst = RunFullPass();
  {
    CPhaseTimer t("floorplan files");
    tempFloorPlan();
  }
  FinishStatPass(maxrst);
}

void CTiming::StatTimingPass() {
  const CDelayPC maxrst = RunFullPass();
  FinishStatPass(maxrst);
}

CDelayPC CTiming::RunFullPass() {
  CheckAnalysable();
  {
    CPhaseTimer t("prepare stat pass");
    PrepareStatPass();
  }
  return FullPassBody();
}

void CTiming::ResetPassSums() {
  // The power sums add onto dynamicSum and leave the records of cells without
  // gates as they were: every pass starts them from nothing, so that a pass
  // gives the same numbers whatever passes ran on this engine before it.
  dynamicSum = CPowerPC();
  const int ncell = m_pCorrModel->GetGridNum();
  for (int g = 0; g < ncell; ++g) {
    CGrid& cell = m_pCorrModel->m_pGrid[g];
    cell.muz = cell.sigmaz = cell.sum_of_leak_sigma = cell.u1 = cell.u2 = 0.0f;
  }
  for (CInst* inst : m_lInstSeq) inst->m_UpdatedPort.clear();
}

CDelayPC CTiming::FullPassBody() {
  {
    CPhaseTimer t("pin loads");
    ResetPassSums();
    UdtInstPinCap();
  }

  std::clock_t start = std::clock();
  CDelayPC maxrst;
  {
    CPhaseTimer t("propagation");
    CORVANE_ROWCOUNT_SECTION(Propagation);
    maxrst = StatPert();
  }
  m_timing_compute_runtime = static_cast<int>(std::clock() - start);

  start = std::clock();
  // Processor time of the criticalities run beside the power sums: not part of
  // the power sums' own time.
  std::clock_t besides = 0;
  {
    CPhaseTimer t("power sums");
    CORVANE_ROWCOUNT_SECTION(PowerSums);
    // The criticalities take one thread, or with many threads (whose power
    // sums wait on their in-order sum) a fifth of them over the reversed
    // propagation graph.
    const int threads = WorkerThreadsOrOne();
    const int slots = threads >= 2 * kCriticalitySlotShare ? threads / kCriticalitySlotShare : 1;
    std::unique_ptr<CCriticalityRun> graph;
    if (m_bCriticalityInPass && slots > 1) graph = StartCriticalityRun(slots);
    std::vector<double> seconds(static_cast<size_t>(graph ? slots : 1), 0.0);
    std::function<void(int, int)> criticality;
    if (m_bCriticalityInPass)
      criticality = [this, &graph, &seconds](int slot, int worker) {
        std::optional<CPhaseTimer> c;
        if (slot == 0) c.emplace("  criticality (alongside)");
        const double before = ThreadCpuSeconds();
        if (graph)
          graph->Work(slot, worker);
        else
          ComputeCriticality(1);
        seconds[static_cast<size_t>(slot)] = ThreadCpuSeconds() - before;
      };
    StatPowerStream(criticality, static_cast<int>(seconds.size()));
    if (graph) graph->Finish();
    double aside = 0.0;
    for (double x : seconds) aside += x;
    besides = static_cast<std::clock_t>(aside * CLOCKS_PER_SEC);
    CORVANE_ROWCOUNT_SECTION(Other);
  }
  m_power_compute_runtime = static_cast<int>(std::clock() - start - besides);

  return maxrst;
}

void CTiming::FinishStatPass(const CDelayPC& maxrst) {
  StoreLongestPath(FindMaxDelayPort());

  m_LeakageMu = leakageSum.m_fMean;
  m_LeakageSig = leakageSum.m_fSigma;
  m_DynamicMu = static_cast<double>(dynamicSum.m_fMean) * 1e9;  // W -> nW
  m_DynamicSig = static_cast<double>(dynamicSum.m_fSigma) * 1e9;
  m_DelayMu = maxrst.m_fMean;
  m_DelaySig = maxrst.m_fSigma;
  m_StatResult = {m_DelayMu, m_DelaySig, m_DynamicMu, m_DynamicSig, m_LeakageMu, m_LeakageSig};

  // Per-run data: level weights, trees (read again before the next run), the
  // incremental update sets.
  m_pCorrModel->m_GridPerc.clear();
  m_bTreesKept = Reusing();
  if (!m_bTreesKept) {
    if (m_bTreesLeftForExit) {
      m_pTreeList->LeaveForExit();
    } else {
      CPhaseTimer t("release trees");
      m_pTreeList->Clear();
    }
  }
  m_iTreeStamp = m_pTreeList->m_iChanges;
  m_InstLeakUpdate.clear();
  m_InstDynUpdate.clear();
  m_bStatDone = true;
  m_StatBox[0] = m_pCkt->m_LowLeft.x;
  m_StatBox[1] = m_pCkt->m_LowLeft.y;
  m_StatBox[2] = m_pCkt->m_UpRight.x;
  m_StatBox[3] = m_pCkt->m_UpRight.y;
}

CDelayPC CTiming::StatPert() {
  // Start points: arrival 0 without variation; their transition-time forms stay
  // empty, so the gates they drive see a step input.
  for (CPort* port : m_lTruePI) {
    if (!port->m_Conn) continue;
    CNet* net = StatStartPoint(port);
    if (m_bReanalysis) continue;
    net->m_StatDelay.clear();
    net->m_pTree->ReleaseStatDat();
  }

  // Each gate is computed exactly as alone, from its drivers' forms, once they
  // are done, so the results depend neither on the thread count nor on the
  // order. Errors are raised for the first failing gate of the propagation order
  // (RunTaskGraph's contract).
  const int threads = WorkerThreads();
  RunTaskGraph(m_PropGraph, threads, [&](size_t v, int) { StatGate(m_lPropSeq[v]); });
  return StatCktMax();
}

void CTiming::StatSinkForms(CInst* inst, CSigmaBatch& sums, CUntakenSigmas& untaken) {
  const bool sigmas = InputSigmas();
  for (auto& kv : inst->m_PortHash) {
    CPort* pin = &*kv.second;
    const CPort* drv = pin->m_pStatDrv;
    if (!drv) continue;
    // Arrival at the pin: driver arrival plus the wire's Elmore delay form. The
    // wire's own sigma is read by the path record, and by the sum when the
    // driver's arrival has no rows (the sum is then a copy of the wire).
    const bool wireSigma = m_bPathRecord || !drv->m_StatPathDelay.HasRows();
    bool summed = false;
    if (!wireSigma && pin->m_pStatWireDelay) {
      // Only the sum is read: the wire's form is projected straight into it.
      summed = pin->m_StatPathDelay.StatSumGridDelay(drv->m_StatPathDelay, *pin->m_pStatWireDelay,
                                                     m_pCorrModel->m_pGrid);
    } else {
      CDelayPC wire;
      if (pin->m_pStatWireDelay) wire.GridCoef2PC(*pin->m_pStatWireDelay, m_pCorrModel->m_pGrid, wireSigma);
      summed = pin->m_StatPathDelay.StatSumDelay(drv->m_StatPathDelay, wire, false);
      if (m_bPathRecord) {
        pin->m_StatRecord.wireMean = wire.m_fMean;
        pin->m_StatRecord.wireSigma = wire.m_fSigma;
      }
    }
    pin->m_pStatWireDelay.reset();
    if (summed && (sigmas || !untaken.Add(&pin->m_StatPathDelay))) sums.Add(&pin->m_StatPathDelay);
  }
}

bool CTiming::VisitGate(CInst* inst, EGatePass pass) {
  CPort* drvport = inst->m_pDrvPort;
  CNet* net = NetOf(drvport);
  const bool full = pass == EGatePass::Full;
  const bool netChanged = !net->m_is_RC_update;
  // The input arrivals' sigmas are taken with the pin delays' (StatInstDelay)
  // where InputSigmas() asks for them; otherwise they are listed in `untaken`
  // and taken only by a candidate that copies one (StatPathDelay).
  CSigmaBatch sums;
  CUntakenSigmas untaken;
  StatSinkForms(inst, sums, untaken);
  // A routing tree read again since the last pass holds no statistical load; for
  // an unchanged net recomputing it gives the values of the last pass.
  if (full || netChanged || !net->m_pTree->m_bStatLoad) StatNetRC(net);
  CandMap candPath;
  CandRowDot dot;
  StatGateArrival(inst, candPath, dot, sums, untaken);
  if (m_bPathRecord) RecordGate(inst, candPath);
  // The incremental pass keeps the input probabilities of the last pass;
  // DelayProp updates those of a two-input gate with one changed input.
  bool goesOn = true;
  if (full)
    ComputePortATP(candPath, dot);
  else
    goesOn = netChanged || inst->DelayProp();
  if (goesOn) {
    StatInstOutSlope(drvport, candPath, dot, TransitionSigmas());
    StatCalNetDepTime(net, drvport, true);
  }
  net->m_is_RC_update = true;
  inst->m_fStatArrMean = drvport->m_StatPathDelay.m_fMean;
  inst->m_fStatArrSigma = drvport->m_StatPathDelay.m_fSigma;
  return goesOn;
}

void CTiming::StatGate(CInst* inst) {
  VisitGate(inst, EGatePass::Full);
  // An engine set up for re-analysis keeps everything for the next pass.
  if (m_bReanalysis) return;
  CPort* drvport = inst->m_pDrvPort;
  CNet* net = NetOf(drvport);

  // The gate's inputs, arcs and output forms have been passed on to the sinks;
  // release them so that only the propagation front holds coefficient rows.
  inst->m_StatTrTfHash.clear();
  inst->m_StatDelayHash.clear();
  for (auto& kv : inst->m_PortHash) {
    CPort* port = &*kv.second;
    if (port == drvport) continue;
    Release(port->m_StatSlope);
    Release(port->m_StatInSlope);
    Release(port->m_StatPathDelay);
    // The driver's forms this pin read: released with their last timed reader
    // (start points keep theirs). Readers of one driver may run side by side; the count falls atomically, and the reader that takes it to
    // zero, the last to have read the forms, releases them.
    CPort* drv = port->m_pStatDrv;
    if (!drv) continue;
    port->m_pStatDrv = nullptr;
    if (drv->m_iStatReaders.fetch_sub(1, std::memory_order_acq_rel) == 1 && drv->m_Conn &&
        drv->m_Conn->AtTimedGate()) {
      Release(drv->m_StatSlope);
      Release(drv->m_StatPathDelay);
    }
  }
  // Sinks of this gate run only after it: nothing else changes its count now.
  if (drvport->m_iStatReaders.load(std::memory_order_relaxed) == 0) {
    Release(drvport->m_StatSlope);
    Release(drvport->m_StatPathDelay);
  }
  net->m_StatDelay.clear();
  net->m_pTree->ReleaseStatDat();
}

CNet* CTiming::StatStartPoint(CPort* port) {
  port->m_dArrTime = 0.0f;
  port->m_StatPathDelay.ClearCoefPC();
  CNet* net = NetOf(port);
  net->m_dArrTime = 0.0f;
  StatNetRC(net);
  StatCalNetDepTime(net, port, true);
  net->m_is_RC_update = true;
  return net;
}

void CTiming::StatGateArrival(CInst* inst, CandMap& candPath, CandRowDot& dot, CSigmaBatch& sums,
                              CUntakenSigmas& untaken) {
  for (auto& kv : inst->m_PortHash) {
    CPort* port = &*kv.second;
    port->capCoefGrid.Clear();
    port->delayCoefGrid.Clear();
  }
  StatInstDelay(inst->m_pDrvPort, inst->m_StatTrTfHash, sums, TransitionSigmas());
  StatPathDelay(inst->m_pDrvPort, candPath, dot, &untaken);
}

void CTiming::StatCalNetDepTime(CNet* drvnet, CPort* drvport, bool flag) {
  for (auto& c : drvnet->m_NetConn) {
    CConn* conn = &*c;
    CPort* sink = conn->m_ConnPort;
    if (sink == drvport || !sink->m_bTruePath) continue;
    // A plain pass leaves a timed gate's pin to its gate (StatSinkForms): its
    // arrival and input slope are made from the driver's forms, kept until the
    // last such sink is done, when that gate is computed.
    if (!m_bReanalysis && conn->AtTimedGate() && drvnet->m_pTree && drvnet->m_pTree->m_pSrcNode) {
      sink->m_pStatDrv = drvport;
      ++drvport->m_iStatReaders;
      continue;
    }
    const std::string name =
        conn->m_ConnInst ? conn->m_ConnInst->m_InstName + "-" + sink->m_PortName : sink->m_PortName;
    // Arrival at the sink: driver arrival plus the wire's Elmore delay form.
    const CDelayPC& wire = drvnet->m_StatDelay[name];
    sink->m_StatPathDelay.StatSumDelay(drvport->m_StatPathDelay, wire);
    if (m_bPathRecord) {
      CPinTimingRecord& rec = sink->m_StatRecord;
      rec.wireMean = wire.m_fMean;
      rec.wireSigma = wire.m_fSigma;
      rec.arrMean = sink->m_StatPathDelay.m_fMean;
      rec.arrSigma = sink->m_StatPathDelay.m_fSigma;
    }
    // Transition times are not degraded by the wire. End points of a plain pass
    // get none, as nothing reads them there.
    if (flag && m_bReanalysis) {
      sink->m_StatInSlope.m_RiseTime = drvport->m_StatSlope.m_RiseTime;
      sink->m_StatInSlope.m_FallTime = drvport->m_StatSlope.m_FallTime;
    }
  }
}

void CTiming::StatPathDelay(CPort* drvport, CandMap& candPath, CandRowDot& dot, CUntakenSigmas* untaken) {
  CInst* inst = InstOf(drvport);
  // A candidate is a copy of the pin's arrival when the delay has no rows (and
  // the arrival has): the arrival's sigma is then read.
  auto inputs = [untaken](CPort* pin, const CDelayPC& delay) {
    if (untaken && !delay.HasRows()) untaken->Take(&pin->m_StatPathDelay);
  };
  if (inst->GetActPInCnt() < 2) {
    for (auto& kv : inst->m_PortHash) {
      CPort* pin = &*kv.second;
      if (pin == drvport) continue;
      CDelayPC& cand = candPath[pin];
      const CDelayPC& delay = inst->m_StatDelayHash[pin->m_PortName];
      inputs(pin, delay);
      cand.StatSumDelay(pin->m_StatPathDelay, delay);
      // Nothing reads a one-input gate's candidate form after this.
      drvport->m_StatPathDelay = std::move(cand);
      inst->m_pCriticalPort = pin;
      return;
    }
    return;
  }
  // The common gate, two pins whose arrivals and delays all have rows of one
  // shape: both candidates with their sigmas and row product in one pass.
  {
    CPort* pins[2] = {nullptr, nullptr};
    int npins = 0;
    for (auto& kv : inst->m_PortHash) {  // port-name order
      CPort* pin = &*kv.second;
      if (pin == drvport) continue;
      if (npins == 2) {
        npins = 3;
        break;
      }
      pins[npins++] = pin;
    }
    if (npins == 2) {
      const CDelayPC& d0 = inst->m_StatDelayHash[pins[0]->m_PortName];
      const CDelayPC& d1 = inst->m_StatDelayHash[pins[1]->m_PortName];
      CDelayPC& c0 = candPath[pins[0]];
      CDelayPC& c1 = candPath[pins[1]];
      if (CCanonForm::SumPairsSigmasAndRowDot(c0, pins[0]->m_StatPathDelay, d0, c1, pins[1]->m_StatPathDelay, d1,
                                              &dot.rows)) {
        dot.known = true;
        CriticalPin critical;
        critical.See(pins[0], c0.m_fMean);
        critical.See(pins[1], c1.m_fMean);
        inst->m_pCriticalPort = critical.Get();
        // StatMax of a list of two, without its list and work queue.
        CDelayPC out;
        out.StatMax2v(c0, c1, dot.Get());
        drvport->m_StatPathDelay = std::move(out);
        return;
      }
    }
  }
  CriticalPin critical;
  std::vector<const CDelayPC*> list;
  // Candidates whose sigma is still to be set (their rows were summed).
  CDelayPC* summed[2] = {nullptr, nullptr};
  CSigmaBatch others;
  int nsummed = 0;
  for (auto& kv : inst->m_PortHash) {  // port-name order
    CPort* pin = &*kv.second;
    if (pin == drvport) continue;
    CDelayPC& cand = candPath[pin];
    const CDelayPC& delay = inst->m_StatDelayHash[pin->m_PortName];
    inputs(pin, delay);
    if (cand.StatSumDelay(pin->m_StatPathDelay, delay, false)) {
      if (nsummed < 2)
        summed[nsummed] = &cand;
      else
        others.Add(&cand);
      ++nsummed;
    }
    critical.See(pin, cand.m_fMean);
    list.push_back(&cand);
  }
  inst->m_pCriticalPort = critical.Get();
  // Two candidates (the common gate): their two sigmas and their row product in
  // one pass, the latter kept for every correlation of the pair.
  if (list.size() == 2 && nsummed == 2) {
    dot.rows = CCanonForm::StoreSigmasAndRowDot(*summed[0], *summed[1]);
    dot.known = true;
  } else {
    for (int j = 0; j < nsummed && j < 2; ++j) others.Add(summed[j]);
    others.Flush();
    if (list.size() == 2) {
      dot.rows = CCanonForm::RowDot(*list[0], *list[1]);
      dot.known = true;
    }
  }
  drvport->m_StatPathDelay = StatMax(list, nullptr, dot.Get());
}

void CTiming::RecordGate(CInst* inst, const CandMap& candPath) {
  const CDelayPC& out = inst->m_pDrvPort->m_StatPathDelay;
  for (auto& kv : inst->m_PortHash) {
    CPort* pin = &*kv.second;
    if (!pin->IsInput() || !pin->m_bTruePath) continue;
    CPinTimingRecord& rec = pin->m_StatRecord;
    rec.arrMean = pin->m_StatPathDelay.m_fMean;
    rec.arrSigma = pin->m_StatPathDelay.m_fSigma;
    const auto arc = inst->m_StatDelayHash.find(pin->m_PortName);
    rec.arcMean = arc == inst->m_StatDelayHash.end() ? 0.0f : arc->second.m_fMean;
    rec.arcSigma = arc == inst->m_StatDelayHash.end() ? 0.0f : arc->second.m_fSigma;
    const CStatSlope& in = pin->StatInSlope();
    rec.inRise = in.m_RiseTime.m_fMean;
    rec.inFall = in.m_FallTime.m_fMean;
    // A one-input gate's candidate is its output arrival (moved there).
    const auto cand = candPath.find(pin);
    if (inst->GetActPInCnt() < 2 || cand == candPath.end()) {
      rec.candMean = out.m_fMean;
      rec.candSigma = out.m_fSigma;
      rec.maxSigma = 0.0f;
      continue;
    }
    const CDelayPC& c = cand->second;
    rec.candMean = c.m_fMean;
    rec.candSigma = c.m_fSigma;
    // var(out - c) = so^2 + sc^2 - 2 rho so sc, in double.
    const double so = out.m_fSigma, sc = c.m_fSigma;
    const double v = so * so + sc * sc - 2.0 * CDelayPC::CalCorr2v(out, c) * so * sc;
    rec.maxSigma = v > 0.0 ? static_cast<float>(std::sqrt(v)) : 0.0f;
  }
}

void CTiming::ComputePortATP(CandMap& candPath, const CandRowDot& dot) {
  if (candPath.size() < 1 || candPath.size() > 2)
    throw CError("Gate has 0 or more than 2 input pins", 1, ErrStream::Err);
  auto it = candPath.begin();
  if (candPath.size() == 1) {
    it->first->m_atp = 1.0f;
    return;
  }
  CPort* pin1 = it->first;
  const CDelayPC& d1 = it->second;
  ++it;
  CPort* pin2 = it->first;
  const CDelayPC& d2 = it->second;
  // Probability that each input decides the output arrival.
  float x = CDelayPC::ProbGT(d1, d2, dot.Get());
  pin1->m_atp = x;
  pin2->m_atp = 1.0f - x;
}

void CTiming::StatInstOutSlope(CPort* drvport, CandMap& candPath, const CandRowDot& dot, bool withSigma) {
  CInst* inst = InstOf(drvport);
  CStatSlope& out = drvport->m_StatSlope;
  for (CDelayPC* f : {&out.m_RiseTime, &out.m_FallTime}) {
    f->ClearCoefPC();
    f->m_vCoefPC.resize(NUMPARA);
  }
  if (inst->GetActPInCnt() < 2) {
    for (auto& kv : inst->m_PortHash) {
      CPort* pin = &*kv.second;
      if (pin == drvport) continue;
      // A plain pass releases the pin's forms after the gate: they move.
      if (m_bReanalysis) {
        out.m_RiseTime = pin->m_StatSlope.m_RiseTime;
        out.m_FallTime = pin->m_StatSlope.m_FallTime;
      } else {
        out.m_RiseTime = std::move(pin->m_StatSlope.m_RiseTime);
        out.m_FallTime = std::move(pin->m_StatSlope.m_FallTime);
      }
      inst->m_pStatCrtPort = pin;
      break;
    }
  } else {
    // Output transition: the per-input transitions weighted by the probability
    // that each candidate arrival exceeds all the others.
    float maxprob = -1.0f;
    bool tie = false;
    // Each pin's transitions with its probability, added in the candidates' order
    // (a gate has one or two; more are added four at a time, the same bits).
    constexpr int kHeld = 4;
    const CDelayPC* rise[kHeld];
    const CDelayPC* fall[kHeld];
    float probs[kHeld];
    int held = 0;
    auto addHeld = [&] {
      out.m_RiseTime.ProbAddAll(rise, probs, held);
      out.m_FallTime.ProbAddAll(fall, probs, held);
      held = 0;
    };
    for (auto& kv : candPath) {
      CPort* pin = kv.first;
      const CDelayPC& c = kv.second;
      std::vector<const CDelayPC*> others;
      for (auto& o : candPath)
        if (o.first != pin) others.push_back(&o.second);
      // The maximum of one other candidate is that candidate itself.
      CDelayPC maxOthers;
      if (others.size() > 1) maxOthers = StatMax(others);
      const CDelayPC& m = others.size() == 1 ? *others.front() : maxOthers;
      // With two candidates the other is the pair's second (RowDot is symmetric).
      float rho = others.size() == 1 && dot.known ? CDelayPC::CalCorr2v(c, m, dot.rows) : CDelayPC::CalCorr2v(c, m);
      float mu = c.m_fMean - m.m_fMean;
      float v = c.m_fSigma * c.m_fSigma + m.m_fSigma * m.m_fSigma -
                2.0f * c.m_fSigma * m.m_fSigma * rho;
      // v is a difference of nearly equal terms when the candidates are (nearly) the
      // same form; what is left of it within single-precision rounding of the terms
      // is no spread, so that identical candidates compare deterministically.
      const float scale = c.m_fSigma * c.m_fSigma + m.m_fSigma * m.m_fSigma;
      if (v <= 4.0f * std::numeric_limits<float>::epsilon() * scale) v = 0.0f;
      float sigma = v <= 0.0f ? 0.0f : static_cast<float>(std::sqrt(static_cast<double>(v)));
      float p;
      if (sigma != 0.0f) {
        p = 1.0f - norm1v(0.0f, mu, sigma);
      } else if (mu > 0.0f || (mu == 0.0f && !tie)) {
        // Deterministic difference: of exactly tied candidates only the first wins.
        p = 1.0f;
        tie = true;
      } else {
        p = 0.0f;
      }
      if (held == kHeld) addHeld();
      rise[held] = &pin->m_StatSlope.m_RiseTime;
      fall[held] = &pin->m_StatSlope.m_FallTime;
      probs[held++] = p;
      if (p > maxprob) {
        maxprob = p;
        inst->m_pStatCrtPort = pin;
      }
    }
    addHeld();
    if (withSigma) {
      CCanonForm* const outForms[] = {&out.m_RiseTime, &out.m_FallTime};
      CCanonForm::StoreSigmas(outForms, 2);
    }
  }
  out.m_RiseTime.IndMg2Rand();
  out.m_FallTime.IndMg2Rand();
  drvport->m_StatPathDelay.IndMg2Rand();
}

CDelayPC CTiming::StatMax(const std::vector<const CDelayPC*>& distrList, std::vector<double>* weights,
                          const float* pairRowDot) {
  if (distrList.empty()) throw CError("statistical maximum of an empty list");
  // A result of the tournament with, when asked for, the weight that each input
  // it was made from has in it: the products of the tightness probabilities
  // along the way. Every maximum splits its weight between its two operands,
  // so the weights of the final result add up to 1.
  struct Node {
    CDelayPC form;
    std::vector<std::pair<size_t, double>> from;
  };
  const bool weigh = weights != nullptr;
  auto leaf = [&](size_t i) {
    Node n;
    if (weigh) n.from.emplace_back(i, 1.0);
    return n;
  };
  auto max2 = [weigh](const CDelayPC& a, Node&& na, const CDelayPC& b, Node&& nb,
                      const float* rowDot = nullptr) {
    Node r;
    const double p = r.form.StatMax2v(a, b, rowDot);
    if (weigh) {
      r.from = std::move(na.from);
      for (auto& w : r.from) w.second *= p;
      for (auto& w : nb.from) r.from.emplace_back(w.first, w.second * (1.0 - p));
    }
    return r;
  };
  if (weigh) weights->assign(distrList.size(), 0.0);
  if (distrList.size() == 1) {
    if (weigh) (*weights)[0] = 1.0;
    return *distrList.front();
  }
  // Pairs of the input first, then pairs of the results, in order.
  std::deque<Node> work;
  size_t i = 0;
  const float* rowDot = distrList.size() == 2 ? pairRowDot : nullptr;
  for (; i + 1 < distrList.size(); i += 2)
    work.push_back(max2(*distrList[i], leaf(i), *distrList[i + 1], leaf(i + 1), rowDot));
  if (i < distrList.size()) {
    Node r = max2(*distrList[i], leaf(i), work.front().form, std::move(work.front()));
    work.pop_front();
    work.push_back(std::move(r));
  }
  while (work.size() >= 2) {
    Node r = max2(work[0].form, std::move(work[0]), work[1].form, std::move(work[1]));
    work.pop_front();
    work.pop_front();
    work.push_back(std::move(r));
  }
  if (weigh)
    for (const auto& w : work.front().from) (*weights)[w.first] += w.second;
  return std::move(work.front().form);
}

CDelayPC CTiming::StatCktMax() {
  if (m_lTruePO.empty()) throw CError("the circuit has no end point");
  if (m_lTruePO.size() < 2) return m_lTruePO.front()->m_StatPathDelay;
  std::vector<const CDelayPC*> list;
  for (CPort* port : m_lTruePO) list.push_back(&port->m_StatPathDelay);
  return StatMax(list);
}
