#include "netlist/ckt.h"
#include "common/randstream.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <cstdint>
#include <cstdlib>

#include "common/parallel_sort.h"
#include "common/threads.h"
#include "forms/delaypc.h"
#include "netlist/lib.h"

CPort::CPort(const std::string& name, PinDir direction)
    : m_PortName(name), m_Direction(direction) {}

CConn* CNet::InsertConn(CNet* net, CInst* inst, CPort* port, bool isdrv) {
  m_NetConn.push_front(std::make_unique<CConn>(net, inst, port));
  CConn* conn = m_NetConn.front().get();
  port->m_Conn = conn;
  if (isdrv) net->SetNetDrv(port);
  return conn;
}

CInst::CInst(const std::string& name, GateKind kind) : CInst(name) { SetKind(kind); }

CInst::CInst(const std::string& name) : m_InstName(name), m_CellType("unknown") {}

void CInst::SetKind(GateKind kind) {
  m_Kind = kind;
  m_CellType = GateKindName(kind);
}

CPort* CInst::Insert(const std::string& name, PinDir direction) {
  auto& slot = m_PortHash[name];
  slot = std::make_unique<CPort>(name, direction);
  CPort* port = slot.get();
  if (direction == PinDir::Input) {
    ++m_iInPinNum;
    ++m_iUnActPInCnt;
  } else {
    m_pDrvPort = port;
  }
  return port;
}

CPort* CInst::FindPort(const std::string& name) const {
  auto it = m_PortHash.find(name);
  return it == m_PortHash.end() ? nullptr : it->second.get();
}

bool CInst::DelayProp() {
  const size_t changed = m_UpdatedPort.size();
  if (m_iInPinNum == 1) return changed == 1;
  if (m_iInPinNum != 2) return false;
  if (changed != 1) return changed == 2;
  CPort* p = m_UpdatedPort.front();
  CPort* q = nullptr;
  for (auto& kv : m_PortHash) {  // port-name order
    CPort* port = kv.second.get();
    if (port != m_pDrvPort && port != p) {
      q = port;
      break;
    }
  }
  if (!q) return true;
  // Candidate arrivals at the output through each input: arrival plus pin delay.
  CDelayPC a, b;
  a.StatSumDelay(p->m_StatPathDelay, *GetStatDelay(p->m_PortName));
  b.StatSumDelay(q->m_StatPathDelay, *GetStatDelay(q->m_PortName));
  const float atp = CDelayPC::ProbGT(b, a);
  const bool stop = atp > 0.95f && q->m_atp > 0.95f;
  q->m_atp = atp;
  p->m_atp = 1.0f - atp;
  return !stop;
}

std::string InstCellKey(const CInst& inst) {
  if (inst.IsFlipFlop()) return "dff";
  return LowerAscii(inst.m_CellType) + "_x" + std::to_string(inst.m_fGateSize);
}

int myrandint(int num) { return static_cast<int>(DrawRandom() % (num + 1)); }

namespace {
template <class Map>
auto FindIn(const Map& map, const std::string& name) -> decltype(map.begin()->second.get()) {
  auto it = map.find(name);
  return it == map.end() ? nullptr : it->second.get();
}
}  // namespace

CCkt::~CCkt() {
  // Nets (with their connections) first, then instances (with their pins), then pads.
  m_NetIndex.clear();
  m_InstIndex.clear();
  m_NetHash.clear();
  m_DffPIHash.clear();
  m_DffPOHash.clear();
  m_InstHash.clear();
  m_PIHash.clear();
  m_POHash.clear();
}

CNet* CCkt::FindNet(const std::string& name) const {
  const auto it = m_NetIndex.find(name);
  return it == m_NetIndex.end() ? nullptr : it->second;
}
CInst* CCkt::FindInst(const std::string& name) const {
  const auto it = m_InstIndex.find(name);
  return it == m_InstIndex.end() ? nullptr : it->second;
}
CPort* CCkt::FindPI(const std::string& name) const { return FindIn(m_PIHash, name); }
CPort* CCkt::FindPO(const std::string& name) const { return FindIn(m_POHash, name); }

CNet* CCkt::InsertNet(const std::string& name, NetType type) {
  auto slot = m_NetHash.try_emplace(name).first;
  slot->second = std::make_unique<CNet>(name, type);
  m_NetIndex[slot->first] = slot->second.get();
  return slot->second.get();
}

