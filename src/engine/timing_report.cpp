// Critical path, gate criticality and the statistical run's report.
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "netlist/ckt.h"
#include "forms/delaypc.h"
#include "engine/timing.h"
#include "common/taskgraph.h"
#include "common/threads.h"

CPort* CTiming::FindMaxDelayPort() {
  if (m_lTruePO.empty()) return nullptr;
  if (m_lTruePO.size() < 2) return m_lTruePO.front();
  // The first end point with the strictly largest mean arrival; when no end point
  // has a positive mean arrival, the first end point.
  CPort* maxPort = m_lTruePO.front();
  float maxMean = 0.0f;
  for (CPort* port : m_lTruePO) {
    if (port->m_StatPathDelay.m_fMean > maxMean) {
      maxMean = port->m_StatPathDelay.m_fMean;
      maxPort = port;
    }
  }
  return maxPort;
}

void CTiming::StoreLongestPath(CPort* EndPort) {
  // Walk back from the end point along each gate's critical input pin until a
  // primary input or a flip-flop output starts the path.
  CPort* port = EndPort;
  bool done = port == nullptr;
  while (!done) {
    if (!port || !port->m_Conn) break;
    CNet* net = port->m_Conn->m_ConnNet;
    bool moved = false;
    for (auto& c : net->m_NetConn) {
      CConn* conn = &*c;
      CPort* p = conn->m_ConnPort;
      if (p->m_Direction == PinDir::Output && conn->m_ConnInst) {
        CInst* inst = conn->m_ConnInst;
        if (m_pCkt->FindDffPI(inst->m_InstName, p->m_PortName)) {
          done = true;
          continue;
        }
        m_critical_gatelist.push_back(inst->m_InstName);
        port = inst->m_pCriticalPort;
        moved = true;
        break;
      }
      if (p->IsInput() && !conn->m_ConnInst) done = true;
    }
    // A net without a driver (or a gate that was never timed) ends the walk
    // instead of looping on the same net.
    if (!moved) done = true;
  }
}

namespace {

// The criticality of one gate from those of the gates reading it: an end point
// counts 1, a gate pin the probability that it decides its gate times that
// gate's criticality. The end-point test is by name as FindPO and FindDffPO
// take it, with the names hashed once: a sink pin is an end point when a
// primary output has its name, or a flip-flop input its gate's name followed
// by its own.
class CriticalityVisit {
 public:
  explicit CriticalityVisit(const CCkt* ckt) : m_pCkt(ckt), m_bAnyDffPO(!ckt->m_DffPOHash.empty()) {
    for (const auto& po : ckt->m_POHash)
      if (po.second) m_PONames.insert(po.first);
  }
  void operator()(CInst* inst) const {
    CPort* drvport = inst->m_pDrvPort;
    float c = 0.0f;
    for (auto& cn : drvport->m_Conn->m_ConnNet->m_NetConn) {
      CConn* conn = &*cn;
      CPort* p = conn->m_ConnPort;
      if (p == drvport || p->m_atp == 0.0f || !p->m_bTruePath) continue;
      CInst* sinkInst = conn->m_ConnInst;
      if (EndPoint(p, sinkInst)) {
        c += 1.0f;
      } else if (sinkInst) {
        c += sinkInst->m_criticality * p->m_atp;
      }
    }
    inst->m_criticality = c;
  }

 private:
  bool EndPoint(const CPort* p, const CInst* sinkInst) const {
    if (m_PONames.count(p->m_PortName) != 0) return true;
    return m_bAnyDffPO && sinkInst && m_pCkt->FindDffPO(sinkInst->m_InstName, p->m_PortName);
  }
  const CCkt* m_pCkt;
  bool m_bAnyDffPO;
  std::unordered_set<std::string_view> m_PONames;  // views of the table's keys
};

template <class F>
class CriticalityGraphRun final : public CTiming::CCriticalityRun {
 public:
  CriticalityGraphRun(const CTaskGraph& g, int slots, F f) : m_run(g, slots, std::move(f)) {}
  void Work(int slot, int worker) override { m_run.Work(slot, worker); }
  void Finish() override { m_run.Finish(); }

