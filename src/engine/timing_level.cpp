// Engine construction, levelization (timing order), start and end points, and the
// structural checks made before an analysis.
#include <sstream>
#include <string>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

#include "netlist/ckt.h"
#include "common/error.h"
#include "common/hash_runs.h"
#include "common/parallel_sort.h"
#include "common/threads.h"
#include "engine/timing.h"

namespace {

// The net a port is connected to, or null for an unconnected port.
CNet* NetOf(const CPort* port) { return port->m_Conn ? port->m_Conn->m_ConnNet : nullptr; }

// A circuit the analysis cannot take: the netlist's file, no line.
[[noreturn]] void FailAnalysis(const CCkt& ckt, const std::string& what) {
  const std::string& file = ckt.m_filename;
  throw CError(file.empty() ? what : FormatLoc(file, 0, what), 1, ErrStream::Err, file);
}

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

namespace {

// The values of an unordered map in one vector, gathered side by side over
// runs of buckets (in bucket order).
template <class Map>
std::vector<typename Map::mapped_type> GatherValues(const Map& map, int threads) {
  const int runs = hashruns::Runs(map);
  std::vector<std::size_t> first(static_cast<std::size_t>(runs) + 1, 0);
  ParallelFor(runs, threads, [&](int r, int) { first[static_cast<std::size_t>(r) + 1] = hashruns::CountInRun(map, r); });
  for (std::size_t r = 0; r < static_cast<std::size_t>(runs); ++r) first[r + 1] += first[r];
  std::vector<typename Map::mapped_type> out(first[static_cast<std::size_t>(runs)]);
  ParallelFor(runs, threads, [&](int r, int) {
    std::size_t at = first[static_cast<std::size_t>(r)];
    hashruns::ForEachInRun(map, r, [&](const auto& value) { out[at++] = value; });
  });
  return out;
}

// Lists of small integers, one per item, in one array: item i's list is
// at[first[i] .. first[i + 1]). Filled side by side in two passes (count,
// then fill) by a function fill(i, emit) that emits the same values both times.
struct CFlatLists {
  std::vector<std::uint32_t> first;
  std::vector<int> at;
  template <class Fill>
  void Build(std::size_t n, int threads, Fill fill) {
    first.assign(n + 1, 0);
    const int grain = ShortCallGrain(static_cast<int>(n), threads, 4096);
    ParallelFor(static_cast<int>(n), threads, [&](int i, int) {
      std::uint32_t count = 0;
      fill(static_cast<std::size_t>(i), [&count](int) { ++count; });
      first[static_cast<std::size_t>(i) + 1] = count;
    }, grain);
    for (std::size_t i = 0; i < n; ++i) first[i + 1] += first[i];
    at.assign(first[n], 0);
    ParallelFor(static_cast<int>(n), threads, [&](int i, int) {
      std::uint32_t k = first[static_cast<std::size_t>(i)];
      fill(static_cast<std::size_t>(i), [&](int v) { at[k++] = v; });
    }, grain);
  }
};

}  // namespace

bool CTiming::LevelizeFlat(int threads) {
  // The sweep of Levelize, step for step, over flat tables made side by side:
  // per net the gates its counted pins belong to (in list order) and its gate
  // outputs; per gate its counter, its output net and its input pins' nets.
  // The same reads and writes in the same order as the walk over the objects,
  // so the same order, levels and counters (also where a net is reached twice,
  // a counter falls below 0 or a level is stale); only the memory differs.
  if (!m_lInstSeq.empty()) return false;  // the sweep continues an order already begun
  const CCkt& ckt = *m_pCkt;
  // The tables' positions follow the objects' addresses: the readers make a
  // netlist's objects in line order, which is near the order the sweep visits
  // them, so the sweep's reads of its tables stay close together. The result
  // does not depend on the positions.
  std::vector<CNet*> nets = GatherValues(ckt.m_NetIndex, threads);
  std::vector<CInst*> insts = GatherValues(ckt.m_InstIndex, threads);
  ParallelSort(nets, std::less<CNet*>(), threads);
  ParallelSort(insts, std::less<CInst*>(), threads);
  const std::size_t nn = nets.size(), ni = insts.size();
  if (nn > static_cast<std::size_t>(INT32_MAX) || ni > static_cast<std::size_t>(INT32_MAX)) return false;
  std::vector<int> savedSeq(ni);
  ParallelFor(static_cast<int>(nn), threads, [&](int i, int) { nets[static_cast<std::size_t>(i)]->m_iIndex = i; },
              ShortCallGrain(static_cast<int>(nn), threads, 4096));
  ParallelFor(static_cast<int>(ni), threads, [&](int i, int) {
    CInst* inst = insts[static_cast<std::size_t>(i)];
    savedSeq[static_cast<std::size_t>(i)] = inst->m_iSeq;
    inst->m_iSeq = i;
  }, ShortCallGrain(static_cast<int>(ni), threads, 4096));
  // Positions of objects not in the tables (none in a circuit the readers
  // made) send the circuit to the walk over the objects.
  std::atomic<bool> flat{true};
  auto checked = [&flat](int id, const auto& table, const void* obj) {
    if (id < 0 || static_cast<std::size_t>(id) >= table.size() || table[static_cast<std::size_t>(id)] != obj) {
      flat = false;
      return 0;
    }
    return id;
  };
  auto netId = [&](const CNet* net) { return checked(net->m_iIndex, nets, net); };
  auto instId = [&](const CInst* inst) { return checked(inst->m_iSeq, insts, inst); };
  CFlatLists readers, outputs, inputs;
  readers.Build(nn, threads, [&](std::size_t i, auto emit) {
    for (const auto& c : nets[i]->m_NetConn) {
      const CPort* port = c->m_ConnPort;
      const CInst* inst = c->m_ConnInst;
      if (!port->IsInput() || !inst) continue;
      if (inst->IsFlipFlop() && ckt.FindDffPO(inst->m_InstName, port->m_PortName)) continue;
      emit(instId(inst));
    }
  });
  outputs.Build(nn, threads, [&](std::size_t i, auto emit) {
    for (const auto& c : nets[i]->m_NetConn)
      if (c->m_ConnPort->m_Direction == PinDir::Output && c->m_ConnInst) emit(instId(c->m_ConnInst));
  });
  // Input pins' nets, -1 for an unconnected pin.
  inputs.Build(ni, threads, [&](std::size_t j, auto emit) {
    for (const auto& kv : insts[j]->m_PortHash) {
      const CPort* port = &*kv.second;
      if (!port->IsInput()) continue;
      const CNet* net = NetOf(port);
      emit(net ? netId(net) : -1);
    }
  });
  std::vector<int> drvNet(ni, -1), count(ni, 0), level(ni, 0), pos(ni, -1), netLevel(nn, -1);
  std::vector<char> netSet(nn, 0);
  ParallelFor(static_cast<int>(ni), threads, [&](int i, int) {
    const std::size_t j = static_cast<std::size_t>(i);
    const CInst* inst = insts[j];
    count[j] = inst->m_iUnActPInCnt;
    const CNet* net = inst->m_pDrvPort ? NetOf(inst->m_pDrvPort) : nullptr;
    drvNet[j] = net ? netId(net) : -1;
  }, ShortCallGrain(static_cast<int>(ni), threads, 4096));
  ParallelFor(static_cast<int>(nn), threads, [&](int i, int) {
    netLevel[static_cast<std::size_t>(i)] = nets[static_cast<std::size_t>(i)]->m_iLevel;
  }, ShortCallGrain(static_cast<int>(nn), threads, 4096));
  std::vector<int> seeds;
  auto seed = [&](const CPort* port) {
    const CNet* net = NetOf(port);
    if (net) seeds.push_back(netId(net));
  };
  for (auto& kv : ckt.m_PIHash) seed(&*kv.second);  // key order
  for (auto& kv : ckt.m_DffPIHash) seed(kv.second);
  if (!flat) {
    ParallelFor(static_cast<int>(ni), threads, [&](int i, int) {
      insts[static_cast<std::size_t>(i)]->m_iSeq = savedSeq[static_cast<std::size_t>(i)];
    }, ShortCallGrain(static_cast<int>(ni), threads, 4096));
    return false;
  }

  std::vector<int> seq;
  seq.reserve(ni);
  auto reach = [&](int net, int lvl) {
    for (std::uint32_t k = readers.first[net]; k < readers.first[net + 1]; ++k) {
      const int g = readers.at[k];
      if (--count[g] <= 0) {
        level[g] = lvl;
        pos[g] = static_cast<int>(seq.size());
        seq.push_back(g);
      }
    }
  };
  auto instLevel = [&](int g) {
    int lvl = -1;
    bool any = false;
    for (std::uint32_t k = inputs.first[g]; k < inputs.first[g + 1]; ++k) {
      const int net = inputs.at[k];
      if (net < 0 || netLevel[net] == -1) return -1;
      if (!any || netLevel[net] > lvl) lvl = netLevel[net];
      any = true;
    }
    return any ? lvl : -1;
  };
  auto netLevelOf = [&](int net) {
    int lvl = -1;
    bool found = false;
    for (std::uint32_t k = outputs.first[net]; k < outputs.first[net + 1]; ++k) {
      const int l = instLevel(outputs.at[k]);
      if (l == -1) return -1;
      if (!found || l > lvl) lvl = l;
      found = true;
    }
    return found ? lvl + 1 : -1;
  };
  for (int net : seeds) {
    netLevel[net] = 1;
    netSet[net] = 1;
    reach(net, 1);
  }
  for (std::size_t i = 0; i < seq.size(); ++i) {
    const int net = drvNet[seq[i]];
    if (net < 0) continue;
    const int lvl = netLevelOf(net);
    netLevel[net] = lvl;
    netSet[net] = 1;
    reach(net, lvl);
  }

  // Back into the objects: every counter, the levels and positions of the
  // gates made ready (the other gates' positions as they were), the levels of
  // the nets set.
  ParallelFor(static_cast<int>(ni), threads, [&](int i, int) {
    const std::size_t j = static_cast<std::size_t>(i);
    CInst* inst = insts[j];
    inst->m_iUnActPInCnt = count[j];
    if (pos[j] >= 0) {
      inst->m_iLevel = level[j];
      inst->m_iSeq = pos[j];
    } else {
      inst->m_iSeq = savedSeq[j];
    }
  }, ShortCallGrain(static_cast<int>(ni), threads, 4096));
  ParallelFor(static_cast<int>(nn), threads, [&](int i, int) {
    const std::size_t j = static_cast<std::size_t>(i);
    if (netSet[j]) nets[j]->m_iLevel = netLevel[j];
  }, ShortCallGrain(static_cast<int>(nn), threads, 4096));
  m_lInstSeq.resize(seq.size());
  for (std::size_t i = 0; i < seq.size(); ++i) m_lInstSeq[i] = insts[static_cast<std::size_t>(seq[i])];
  return true;
}

void CTiming::Levelize() { Levelize(WorkerThreadsOrOne()); }

bool CTiming::Levelize(int threads) {
  if (threads >= kFlatLevelizeThreads && LevelizeFlat(threads)) {
    SplitWaves();
    return true;
  }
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
  return false;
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
  auto analysable = [](const CInst* inst) {
    return inst->IsFlipFlop() || (inst->m_iInPinNum >= 1 && inst->m_iInPinNum <= 2);
  };
  // Looked for side by side over the hashed index (the same gates as the
  // table); only a circuit with such a gate is walked in name order for the
  // message.
  const int threads = WorkerThreadsOrOne();
  const auto& index = m_pCkt->m_InstIndex;
  if (threads > 1 && index.size() == m_pCkt->m_InstHash.size()) {
    std::atomic<bool> any{false};
    ParallelFor(hashruns::Runs(index), threads, [&](int r, int) {
      hashruns::ForEachInRun(index, r, [&](const CInst* inst) {
        if (!analysable(inst)) any.store(true, std::memory_order_relaxed);
      });
    });
    if (!any) {
      CheckEndPoints();
      return;
    }
  }
  std::ostringstream bad;
  int count = 0;
  for (auto& kv : m_pCkt->m_InstHash) {
    const CInst* inst = &*kv.second;
    if (analysable(inst)) continue;
    bad << (count++ ? ", " : " ") << inst->m_InstName << " (" << inst->m_iInPinNum
        << (inst->m_iInPinNum == 1 ? " input)" : " inputs)");
  }
  if (count) FailAnalysis(*m_pCkt, "Gate has 0 or more than 2 input pins:" + bad.str());
  CheckEndPoints();
}

void CTiming::CheckEndPoints() const {
  if (m_lTruePO.empty())
    FailAnalysis(*m_pCkt, "the circuit has no end point (no primary output and no flip-flop input), so it "
                          "has no delay to analyse");
}
