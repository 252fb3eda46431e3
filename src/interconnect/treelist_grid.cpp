// Cutting routing trees at the borders of the variation grid.
//
// Every wire segment takes its geometry from the one grid cell it lies in,
// so each tree is made rectilinear (layers: M1 vertical, M2 horizontal),
// every node is given its cell, edges are cut where they leave their upper
// node's cell, straight-through points inside a cell are merged away, and
// every edge gets its length (0.1 x placement units) and its cell.
#include <cmath>
#include <vector>

#include "netlist/ckt.h"
#include "variation/corrmodel.h"
#include "interconnect/treelist.h"
#include "common/threads.h"

namespace {
bool SameLoc(const Loc& a, const Loc& b) { return a.x == b.x && a.y == b.y; }

// Cell index X * row + column, in single precision and truncated.
int GridIndex(const CCorrModel* model, const Loc& g) {
  return static_cast<int>(static_cast<float>(model->m_iGridSizeX) * g.y + g.x);
}

// floor(u) clamped into [0, n - 1]; also safe for a non-finite u.
int ClampCell(double cell, int n) {
  if (!(cell >= 0.0)) return 0;  // negative or NaN
  if (cell > static_cast<double>(n - 1)) return n - 1;
  return static_cast<int>(cell);
}
}  // namespace

void CTreeList::SetWireGrid(const std::function<void()>& alongside) {
  // Each tree is cut and merged on its own (the list, the circuit and the grid
  // are only read), so the trees are done side by side.
  std::vector<CTree*> trees;
  trees.reserve(m_lTrees.size());
  for (auto& owned : m_lTrees) trees.push_back(owned.get());
  const int n = static_cast<int>(trees.size());
  const int threads = WorkerThreads();
  ParallelForAlongside(n, threads, [&](int i) {
    CTree* tree = trees[static_cast<size_t>(i)];
    if (tree->m_pSrcNode && tree->m_pNet->m_NetType != NetType::internal) {
      tree->SetEdgeLayer(tree->m_pSrcNode);
      UdtNodeGrid(tree);
      tree->m_pSrcNode->SetKeepFlag(true);
      SegTree(tree->m_pSrcNode);
      tree->CalTreeEdgeLen();
      UdtEdgeGrid(tree);
      MergeSegTree(tree);
    }
    tree->ScaleEdgeLen();
  }, ShortCallGrain(n + 1, threads, 64), alongside);
}

CTreeNode::NodeType CTreeList::CalGrid(const Loc& cord, Loc& ret) const {
  const Loc& low = m_pCkt->m_LowLeft;
  const float u = (cord.x - low.x) / m_pCorrModel->m_fGridW;
  const float v = (cord.y - low.y) / m_pCorrModel->m_fGridH;
  const double col = std::floor(static_cast<double>(u));
  const double row = std::floor(static_cast<double>(v));
  const CTreeNode::NodeType type =
      (col == static_cast<double>(u) || row == static_cast<double>(v)) ? CTreeNode::onborder
                                                                        : CTreeNode::unknow;
  ret.x = static_cast<float>(ClampCell(col, m_pCorrModel->m_iGridSizeX));
  ret.y = static_cast<float>(ClampCell(row, m_pCorrModel->m_iGridSizeY));
  return type;
}

// The border line of from's cell that faces to: vertical when the columns
// differ, horizontal otherwise.
Loc CTreeList::CalBorderNode(const CTreeNode* from, const CTreeNode* to) const {
  const Loc& low = m_pCkt->m_LowLeft;
  const Loc& c = m_pCorrModel->m_pGrid[from->m_iGridIndex].m_Center;
  const double halfW = static_cast<double>(m_pCorrModel->m_fGridW) / 2;
  const double halfH = static_cast<double>(m_pCorrModel->m_fGridH) / 2;
  Loc b;
  if (from->m_Grid.x != to->m_Grid.x) {
    const double base = static_cast<double>(low.x) + c.x;
    b.x = static_cast<float>(to->m_Grid.x > from->m_Grid.x ? base + halfW : base - halfW);
    b.y = from->m_Loc.y;
  } else {
    const double base = static_cast<double>(low.y) + c.y;
    b.y = static_cast<float>(to->m_Grid.y > from->m_Grid.y ? base + halfH : base - halfH);
    b.x = from->m_Loc.x;
  }
  return b;
}