 private:
  CTaskGraphRun<F> m_run;
};

}  // namespace

std::unique_ptr<CTiming::CCriticalityRun> CTiming::StartCriticalityRun(int slots) {
  const size_t n = m_lPropSeq.size();
  if (n == 0 || n != m_PropGraph.Size()) return nullptr;
  for (CPort* port : m_lTruePO) port->m_atp = 1.0f;
  if (m_CritGraph.Size() != n)
    m_CritGraph.Build(n, [this, n](auto emit) {
      for (size_t v = 0; v < n; ++v)
        for (std::uint32_t e = m_PropGraph.m_vFirst[v]; e < m_PropGraph.m_vFirst[v + 1]; ++e)
          emit(n - 1 - m_PropGraph.m_vNext[e], n - 1 - v);
    });
  // A gate writes only its own criticality and reads only that of the gates
  // reading it, so every order that puts a gate after its readers gives the
  // same values: each gate runs as soon as its readers are done.
  auto f = [visit = CriticalityVisit(m_pCkt), seq = &m_lPropSeq, n](size_t v, int) { visit((*seq)[n - 1 - v]); };
  return std::make_unique<CriticalityGraphRun<decltype(f)>>(m_CritGraph, slots, std::move(f));
}

void CTiming::ComputeCriticality() { ComputeCriticality(WorkerThreads()); }

void CTiming::ComputeCriticality(int threads) {
  if (threads >= kCriticalityGraphThreads) {
    if (std::unique_ptr<CCriticalityRun> run = StartCriticalityRun(threads)) {
      // No wave waits for its slowest thread.
      ParallelFor(threads, threads, [&run](int slot, int worker) { run->Work(slot, worker); });
      run->Finish();
      return;
    }
  }
  for (CPort* port : m_lTruePO) port->m_atp = 1.0f;
  const CriticalityVisit visit(m_pCkt);
  // Reverse timing order, a wave at a time: a gate's fanout gates lie in later
  // waves, so the gates of a wave are done side by side, each exactly as alone.
  const size_t waves = m_vWaveStart.size();
  for (size_t w = waves; w-- > 0;) {
    const size_t begin = m_vWaveStart[w];
    const size_t end = w + 1 < waves ? m_vWaveStart[w + 1] : m_lInstSeq.size();
    const int count = static_cast<int>(end - begin);
    if (threads <= 1 || count < 64) {
      for (size_t i = end; i-- > begin;) visit(m_lInstSeq[i]);
    } else {
      ParallelFor(count, threads, [&](int i, int) { visit(m_lInstSeq[begin + static_cast<size_t>(i)]); },
                  ShortCallGrain(count, threads));
    }
  }
}

void CTiming::Report(std::ostream& os) const {
  os << "\nArea: " << m_Area << " um^2\n";
  const CStatResult& r = m_StatResult;
  // nW * 0.001 = uW.
  os << "timing mean: " << r.delayMean_ps << " ps\tsigma: " << r.delaySigma_ps << " ps\n";
  os << "dynamic power mean: " << r.dynamicMean_nW * 0.001 << " uW\tsigma: " << r.dynamicSigma_nW * 0.001
     << " uW\n";
  os << "leakage power mean: " << r.leakageMean_nW * 0.001 << " uW\tsigma: " << r.leakageSigma_nW * 0.001
     << " uW\n";
  os << r.delayMean_ps << '\t' << r.delaySigma_ps << '\t' << r.dynamicMean_nW * 0.001 << '\t'
     << r.dynamicSigma_nW * 0.001 << '\t' << r.leakageMean_nW * 0.001 << '\t' << r.leakageSigma_nW * 0.001
     << '\n';
  // Processor clock ticks are microseconds.
  os << "STAT time elapsed: "
     << static_cast<double>(m_power_compute_runtime + m_timing_compute_runtime) / 1e6
     << " seconds\n";
}

void CTiming::Report() const { Report(std::cout); }
