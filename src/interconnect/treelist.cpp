// The list of routing trees: ownership, the up-front tree check of an
// analysis, and the list-wide nominal parasitics and delays.
#include "interconnect/treelist.h"

#include <atomic>
#include <exception>
#include <vector>

#include "netlist/ckt.h"
#include "common/error.h"
#include "common/hash_runs.h"
#include "common/threads.h"

CTreeList::CTreeList(CCkt* ckt) : m_pCkt(ckt) {}

CTreeList::~CTreeList() = default;

void CTreeList::SetPtCorrModel(CCorrModel* model) {
  m_pCorrModel = model;
  for (auto& tree : m_lTrees) tree->m_pCorrModel = model;
}

void CTreeList::Clear() {
  for (auto& tree : m_lTrees) {
    // Unlink the circuit from the nodes about to go, so that no pin keeps a
    // dangling tree node for the next read.
    for (auto& entry : tree->m_NodeMap) {
      CPort* port = entry.second->m_pConnPort;
      if (port && port->m_pTreeNode == entry.second.get()) port->m_pTreeNode = nullptr;
    }
    tree->Clear();
    if (tree->m_pNet && tree->m_pNet->m_pTree == tree.get()) tree->m_pNet->m_pTree = nullptr;
  }
  m_lTrees.clear();
  m_bLeftForExit = false;
  ++m_iChanges;
}

void CTreeList::CheckNetTree(const CNet* net) const {
  const std::string where = m_TreeFile.empty() ? std::string("routing trees") : m_TreeFile;
  const CTree* tree = net->m_pTree;
  if (!tree) throw CError(where + ": no routing tree for net \"" + net->m_NetName + "\"", 1);
  if (!tree->m_pSrcNode)
    throw CError(where + ": the routing tree of net \"" + net->m_NetName + "\" has no nodes", 1);
  for (const auto& conn : net->GetNetConnList()) {
    const CPort* port = conn->m_ConnPort;
    if (port == net->m_pDrvPort) continue;
    if (!port->m_pTreeNode || port->m_pTreeNode->m_pTree != tree)
      throw CError(where + ": the routing tree of net \"" + net->m_NetName +
                       "\" has no sink for pin \"" + SinkName(port) + "\"",
                   1);
  }
}

void CTreeList::CheckTrees(const std::function<void()>& alongside) const {
  const int threads = WorkerThreads();
  const auto& index = m_pCkt->m_NetIndex;
  if (threads > 1 && index.size() == m_pCkt->m_NetHash.size()) {
    // The nets are checked side by side over the hashed index; only when one is
    // at fault are they checked again in name order below, for the fault to
    // report. A fault of `alongside` comes after the nets'.
    std::atomic<bool> fault{false};
    std::exception_ptr aside;
    ParallelForAlongside(
        hashruns::Runs(index), threads,
        [&](int r) {
          hashruns::ForEachInRun(index, r, [&](const CNet* net) {
            if (!net->m_pDrvPort || fault.load(std::memory_order_relaxed)) return;
            try {
              CheckNetTree(net);
            } catch (...) {
              fault.store(true, std::memory_order_relaxed);
            }
          });
        },
        1,
        [&] {
          if (!alongside) return;
          try {
            alongside();
          } catch (...) {
            aside = std::current_exception();
          }
        });
    if (fault) CheckTreesInNameOrder(nullptr);  // throws the first fault by name
    if (aside) std::rethrow_exception(aside);
    return;
  }
  CheckTreesInNameOrder(alongside);
}

void CTreeList::CheckTreesInNameOrder(const std::function<void()>& alongside) const {
  // The nets are checked side by side; the fault reported is that of the first
  // failing net in name order (ParallelFor rethrows the lowest index's).
  std::vector<const CNet*> nets;
  nets.reserve(m_pCkt->m_NetHash.size());
  for (const auto& entry : m_pCkt->m_NetHash)
    if (entry.second->m_pDrvPort) nets.push_back(entry.second.get());
  const int n = static_cast<int>(nets.size());
  const int threads = WorkerThreads();
  ParallelForAlongside(n, threads, [&](int i) { CheckNetTree(nets[static_cast<size_t>(i)]); },
                       ShortCallGrain(n + 1, threads), alongside);
}

void CTreeList::CalRC(float** sampleMat, int option, const CCorner& corner) {
  for (auto& tree : m_lTrees) tree->CalRC(sampleMat, option, corner);
}

void CTreeList::CalDelay() {
  for (auto& tree : m_lTrees) tree->CalDelay();
}
