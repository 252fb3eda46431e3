#pragma once
// Routing trees: one rooted rectilinear tree per net, its nodes and its wire
// segments, with the wire parasitics and the (statistical) Elmore delay.
//
// Units: node positions in placement units (1/6 um); edge lengths after grid
// segmentation in 0.1 x placement units; capacitance fF, resistance kOhm, so
// that R x C is in ps.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "common/define.h"
#include "common/globals.h"
#include "common/rowstore.h"
#include "forms/sensitivity.h"

class CTree;
class CTreeNode;
class CNet;
class CPort;
class CInst;
class CCorrModel;

// One wire segment, stored by value in its upper node's child map under the
// lower node's id.
class CTreeEdge {
 public:
  // M1 carries vertical segments, M2 horizontal ones; a segment on layer L
  // takes its geometry from process parameters 6 + 3L, 7 + 3L and 8 + 3L.
  enum EdgeLayer { M1 = 0, M2 = 1, M3 = 2 };

  CTreeEdge() = default;

  void SetLen(float len) { m_fLen = len; }

  // Nominal R and C of the segment. option: 0 the cell's values at corner,
  // 1 sampleMat[p][cell], 2 one independent draw per parameter from the cell's
  // mean and sigma, 3 ideal wire (R = C = 0). A zero-length segment is left
  // untouched. Throws CError for any other option.
  void CalRC(float** sampleMat, int option, const CCorner& corner = CCorner::Mean());
  // R and C at the cell's mean geometry and their derivatives with respect to
  // the width, thickness and height of the segment's cell, stored in
  // m_StatCapDerv (capacitance and resistance maps). temp is not used.
  void StatCalRC(float temp);

  CTree* m_pTree = nullptr;
  CTreeNode* m_pFromNode = nullptr;  // upper end (parent)
  CTreeNode* m_pToNode = nullptr;    // lower end (child)
  int m_iGridIndex = 0;
  EdgeLayer m_Layer = M1;
  float m_fLen = 0.0f;
  float m_fRes = 0.0f;
  float m_fCap = 0.0f;
  CGridLoadDerv m_StatCapDerv;
};

// Wire model of one segment of length L on metal group m with width w,
// thickness t, dielectric height h and spacing s (ratios in single precision,
// formula in double, results in single):
//   R = L * 5e-5 / (t * w)
//   C = L * 2e-4 * [1.15 w/h + 2.8 (t/h)^0.22
//                   + (0.03 w/h + 0.83 t/h - 0.07 (t/h)^0.22) (s/h)^-1.34]
void CalWireRC(float len, float w, float t, float h, float s, float& res, float& cap);

// The geometry factors of the wire model, the same for every segment of one cell
// and metal group: t x w (double) and the bracket of C (double), so that
// R = L x 5e-5 / tw and C = L x 2e-4 x bracket (rounded to single) exactly as
// CalWireRC gives them.
struct CWireGeom {
  double tw = 0.0;
  double bracket = 0.0;
};
CWireGeom WireGeomOf(float w, float t, float h, float s);
void WireRCOf(float len, const CWireGeom& geom, float& res, float& cap);

class CTreeNode : public FromRowStore {
 public:
  enum NodeType { source = 0, sink = 1, internal = 2, onborder = 3, unknow = 4 };

  CTreeNode(int64_t id, CTree* tree);
  CTreeNode(const CTreeNode&) = delete;
  CTreeNode& operator=(const CTreeNode&) = delete;

  // Sets id, position, type, parent and pin; a pin gets this node as its
  // tree node.
  void SetPara(int64_t id, float x, float y, NodeType type, CTreeNode* parent, CPort* port);
  void SetType(NodeType type) { m_Type = type; }
  void SetDad(CTreeNode* parent) { m_pParent = parent; }
  void SetKeepFlag(bool flag) { m_bKeep = flag; }
  // Grid cell (column, row) as floats; the index is X * row + column, formed
  // in single precision and truncated.
  void SetGrid(const Loc& g);

  // Creates the edge to child unless one exists: layer M1 when both ends
  // share x, else M2 when they share y, else M1 until the tree is made
  // rectilinear.
  void AddChild(int64_t childID, CTreeNode* child);
  void RmChild(int64_t childID);
  // The edge to childID must exist (std::out_of_range otherwise).
  void SetEdgeLen(int64_t childID, float len);
  float GetEdgeLen(int64_t childID) const;
  void SetEdgeGrid(int64_t childID, int index);
  int GetEdgeGrid(int64_t childID) const;