namespace {
// The first 16 bytes of a name as two big-endian words, padded with zero bytes:
// comparing (hi, lo) as unsigned numbers orders names as their bytes do, except
// that names equal over 16 bytes (or differing only by trailing zero bytes)
// compare equal and need their whole text compared.
struct NameKey {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
  std::size_t at = 0;  // position in the vector handed over
};

NameKey KeyOf(const std::string& name, std::size_t at) {
  NameKey k;
  k.at = at;
  const std::size_t n = std::min<std::size_t>(name.size(), 16);
  for (std::size_t i = 0; i < 16; ++i) {
    const std::uint64_t byte = i < n ? static_cast<unsigned char>(name[i]) : 0u;
    if (i < 8)
      k.hi |= byte << (8 * (7 - i));
    else
      k.lo |= byte << (8 * (15 - i));
  }
  return k;
}

// The objects' names as keys, sorted by name (ties in vector order), on up to
// `threads` threads. The sort compares packed name prefixes held in one array,
// and the names themselves (scattered over the heap, one cache miss each) only
// on a tie.
template <class T, class NameOf>
std::vector<NameKey> SortedKeys(const std::vector<std::unique_ptr<T>>& objs, NameOf nameOf, int threads) {
  std::vector<NameKey> keys(objs.size());
  constexpr int kRun = 1 << 14;
  const int runs = static_cast<int>((objs.size() + kRun - 1) / kRun);
  ParallelFor(runs, threads, [&](int r, int) {
    const std::size_t end = std::min(objs.size(), static_cast<std::size_t>(r + 1) * kRun);
    for (std::size_t i = static_cast<std::size_t>(r) * kRun; i < end; ++i) keys[i] = KeyOf(nameOf(*objs[i]), i);
  });
  ParallelSort(
      keys,
      [&](const NameKey& a, const NameKey& b) {
        if (a.hi != b.hi) return a.hi < b.hi;
        if (a.lo != b.lo) return a.lo < b.lo;
        const int c = nameOf(*objs[a.at]).compare(nameOf(*objs[b.at]));
        return c != 0 ? c < 0 : a.at < b.at;
      },
      threads);
  return keys;
}

// Enters the objects into table (name -> owner) in the order of their sorted
// keys, each entry's key and object then going to `entries`; published counts
// the entries made (released after each run of them). An entry of the same
// name is replaced, a later one in the vector replacing an earlier one.
template <class T, class NameOf>
void FillTable(std::vector<std::unique_ptr<T>>& objs, const std::vector<NameKey>& keys,
               std::map<std::string, std::unique_ptr<T>>& table,
               std::vector<std::pair<std::string_view, T*>>& entries, std::atomic<std::size_t>& published,
               NameOf nameOf) {
  constexpr std::size_t kRun = 4096;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::unique_ptr<T>& obj = objs[keys[i].at];
    auto slot = table.try_emplace(table.end(), nameOf(*obj));
    slot->second = std::move(obj);
    entries[i] = {slot->first, slot->second.get()};
    if ((i + 1) % kRun == 0) published.store(i + 1, std::memory_order_release);
  }
  published.store(keys.size(), std::memory_order_release);
  objs.clear();
}

// Enters the entries into index (view of the table's key -> object) in their
// order, each once FillTable has published it.
template <class T>
void FillIndex(std::unordered_map<std::string_view, T*>& index,
               const std::vector<std::pair<std::string_view, T*>>& entries,
               const std::atomic<std::size_t>& published) {
  for (std::size_t i = 0; i < entries.size();) {
    const std::size_t ready = published.load(std::memory_order_acquire);
    if (ready == i) {
      std::this_thread::yield();
      continue;
    }
    for (; i < ready; ++i) index[entries[i].first] = entries[i].second;
  }
}

// The adoption of one kind of object in two parts, the table and then its
// index: run one after the other, or the index on a second thread right
// behind the table (started no earlier than the table).
template <class T, class NameOf>
struct Adoption {
  std::vector<std::unique_ptr<T>>& objs;
  std::map<std::string, std::unique_ptr<T>>& table;
  std::unordered_map<std::string_view, T*>& index;
  NameOf nameOf;
  std::vector<std::pair<std::string_view, T*>> entries;
  std::atomic<std::size_t> published{0};

  Adoption(std::vector<std::unique_ptr<T>>& o, std::map<std::string, std::unique_ptr<T>>& t,
           std::unordered_map<std::string_view, T*>& i, NameOf n)
      : objs(o), table(t), index(i), nameOf(n), entries(o.size()) {
    index.reserve(index.size() + objs.size());
  }
  std::vector<NameKey> keys;

  void Sort(int threads) { keys = SortedKeys(objs, nameOf, threads); }
  void Table() { FillTable(objs, keys, table, entries, published, nameOf); }
  void Index() { FillIndex(index, entries, published); }
};

