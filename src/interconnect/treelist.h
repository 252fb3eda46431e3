#pragma once
// The routing trees of a circuit: the tree-file reader, the cutting of every
// tree at the borders of the variation grid, and the list-wide nominal
// parasitics and Elmore delays.
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "common/globals.h"
#include "interconnect/tree.h"

class CCkt;
class CNet;
class CCorrModel;

// A routing-tree file read on its own, before (or while) the circuit is read:
// its trees, not yet tied to nets and pins, and the first fault of the file
// itself with where it falls among the checks that need the circuit, so that
// CTreeList::ReadTrees reports the same first fault either way.
struct CTreeFile {
  // A source or sink node, in file order.
  struct PinNode {
    CTreeNode* node;
    int line;
    bool sink;
  };
  struct Parsed {
    std::unique_ptr<CTree> tree;  // net and correlation model not yet set
    std::string netName;
    int nameLine = 0;
    std::vector<PinNode> pins;
  };
  // A fault falls before the net lookup of tree `tree` (beforeName; `tree`
  // may be one past the last) or before its pin node `pins`.
  struct Fault {
    std::size_t tree = 0;
    bool beforeName = true;
    std::size_t pins = 0;
  };
  std::string m_Path;
  bool m_bOpened = false;
  std::vector<Parsed> m_vTrees;  // file order
  std::exception_ptr m_Error;    // a CError; null when the file has no fault of its own
  Fault m_ErrorAt;
};

class CTreeList {
 public:
  explicit CTreeList(CCkt* ckt);
  ~CTreeList();
  CTreeList(const CTreeList&) = delete;
  CTreeList& operator=(const CTreeList&) = delete;

  // The correlation model (not owned) of every tree, present and future.
  void SetPtCorrModel(CCorrModel* model);

  // Reads a tree file ("TREE net", "Pin id kind x y parent", "ENDTREE";
  // white-space separated tokens, coordinates in units of 0.0001 placement
  // units). Every tree is appended to m_lTrees, becomes its net's m_pTree,
  // and every pin node becomes its port's m_pTreeNode. Sinks are matched in
  // file order to the net's connections in list order, skipping the driver.
  // Throws CError (status 1) naming the file and line for: an unopenable
  // file, a TREE naming no net of the circuit or a net already given a tree
  // in this file, a Pin before any TREE, a missing or non-integer number, a
  // zero or duplicate node id, a second root, more sinks than the net has
  // receiving pins, a parent id never defined, a tree without root or with
  // nodes not connected to its root.
  void ReadTrees(const std::string& path);
  // The same with the file read beforehand by ParseTreeFile(path).
  void ReadTrees(const std::string& path, std::unique_ptr<CTreeFile> parsed);
  // The same with the trees linked to their nets on up to `threads` threads
  // (the forms above use WorkerThreadsOrOne()).
  void ReadTrees(const std::string& path, std::unique_ptr<CTreeFile> parsed, int threads);
  // The part of ReadTrees that needs no circuit; thread-safe, so that it can
  // run while the circuit is read. It stops early (with the trees read so
  // far) once *cancel is set.
  static std::unique_ptr<CTreeFile> ParseTreeFile(const std::string& path,
                                                  const std::atomic<bool>* cancel = nullptr);
  // How ParseTreeFile reads a file: in ranges of about pieceBytes side by side
  // on `threads` threads, of the process's pool or, with ownThreads, started
  // for the read (a read beside work that uses the pool); one thread reads
  // the file in one go. The trees and the fault are the same either way.
  struct ParseOptions {
    int threads = 1;
    std::size_t pieceBytes = std::size_t{4} << 20;
    bool ownThreads = false;
  };
  static std::unique_ptr<CTreeFile> ParseTreeFile(const std::string& path, const std::atomic<bool>* cancel,
                                                  const ParseOptions& options);

  // Destroys every tree, resets its net's m_pTree and its pins' m_pTreeNode.
  void Clear();
  // For a process about to end: the trees stay as they are, and are released
  // (Clear) only if the list is used again: by the next read or ReleaseLeft.
  void LeaveForExit() { m_bLeftForExit = true; }
  void ReleaseLeft() {
    if (m_bLeftForExit) Clear();
  }

  // Up-front check for an analysis: throws CError naming the net (and the
  // tree file) unless the net has a tree in which every receiving pin of the
  // net has a node. The analyses follow net->m_pTree and port->m_pTreeNode
  // without testing them.
  void CheckNetTree(const CNet* net) const;
  // CheckNetTree on every net that has a driver: the nets a timing or power
  // analysis visits (driven by a primary input, a gate or a flip-flop).
  // Call it when an analysis starts, after ReadTrees. `alongside`, when given,
  // runs meanwhile on one of the threads (it must neither read nor write the
  // trees); a fault of the check is thrown first, then one of `alongside`.
  void CheckTrees(const std::function<void()>& alongside = nullptr) const;

  // Grid segmentation of every tree; call after the correlation model's Init.
  // `alongside` as for CheckTrees (it must not touch the trees nor the grid's
  // geometry).
  void SetWireGrid(const std::function<void()>& alongside = nullptr);
  void UdtNodeGrid(CTree* tree);
  void SegTree(CTreeNode* curNode);
  void UdtEdgeGrid(CTree* tree);
  void MergeSegTree(CTree* tree);
  // Cell (column, row) of a location, clamped into the grid, written as
  // floats into ret; onborder when the point lies exactly on a cell border
  // line (die outline included), unknow otherwise. A point on an interior
  // border belongs to the cell to its right (or above).
  CTreeNode::NodeType CalGrid(const Loc& cord, Loc& ret) const;
  // Where the edge from -> to leaves from's cell.
  Loc CalBorderNode(const CTreeNode* from, const CTreeNode* to) const;

  // Nominal parasitics (see CTreeEdge::CalRC) and Elmore delays of every tree.
  void CalRC(float** sampleMat, int option, const CCorner& corner = CCorner::Mean());
  void CalDelay();

  CCkt* m_pCkt;
  CCorrModel* m_pCorrModel = nullptr;
  std::list<std::unique_ptr<CTree>> m_lTrees;  // file order
  std::string m_TreeFile;                      // last file read, for messages
  // Counts ReadTrees and Clear calls: a user that keeps the trees between
  // analyses sees from it whether they have been replaced in the meantime.
  int m_iChanges = 0;
  bool m_bLeftForExit = false;  // trees left for the process's end (LeaveForExit)

 private:
  // CheckTrees over the nets in name order, the lowest's fault thrown.
  void CheckTreesInNameOrder(const std::function<void()>& alongside) const;
};