  bool IsLeaf() const { return m_lChild.empty(); }

  int64_t m_iId;
  NodeType m_Type = unknow;
  Loc m_Loc;
  CTree* m_pTree;
  CTreeNode* m_pParent = nullptr;
  std::map<int64_t, CTreeEdge> m_lChild;  // iterated in increasing child id
  CPort* m_pConnPort = nullptr;           // driver for the source, receiving pin for a sink
  bool m_bKeep = false;
  Loc m_Grid;
  int m_iGridIndex = 0;
  float m_fSubCap = 0.0f;    // capacitance of the subtree below (fF)
  float m_fSubDelay = 0.0f;  // Elmore delay from here to the sink being evaluated (ps)
  float m_fSubRes = 0.0f;    // total resistance of the edges below (kOhm), not a path resistance
  CGridLoadDerv m_StatCapDerv;
  CGridDelayCoef m_StatDelay;
};

// The routing tree of one net; owns its nodes.
class CTree {
 public:
  CTree(CNet* net, CCorrModel* corrModel);
  ~CTree();
  CTree(const CTree&) = delete;
  CTree& operator=(const CTree&) = delete;

  void InsertNode(int64_t id);
  CTreeNode* GetNode(int64_t id) const;
  // Creates (or completes) node id. A non-zero parentID hangs it below that
  // node, created on the spot when it does not exist yet; parentID 0 makes it
  // the root. Returns the node.
  CTreeNode* AddNode(int64_t id, float x, float y, CTreeNode::NodeType type, int64_t parentID,
                     CPort* port);
  // Destroys the node; edges pointing to it must have been removed first.
  void RmNode(int64_t id);
  // -1, -2, -3, ... for nodes made by segmentation, skipping any id already
  // in use (a tree file may itself use negative ids).
  int64_t GetNewNodeID();
  void Clear();

  // Segmentation steps on this tree.
  void SetEdgeLayer(CTreeNode* curNode);
  void CalTreeEdgeLen();
  void ScaleEdgeLen();

  // Nominal parasitics and Elmore delay.
  void CalRC(float** sampleMat, int option, const CCorner& corner = CCorner::Mean());
  void CalNodeRC(CTreeNode* curNode);
  bool Cal2NodeDelay(CTreeNode* curNode, CTreeNode* sinkNode);
  void CalDelay();

  // Statistical parasitics and Elmore delay.
  void SinkCapDPara(CInst* inst, float sinkCap, CLoadDPara& paraD, float* dvintertox,
                    float* dvintratox, float temp);
  void StatCalNodeRC(CTreeNode* curNode, float temp);
  bool StatCal2NodeDelay(CTreeNode* curNode, CTreeNode* sinkNode);
  void StatDelayCoef(CTreeNode* curNode, CTreeEdge& edge, CTreeNode* childNode);
  // Wire delay form of every true sink in the net's m_StatDelay; with
  // deferTimed, a timed gate's pin gets the per-cell derivatives instead, in
  // its m_pStatWireDelay, for the gate to project when it is computed.
  void StatCalDelay(bool deferTimed = false);
  void ClearStatDat();
  // Frees the per-cell statistical maps of every node and segment (their storage
  // too), once nothing reads the net's statistical load any more.
  void ReleaseStatDat();

  std::map<int64_t, std::unique_ptr<CTreeNode>> m_NodeMap;  // owns the nodes
  CTreeNode* m_pSrcNode = nullptr;
  // The source node holds the statistical load of the whole net (StatCalNodeRC
  // from the source has run on this tree since it was read).
  bool m_bStatLoad = false;
  CNet* m_pNet;
  CCorrModel* m_pCorrModel;
  int64_t m_NewNodeID = 0;
  float m_iTreeLen = 0.0f;  // not maintained by the analyses

 private:
  // Sink-gate capacitance entry of a pin node (capacitance, zero resistance,
  // independent-parameter part) in the node's statistical load.
  void InsertSinkCapDerv(CTreeNode* node, CPort* port, float temp);
};

// Name under which a sink's wire delay is stored in its net: instance name,
// "-", pin name for a gate pin; the pin name alone for a primary output.
std::string SinkName(const CPort* port);
