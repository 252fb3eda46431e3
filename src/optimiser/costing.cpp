#include "optimiser/costing.h"

#include <algorithm>
#include <iostream>
#include <streambuf>
#include <utility>

#include "cluster/cluster.h"
#include "common/threads.h"
#include "netlist/ckt.h"

namespace {

// Standard error swallowed while the extra workers' designs are loaded: their
// readers would repeat, once per worker, the warnings the first load printed.
class CQuietStderr {
 public:
  CQuietStderr() : m_pOld(std::cerr.rdbuf(&m_Null)) {}
  ~CQuietStderr() { std::cerr.rdbuf(m_pOld); }
  CQuietStderr(const CQuietStderr&) = delete;
  CQuietStderr& operator=(const CQuietStderr&) = delete;

 private:
  struct CNullBuf : std::streambuf {
    int overflow(int c) override { return traits_type::not_eof(c); }
  };
  CNullBuf m_Null;
  std::streambuf* m_pOld;
};

}  // namespace

const CCandidateCost* CCostCache::Find(const CSizeVector& sizes) const {
  auto it = m_Costs.find(sizes);
  return it == m_Costs.end() ? nullptr : &it->second;
}

const CCandidateCost& CCostCache::Insert(const CSizeVector& sizes, const CCandidateCost& cost) {
  return m_Costs.emplace(sizes, cost).first->second;
}

CCandidateCoster::CCandidateCoster(const CDesignFiles& files, const CAnalysisSetup& setup,
                                   std::vector<std::string> gatelist, CDesign& first, bool reuse)
    : m_Files(files), m_Setup(setup), m_GateList(std::move(gatelist)), m_First(first), m_bReuse(reuse) {
  m_Setup.reanalysis = true;  // reuse of components and cut trees needs the kept forms
  for (size_t i = 0; i < m_GateList.size(); ++i) m_Position[m_GateList[i]] = static_cast<int>(i);
  m_First.Timing().SetReuse(m_bReuse);
}

CCandidateCoster::~CCandidateCoster() = default;

int CCandidateCoster::LoadedWorkers() const { return 1 + static_cast<int>(m_Extra.size()); }

CDesign& CCandidateCoster::Worker(int worker) {
  return worker == 0 ? m_First : *m_Extra[static_cast<size_t>(worker - 1)];
}

void CCandidateCoster::LoadWorkers(int n) {
  if (LoadedWorkers() >= n) return;
  CQuietStderr quiet;
  while (LoadedWorkers() < n) {
    std::unique_ptr<CDesign> d = CDesign::Load(m_Files, m_Setup);
    d->Timing().SetReuse(m_bReuse);
    d->ReadLayout();
    m_Extra.push_back(std::move(d));
  }
}

CCandidateCost CCandidateCoster::CostOn(int worker, const CSizeVector& sizes) {
  CDesign& d = Worker(worker);
  CTiming& t = d.Timing();
  t.UpdateGateSize(m_GateList, sizes);
  // Gate centres follow the footprints of the new sizes.
  if (m_bReuse)
    d.Ckt().UdtPlacedSizes();
  else
    d.ReadLayout();
  t.StatTimingPass();
  CCandidateCost cost;
  cost.stat = t.m_StatResult;
  for (const std::string& name : t.m_critical_gatelist) {
    auto it = m_Position.find(name);
    if (it != m_Position.end()) cost.criticalPositions.push_back(it->second);
  }
  t.ClearCriticalPath();
  return cost;
}

namespace {

// A block's costs as plain numbers, for gathering over the ranks: per cost the
// six results, the number of critical positions, then the positions.
std::vector<double> Encode(const std::vector<CCandidateCost>& costs) {
  std::vector<double> v;
  for (const CCandidateCost& c : costs) {
    const CTiming::CStatResult& r = c.stat;
    v.insert(v.end(), {r.delayMean_ps, r.delaySigma_ps, r.dynamicMean_nW, r.dynamicSigma_nW, r.leakageMean_nW,
                       r.leakageSigma_nW, static_cast<double>(c.criticalPositions.size())});
    for (int p : c.criticalPositions) v.push_back(p);
  }
  return v;
}

std::vector<CCandidateCost> Decode(const std::vector<double>& v) {
  std::vector<CCandidateCost> costs;
  for (size_t i = 0; i + 7 <= v.size();) {
    CCandidateCost c;
    c.stat = {v[i], v[i + 1], v[i + 2], v[i + 3], v[i + 4], v[i + 5]};
    const size_t n = static_cast<size_t>(v[i + 6]);
    i += 7;
    for (size_t k = 0; k < n && i < v.size(); ++k) c.criticalPositions.push_back(static_cast<int>(v[i++]));
    costs.push_back(std::move(c));
  }
  return costs;
}

}  // namespace

std::vector<CCandidateCost> CCandidateCoster::CostBlock(const std::vector<CSizeVector>& block) {
  // In an MPI job every rank costs a contiguous part of the block and every rank
  // gathers all the costs in block order (each runs the same search).
  const CCluster& cluster = CCluster::Instance();
  if (cluster.Distributed() && block.size() > 1) {
    long b = 0, e = 0;
    CCluster::Block(static_cast<long>(block.size()), cluster.Size(), cluster.Rank(), b, e);
    const std::vector<CSizeVector> mine(block.begin() + b, block.begin() + e);
    return Decode(cluster.AllGather(Encode(CostLocal(mine))));
  }
  return CostLocal(block);
}

std::vector<CCandidateCost> CCandidateCoster::CostLocal(const std::vector<CSizeVector>& block) {
  const int n = static_cast<int>(block.size());
  std::vector<CCandidateCost> costs(block.size());
  const int threads = std::min(WorkerThreads(), n);
  if (threads <= 1) {
    for (int i = 0; i < n; ++i) costs[static_cast<size_t>(i)] = CostOn(0, block[static_cast<size_t>(i)]);
    return costs;
  }
  LoadWorkers(threads);
  // Each worker costs on its own design; a pass started inside the loop runs its
  // waves on its own thread.
  ParallelFor(n, threads, [&](int i, int worker) {
    costs[static_cast<size_t>(i)] = CostOn(worker, block[static_cast<size_t>(i)]);
  });
  return costs;
}