template <class T, class NameOf>
void AdoptSorted(std::vector<std::unique_ptr<T>>& objs, std::map<std::string, std::unique_ptr<T>>& table,
                 std::unordered_map<std::string_view, T*>& index, NameOf nameOf) {
  Adoption<T, NameOf> a(objs, table, index, nameOf);
  a.Sort(1);
  a.Table();
  a.Index();
}
}  // namespace

void CCkt::AdoptNets(std::vector<std::unique_ptr<CNet>> nets) {
  AdoptSorted(nets, m_NetHash, m_NetIndex, [](const CNet& net) -> const std::string& { return net.m_NetName; });
}

void CCkt::AdoptInsts(std::vector<std::unique_ptr<CInst>> insts) {
  AdoptSorted(insts, m_InstHash, m_InstIndex, [](const CInst& inst) -> const std::string& { return inst.m_InstName; });
}

void CCkt::Adopt(std::vector<std::unique_ptr<CNet>> nets, std::vector<std::unique_ptr<CInst>> insts, int threads) {
  // The two tables share nothing: with a second thread they are filled side by
  // side; with four, each table's index is filled right behind it. Parts are
  // handed out in increasing order, so an index's part waits only for a table
  // part already running or done.
  if (threads < 4) {
    ParallelFor(2, threads, [&](int part, int) {
      if (part == 0)
        AdoptNets(std::move(nets));
      else
        AdoptInsts(std::move(insts));
    });
    return;
  }
  auto netName = [](const CNet& net) -> const std::string& { return net.m_NetName; };
  auto instName = [](const CInst& inst) -> const std::string& { return inst.m_InstName; };
  Adoption<CNet, decltype(netName)> n(nets, m_NetHash, m_NetIndex, netName);
  Adoption<CInst, decltype(instName)> g(insts, m_InstHash, m_InstIndex, instName);
  n.Sort(threads);
  g.Sort(threads);
  ParallelFor(4, threads, [&](int part, int) {
    switch (part) {
      case 0: n.Table(); break;
      case 1: n.Index(); break;
      case 2: g.Table(); break;
      default: g.Index(); break;
    }
  });
}

CInst* CCkt::InsertInst(const std::string& name, GateKind kind) {
  CInst* inst = InsertInst(name);
  inst->SetKind(kind);
  return inst;
}

CInst* CCkt::InsertInst(const std::string& name) {
  auto slot = m_InstHash.try_emplace(name).first;
  slot->second = std::make_unique<CInst>(name);
  m_InstIndex[slot->first] = slot->second.get();
  return slot->second.get();
}

CPort* CCkt::InsertPI(const std::string& name) {
  auto& slot = m_PIHash[name];
  slot = std::make_unique<CPort>(name, PinDir::Input);
  return slot.get();
}

CPort* CCkt::InsertPO(const std::string& name) {
  auto& slot = m_POHash[name];
  slot = std::make_unique<CPort>(name, PinDir::Output);
  return slot.get();
}

CPort* CCkt::FindDffPI(const std::string& instname, const std::string& portname) const {
  auto it = m_DffPIHash.find(instname + portname);
  return it == m_DffPIHash.end() ? nullptr : it->second;
}

CPort* CCkt::FindDffPO(const std::string& instname, const std::string& portname) const {
  auto it = m_DffPOHash.find(instname + portname);
  return it == m_DffPOHash.end() ? nullptr : it->second;
}

void CCkt::MakeUpDffHash() {
  for (auto& [iname, inst] : m_InstHash) {
    if (!inst->IsFlipFlop()) continue;
    for (auto& [pname, port] : inst->m_PortHash) {
      if (port->IsInput())
        m_DffPOHash[iname + pname] = port.get();
      else
        m_DffPIHash[iname + pname] = port.get();
    }
  }
}

void CCkt::RemoveNoConnPIPO() {
  for (auto it = m_PIHash.begin(); it != m_PIHash.end();)
    it = it->second->m_Conn ? std::next(it) : m_PIHash.erase(it);
  for (auto it = m_POHash.begin(); it != m_POHash.end();)
    it = it->second->m_Conn ? std::next(it) : m_POHash.erase(it);
}

void CCkt::UdtPOPinCap() {
  for (auto& [name, port] : m_POHash) port->SetPinCap(2.0f);
}

CCell* CCkt::FindInstCell(const CInst& inst) const {
  return m_plib ? m_plib->FindCell(InstCellKey(inst)) : nullptr;
}