void CTreeList::UdtNodeGrid(CTree* tree) {
  for (auto& entry : tree->m_NodeMap) {
    CTreeNode* node = entry.second.get();
    Loc g;
    const CTreeNode::NodeType where = CalGrid(node->m_Loc, g);
    node->SetGrid(g);
    if (where == CTreeNode::onborder && node->m_Type == CTreeNode::internal) {
      node->SetType(CTreeNode::onborder);
      node->SetKeepFlag(true);
    }
  }
}

// Keep marks: leaves, sinks, branching points and bends. An edge leaving its
// upper node's cell is cut at that cell's border; the new border node lies
// in the cell beyond (a border point belongs to the cell to its right or
// above), so rightward and upward edges are cut at every border they cross
// and leftward and downward edges only once.
void CTreeList::SegTree(CTreeNode* curNode) {
  if (curNode->IsLeaf()) {
    curNode->SetKeepFlag(true);
    return;
  }
  if (curNode->m_Type == CTreeNode::sink || curNode->m_lChild.size() > 1) curNode->SetKeepFlag(true);
  if (curNode->m_pParent) {
    const CTreeEdge::EdgeLayer up = curNode->m_pParent->m_lChild.at(curNode->m_iId).m_Layer;
    for (const auto& child : curNode->m_lChild)
      if (child.second.m_Layer != up) curNode->SetKeepFlag(true);
  }
  CTree* tree = curNode->m_pTree;
  bool restart = true;
  while (restart) {
    restart = false;
    for (auto& entry : curNode->m_lChild) {
      CTreeNode* child = entry.second.m_pToNode;
      if (SameLoc(child->m_Grid, curNode->m_Grid)) {
        SegTree(child);
        continue;
      }
      const Loc b = CalBorderNode(curNode, child);
      if (SameLoc(b, curNode->m_Loc) || SameLoc(b, child->m_Loc)) {
        SegTree(child);
        continue;
      }
      const int64_t cutId = tree->GetNewNodeID();
      CTreeNode* cut =
          tree->AddNode(cutId, b.x, b.y, CTreeNode::onborder, curNode->m_iId, nullptr);
      cut->SetKeepFlag(true);
      cut->AddChild(child->m_iId, child);
      Loc g;
      CalGrid(b, g);
      cut->SetGrid(g);
      child->SetDad(cut);
      curNode->RmChild(child->m_iId);
      restart = true;
      break;
    }
  }
}

void CTreeList::UdtEdgeGrid(CTree* tree) {
  for (auto& entry : tree->m_NodeMap) {
    CTreeNode* node = entry.second.get();
    for (auto& child : node->m_lChild) {
      const CTreeNode* to = child.second.m_pToNode;
      Loc mid;
      mid.x = (to->m_Loc.x + node->m_Loc.x) * 0.5f;
      mid.y = (to->m_Loc.y + node->m_Loc.y) * 0.5f;
      Loc g;
      CalGrid(mid, g);
      child.second.m_iGridIndex = GridIndex(m_pCorrModel, g);
    }
  }
}

// An unmarked node has one parent, one child and the same layer on both
// sides; it is merged away when its child is in its cell or on a border.
void CTreeList::MergeSegTree(CTree* tree) {
  bool restart = true;
  while (restart) {
    restart = false;
    for (auto& entry : tree->m_NodeMap) {
      CTreeNode* node = entry.second.get();
      if (node->m_bKeep || node->IsLeaf() || !node->m_pParent) continue;
      CTreeEdge& down = node->m_lChild.begin()->second;
      CTreeNode* c = down.m_pToNode;
      if (!SameLoc(node->m_Grid, c->m_Grid) && c->m_Type != CTreeNode::onborder) continue;
      CTreeNode* parent = node->m_pParent;
      const float len1 = parent->GetEdgeLen(node->m_iId);
      const float len2 = down.m_fLen;
      parent->RmChild(node->m_iId);
      parent->AddChild(c->m_iId, c);
      c->SetDad(parent);
      parent->SetEdgeLen(c->m_iId, len1 + len2);
      parent->SetEdgeGrid(c->m_iId, node->m_iGridIndex);
      tree->RmNode(node->m_iId);
      restart = true;
      break;
    }
  }
}
