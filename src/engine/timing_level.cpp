// Engine construction, levelization (timing order), start and end points, and the
// structural checks made before an analysis.
#include <sstream>
#include <string>
#include <algorithm>
#include <cstdint>

#include "netlist/ckt.h"
#include "common/error.h"
#include "common/threads.h"
#include "engine/timing.h"

namespace {

// The net a port is connected to, or null for an unconnected port.
CNet* NetOf(const CPort* port) { return port->m_Conn ? port->m_Conn->m_ConnNet : nullptr; }

}  // namespace

CTiming::CTiming(CCkt* ckt, CCorrModel* corrModel, CTreeList* treeList, float freq, float temp)
    : m_pCkt(ckt),
      m_pTreeList(treeList),
      m_pCorrModel(corrModel),
      m_OptFreq(static_cast<float>(static_cast<double>(freq) * 1e-6)),
      m_OptTemp(temp) {}

CTiming::~CTiming() = default;

int CTiming::GetInstLevel(CInst* inst) {
  int level = -1;
  bool any = false;
  for (auto& kv : inst->m_PortHash) {  // port-name order
    CPort* port = &*kv.second;
    if (!port->IsInput()) continue;
    CNet* net = NetOf(port);
    if (!net || net->m_iLevel == -1) return -1;
    if (!any || net->m_iLevel > level) level = net->m_iLevel;
    any = true;
  }
  return any ? level : -1;
}

int CTiming::GetNetLevel(CNet* net) {
  int level = -1;
  bool found = false;
  for (auto& c : net->m_NetConn) {
    CConn* conn = &*c;
    if (conn->m_ConnPort->m_Direction != PinDir::Output || !conn->m_ConnInst) continue;
    int l = GetInstLevel(conn->m_ConnInst);
    if (l == -1) return -1;
    if (!found || l > level) level = l;
    found = true;
  }
  return found ? level + 1 : -1;
}

void CTiming::Levelize() {
  // Reaches every counted input pin on net; a gate whose last counted input this
  // is becomes ready with the given level. A gate with both inputs on one net is
  // counted down twice here. Flip-flop data inputs are end points, not counted.
  auto reach = [this](CNet* net, int level) {
    for (auto& c : net->m_NetConn) {
      CConn* conn = &*c;
      CPort* port = conn->m_ConnPort;
      CInst* inst = conn->m_ConnInst;
      if (!port->IsInput() || !inst) continue;
      // Only a flip-flop's pins are in m_DffPOHash: the name lookup is for them alone.
      if (inst->IsFlipFlop() && m_pCkt->FindDffPO(inst->m_InstName, port->m_PortName)) continue;
      if (!inst->DecUncalcPinCnt()) {
        inst->m_iLevel = level;
        inst->m_iSeq = static_cast<int>(m_lInstSeq.size());
        m_lInstSeq.push_back(inst);
      }
    }
  };
  auto seed = [&](auto& hash) {
    for (auto& kv : hash) {  // key order
      CNet* net = NetOf(&*kv.second);
      if (!net) continue;
      net->m_iLevel = 1;
      reach(net, 1);
    }
  };
  seed(m_pCkt->m_PIHash);
  seed(m_pCkt->m_DffPIHash);

  // First-in-first-out sweep over the growing sequence.
  for (size_t i = 0; i < m_lInstSeq.size(); ++i) {
    CInst* inst = m_lInstSeq[i];
    if (!inst->m_pDrvPort) continue;
    CNet* net = NetOf(inst->m_pDrvPort);
    if (!net) continue;
    int level = GetNetLevel(net);
    net->m_iLevel = level;
    reach(net, level);
  }
  SplitWaves();
}

long CTiming::SeqIndex(const CInst* inst) const {
  const int at = inst->m_iSeq;
  if (at < 0 || static_cast<size_t>(at) >= m_lInstSeq.size() || m_lInstSeq[static_cast<size_t>(at)] != inst) return -1;
  return at;
}

template <class F>
void CTiming::ForEachDriverPos(const CInst* inst, F f) const {
  for (const auto& kv : inst->m_PortHash) {
    const CPort* pin = &*kv.second;
    if (pin == inst->m_pDrvPort || !pin->m_Conn || !pin->m_Conn->m_ConnNet) continue;
    const CPort* drv = pin->m_Conn->m_ConnNet->m_pDrvPort;
    const CInst* driver = drv && drv->m_Conn ? drv->m_Conn->m_ConnInst : nullptr;
    if (!driver) continue;
    const long at = SeqIndex(driver);
    if (at >= 0) f(static_cast<size_t>(at));
  }
}

