// Tree, node and edge editing, and the per-tree steps of grid segmentation.
#include "interconnect/tree.h"

#include "netlist/ckt.h"
#include "variation/corrmodel.h"

// Builds and edits one net's routing tree: the tree's map owns the nodes, while a node's child map
// holds its outgoing edges by value and the parent link is a plain pointer. AddNode ties node,
// parent, edge and pin together. For segmentation, SetEdgeLayer bends diagonal edges until each is
// vertical or horizontal, CalTreeEdgeLen measures edges from node positions, and ScaleEdgeLen
// rescales those lengths in place, so running it twice without measuring again shrinks them twice.
CTreeNode::CTreeNode(int64_t id, CTree* tree) : m_iId(id), m_pTree(tree) {}

void CTreeNode::SetPara(int64_t id, float x, float y, NodeType type, CTreeNode* parent,
                        CPort* port) {
  m_iId = id;
  m_Loc.x = x;
  m_Loc.y = y;
  m_Type = type;
  m_pParent = parent;
  m_pConnPort = port;
  if (port) port->m_pTreeNode = this;
}

void CTreeNode::SetGrid(const Loc& g) {
  m_Grid = g;
  const float sizeX = static_cast<float>(m_pTree->m_pCorrModel->m_iGridSizeX);
  // With 10 columns, column 3 of row 2 gives 10 * 2 + 3 = 23.
  m_iGridIndex = static_cast<int>(sizeX * g.y + g.x);
}

void CTreeNode::AddChild(int64_t childID, CTreeNode* child) {
  // An existing edge keeps its length, layer and parasitics.
  if (m_lChild.count(childID)) return;
  CTreeEdge& edge = m_lChild[childID];
  edge.m_pTree = m_pTree;
  edge.m_pFromNode = this;
  edge.m_pToNode = child;
  edge.m_fLen = 0.0f;
  if (child->m_Loc.x == m_Loc.x)
    edge.m_Layer = CTreeEdge::M1;
  else if (child->m_Loc.y == m_Loc.y)
    edge.m_Layer = CTreeEdge::M2;
}

void CTreeNode::RmChild(int64_t childID) { m_lChild.erase(childID); }

void CTreeNode::SetEdgeLen(int64_t childID, float len) { m_lChild.at(childID).m_fLen = len; }

float CTreeNode::GetEdgeLen(int64_t childID) const { return m_lChild.at(childID).m_fLen; }

void CTreeNode::SetEdgeGrid(int64_t childID, int index) {
  m_lChild.at(childID).m_iGridIndex = index;
}

int CTreeNode::GetEdgeGrid(int64_t childID) const { return m_lChild.at(childID).m_iGridIndex; }

CTree::CTree(CNet* net, CCorrModel* corrModel) : m_pNet(net), m_pCorrModel(corrModel) {}

CTree::~CTree() { Clear(); }

void CTree::InsertNode(int64_t id) {
  auto& slot = m_NodeMap[id];
  if (!slot) slot = std::make_unique<CTreeNode>(id, this);
}

CTreeNode* CTree::GetNode(int64_t id) const {
  auto it = m_NodeMap.find(id);
  return it == m_NodeMap.end() ? nullptr : it->second.get();
}

CTreeNode* CTree::AddNode(int64_t id, float x, float y, CTreeNode::NodeType type,
                          int64_t parentID, CPort* port) {
  InsertNode(id);
  CTreeNode* node = GetNode(id);
  if (parentID != 0) {
    // A child may arrive before its parent: the parent then starts as a bare node, and its own
    // later AddNode fills in that same node without touching the children already hung on it.
    InsertNode(parentID);
    CTreeNode* parent = GetNode(parentID);
    // Must precede AddChild, which reads the child's position to choose the layer.
    node->SetPara(id, x, y, type, parent, port);
    parent->AddChild(id, node);
  } else {
    m_pSrcNode = node;
    node->SetPara(id, x, y, type, nullptr, port);
  }
  return node;
}

void CTree::RmNode(int64_t id) {
  auto it = m_NodeMap.find(id);
  if (it == m_NodeMap.end()) return;
  if (m_pSrcNode == it->second.get()) m_pSrcNode = nullptr;
  m_NodeMap.erase(it);
}

int64_t CTree::GetNewNodeID() {
  do {
    --m_NewNodeID;
  } while (m_NodeMap.count(m_NewNodeID));
  return m_NewNodeID;
}

void CTree::Clear() {
  m_NodeMap.clear();
  m_pSrcNode = nullptr;
  m_bStatLoad = false;
}

// A diagonal edge becomes a vertical leg (M1) from the upper node to a new
// bend node at (upper.x, lower.y) followed by a horizontal leg (M2). The bend
// gets a negative id, so the restarted visit reaches it first.
void CTree::SetEdgeLayer(CTreeNode* curNode) {
  bool restart = true;
  while (restart) {
    restart = false;
    for (auto& entry : curNode->m_lChild) {
      CTreeEdge& edge = entry.second;
      CTreeNode* child = edge.m_pToNode;
      if (child->m_Loc.x == curNode->m_Loc.x) {
        edge.m_Layer = CTreeEdge::M1;
        SetEdgeLayer(child);
        continue;
      }
      if (child->m_Loc.y == curNode->m_Loc.y) {
        edge.m_Layer = CTreeEdge::M2;
        SetEdgeLayer(child);
        continue;
      }
      const int64_t bendId = GetNewNodeID();
      // From (0,5) to (3,1) the bend lies at (0,1): a vertical leg from 5 to 1, then a horizontal
      // one from 0 to 3.
      CTreeNode* bend = AddNode(bendId, curNode->m_Loc.x, child->m_Loc.y, CTreeNode::internal,
                                curNode->m_iId, nullptr);
      bend->AddChild(child->m_iId, child);
      // AddChild sets no parent link, so the child would still point at curNode.
      child->SetDad(bend);
      // This destroys the entry the loop stands on, and edge with it; hence the break and restart.
      // Each restart leaves one diagonal fewer below curNode, so the loop ends.
      curNode->RmChild(child->m_iId);
      restart = true;
      break;
    }
  }
}

void CTree::CalTreeEdgeLen() {
  for (auto& entry : m_NodeMap) {
    CTreeNode* node = entry.second.get();
    for (auto& child : node->m_lChild)
      child.second.m_fLen = node->m_Loc.Distance(child.second.m_pToNode->m_Loc);
  }
}

// Lengths in 0.1 x placement units (double product, stored in single).
void CTree::ScaleEdgeLen() {
  for (auto& entry : m_NodeMap)
    for (auto& child : entry.second->m_lChild)
      child.second.m_fLen = static_cast<float>(static_cast<double>(child.second.m_fLen) * 0.1);
}

std::string SinkName(const CPort* port) {
  const CConn* conn = port->m_Conn;
  // Pin A of instance U1 gives "U1-A". CalDelay and StatCalDelay both look up the net's delays
  // under this name.
  if (conn && conn->m_ConnInst) return conn->m_ConnInst->m_InstName + "-" + port->m_PortName;
  return port->m_PortName;
}