void CTiming::SplitWaves() {
  const size_t n = m_lInstSeq.size();
  // Positions in the timing order of each gate's drivers that are in it (always
  // earlier positions), found side by side: the walk over pins and nets is all
  // cache misses. Up to two per gate are kept; a gate with more is walked again
  // where its drivers are needed.
  struct DriverPos {
    int count = 0;
    std::size_t at[2] = {0, 0};
  };
  std::vector<DriverPos> drivers(n);
  constexpr size_t kBlock = 4096;
  const int blocks = static_cast<int>((n + kBlock - 1) / kBlock);
  // A faulty thread count is left for the pass to report.
  ParallelFor(blocks, WorkerThreadsOrOne(), [&](int b, int) {
    const size_t end = std::min(n, (static_cast<size_t>(b) + 1) * kBlock);
    for (size_t i = static_cast<size_t>(b) * kBlock; i < end; ++i) {
      DriverPos& d = drivers[i];
      ForEachDriverPos(m_lInstSeq[i], [&d](size_t at) {
        if (d.count < 2) d.at[d.count] = at;
        ++d.count;
      });
    }
  });
  auto forDrivers = [&](size_t i, auto f) {
    const DriverPos& d = drivers[i];
    if (d.count <= 2) {
      for (int k = 0; k < d.count; ++k) f(d.at[k]);
    } else {
      ForEachDriverPos(m_lInstSeq[i], f);
    }
  };

  // A gate writes only its own pins, its output net and that net's sinks (input
  // pins of gates of later waves), so the gates of a wave can be computed side by
  // side, each exactly as alone. A wave ends before the first gate that reads
  // the output of a gate of the wave, i.e. of a gate at a position in
  // [start of the wave, this gate).
  m_vWaveStart.clear();
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    bool dependent = m_vWaveStart.empty();
    forDrivers(i, [&](size_t at) {
      if (at >= start && at < i) dependent = true;
    });
    if (dependent) {
      m_vWaveStart.push_back(i);
      start = i;
    }
  }

  // The propagation order. Latest wave of each gate, in reverse timing order:
  // when gate i is reached, all its readers (later positions) have lowered its
  // value, and it lowers its drivers'. A reader lies in a later wave than its
  // driver, hence late >= the gate's own wave >= 0.
  m_lPropSeq.clear();
  m_PropGraph.Clear();
  m_CritGraph.Clear();
  if (n == 0) return;
  const size_t waves = m_vWaveStart.size();
  std::vector<size_t> late(n, waves - 1);
  for (size_t i = n; i-- > 0;) {
    forDrivers(i, [&](size_t at) {
      if (at < i) late[at] = std::min(late[at], late[i] - 1);
    });
  }
  // Counting sort by latest wave, stable: timing order within a wave.
  std::vector<size_t> first(waves + 1, 0);
  for (size_t i = 0; i < n; ++i) ++first[late[i] + 1];
  for (size_t w = 0; w < waves; ++w) first[w + 1] += first[w];
  m_lPropSeq.assign(n, nullptr);
  std::vector<std::uint32_t> propAt(n);
  for (size_t i = 0; i < n; ++i) {
    propAt[i] = static_cast<std::uint32_t>(first[late[i]]++);
    m_lPropSeq[propAt[i]] = m_lInstSeq[i];
  }
  // A driver's latest wave is before its reader's: every edge goes forward in
  // the propagation order. (A driver at a later position, were there one, is not
  // waited for, as no wave waited for it either.)
  m_PropGraph.Build(n, [&](auto emit) {
    for (size_t i = 0; i < n; ++i)
      forDrivers(i, [&](size_t at) {
        if (at < i) emit(propAt[at], propAt[i]);
      });
  });
}

void CTiming::AddTruePI(CPort* port) { m_lTruePI.push_back(port); }
void CTiming::AddTruePO(CPort* port) { m_lTruePO.push_back(port); }
void CTiming::ClearCriticalPath() { m_critical_gatelist.clear(); }

void CTiming::InitNoRmFPath() {
  // Every primary output is an end point, even two on the same net.
  for (auto& kv : m_pCkt->m_POHash) AddTruePO(&*kv.second);
  // A flip-flop data input ends a path unless its net already ends one.
  for (auto& kv : m_pCkt->m_DffPOHash) {
    CPort* port = &*kv.second;
    CNet* net = NetOf(port);
    if (!net) continue;
    bool dup = false;
    for (CPort* end : m_lTruePO) {
      CNet* endNet = NetOf(end);
      if (endNet && endNet->m_NetName == net->m_NetName) {
        dup = true;
        break;
      }
    }
    if (!dup) AddTruePO(port);
  }
  for (auto& kv : m_pCkt->m_PIHash) AddTruePI(&*kv.second);
  for (auto& kv : m_pCkt->m_DffPIHash) AddTruePI(&*kv.second);
  // Levelization consumed the counters; from here on they give the input count.
  for (CInst* inst : m_lInstSeq) inst->m_iUnActPInCnt = inst->m_iInPinNum;
}

void CTiming::CheckAnalysable() const {
  // The gate models cover one- and two-input gates only. Name every gate that is
  // not such a gate (flip-flops are cut into start and end points, not timed).
  std::ostringstream bad;
  int count = 0;
  for (auto& kv : m_pCkt->m_InstHash) {
    const CInst* inst = &*kv.second;
    if (inst->IsFlipFlop()) continue;
    if (inst->m_iInPinNum >= 1 && inst->m_iInPinNum <= 2) continue;
    bad << (count++ ? ", " : " ") << inst->m_InstName << " (" << inst->m_iInPinNum
        << (inst->m_iInPinNum == 1 ? " input)" : " inputs)");
  }
  const std::string& file = m_pCkt->m_filename;
  auto fail = [&file](const std::string& what) {
    throw CError(file.empty() ? what : FormatLoc(file, 0, what), 1, ErrStream::Err, file);
  };
  if (count) fail("Gate has 0 or more than 2 input pins:" + bad.str());
  if (m_lTruePO.empty()) {
    fail("the circuit has no end point (no primary output and no flip-flop input), so it "
         "has no delay to analyse");
  }
}
