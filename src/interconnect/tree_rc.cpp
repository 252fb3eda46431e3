// Wire parasitics and Elmore delay on a segmented routing tree, nominal and
// statistical.
//
// Elmore delay from the driver to a sink: the sum over the edges e of the
// path of R_e x (C_e / 2 + C_below(e)), where C_below(e) is the capacitance
// of the subtree below e (its edges and every sink pin in it). The
// statistical form carries the derivatives of that sum with respect to the
// width, thickness and dielectric height of every cell the tree's edges lie
// in (through R_e and C_e, and through C_below) and to the device parameters
// of every sink gate (through its input capacitance).
#include <cmath>
#include <string>

#include "netlist/ckt.h"
#include "variation/corrmodel.h"
#include "variation/normaldraw.h"
#include "common/define.h"
#include "forms/delaypc.h"
#include "common/error.h"
#include "device/finfetlibrary.h"
#include "interconnect/tree.h"

namespace {
constexpr double kResPerLen = 5e-5;  // kOhm x (length unit)^2 per scaled length
constexpr double kCapPerLen = 2e-4;  // fF per scaled length

// Process-parameter indices of a segment's width, thickness and height.
int WidthPara(int layer) { return 6 + 3 * layer; }

[[noreturn]] void ThrowNoPinLeaf(const CTree* tree, const CTreeNode* node) {
  throw CError("routing tree of net \"" + tree->m_pNet->m_NetName + "\": leaf node " +
                   std::to_string(node->m_iId) + " stands for no pin",
               1);
}

void ResetLoad(CGridLoadDerv& load) {
  load.Clear();
  load.m_fTotRes = 0.0f;
  load.m_fDervInter[0] = load.m_fDervInter[1] = 0.0f;
  load.m_fDervRand = 0.0f;
}

void ResetDelay(CGridDelayCoef& delay) {
  delay.Clear();
  delay.m_fDervInter[0] = delay.m_fDervInter[1] = 0.0f;
  delay.m_fDervRand = 0.0f;
}
}  // namespace

CWireGeom WireGeomOf(float w, float t, float h, float s) {
  const float wh = w / h;
  const float th = t / h;
  const float sh = s / h;
  const double p = std::pow(static_cast<double>(th), 0.22);
  const double q = std::pow(static_cast<double>(sh), -1.34);
  CWireGeom g;
  g.tw = static_cast<double>(t) * w;
  g.bracket = 1.15 * wh + 2.8 * p + (0.03 * wh + 0.83 * th - 0.07 * p) * q;
  return g;
}

void WireRCOf(float len, const CWireGeom& geom, float& res, float& cap) {
  res = static_cast<float>(len * kResPerLen / geom.tw);
  cap = static_cast<float>(len * kCapPerLen * geom.bracket);
}

void CalWireRC(float len, float w, float t, float h, float s, float& res, float& cap) {
  WireRCOf(len, WireGeomOf(w, t, h, s), res, cap);
}

void CTreeEdge::CalRC(float** sampleMat, int option, const CCorner& corner) {
  if (m_fLen == 0.0f) return;
  const int m = static_cast<int>(m_Layer);
  const int p0 = WidthPara(m);
  const int g = m_iGridIndex;
  const CCorrModel* model = m_pTree->m_pCorrModel;
  float geo[3];  // width, thickness, height
  switch (option) {
    case 0:
      for (int k = 0; k < 3; ++k) geo[k] = model->m_pGrid[g].GetParaMean(p0 + k, corner[p0 + k]);
      break;
    case 1:
      for (int k = 0; k < 3; ++k) geo[k] = sampleMat[p0 + k][g];
      break;
    case 2: {
      float mu[3], sig[3];
      for (int k = 0; k < 3; ++k) {
        mu[k] = model->m_pGrid[g].m_Para[p0 + k].m_fMean;
        sig[k] = model->m_pGrid[g].m_Para[p0 + k].m_fSigma;
      }
      SampleIndependent(geo, sig, mu, 3);
      break;
    }
    case 3:
      m_fRes = 0.0f;
      m_fCap = 0.0f;
      return;
    default:
      throw CError("wrong wire option " + std::to_string(option) +
                       " (expected 0 corner, 1 sample, 2 independent draw or 3 ideal wire)",
                   1);
  }
  CalWireRC(m_fLen, geo[0], geo[1], geo[2], MtlSpace[m], m_fRes, m_fCap);
}

// Exact derivatives of the wire model at the cell's mean geometry, with
// K = L x 2e-4, S = (s/h)^-1.34 and P = (t/h)^0.22.
void CTreeEdge::StatCalRC(float /*temp*/) {
  if (m_fLen == 0.0f) return;
  const int m = static_cast<int>(m_Layer);
  const int p0 = WidthPara(m);
  const int g = m_iGridIndex;
  const CGrid& cell = m_pTree->m_pCorrModel->m_pGrid[g];
  const float w = cell.GetParaMean(p0, 1);
  const float t = cell.GetParaMean(p0 + 1, 1);
  const float h = cell.GetParaMean(p0 + 2, 1);
  const float s = MtlSpace[m];
  CalWireRC(m_fLen, w, t, h, s, m_fRes, m_fCap);

  const double wh = w / h;
  const double th = t / h;
  const double K = m_fLen * kCapPerLen;
  const double S = std::pow(static_cast<double>(s) / h, -1.34);
  const double P = std::pow(th, 0.22);
  const double dCdw = K * (1.15 / h + 0.03 * S / h);
  const double dCdt = K * (0.616 * P / t + S * (0.83 / h - 0.0154 * P / t));
  const double dCdh = K * (-1.15 * wh / h - 0.616 * P / h +
                           (S / h) * (-0.83 * th - 0.03 * wh + 0.0154 * P - 0.0938 * P +
                                      1.1122 * th + 0.0402 * wh));
  CLoadDPara capD;
  capD.m_fTotCap = m_fCap;
  capD.m_pDervPara[p0] = static_cast<float>(dCdw);
  capD.m_pDervPara[p0 + 1] = static_cast<float>(dCdt);
  capD.m_pDervPara[p0 + 2] = static_cast<float>(dCdh);
  CLoadDPara resD;
  resD.m_fTotCap = m_fRes;
  resD.m_pDervPara[p0] = -m_fRes / w;
  resD.m_pDervPara[p0 + 1] = -m_fRes / t;
  resD.m_pDervPara[p0 + 2] = 0.0f;
  // One entry per call: a segment lies in exactly one cell.
  ResetLoad(m_StatCapDerv);
  m_StatCapDerv.InsertData(g, capD);
  m_StatCapDerv.InsertResData(g, resD);
}

void CTree::CalRC(float** sampleMat, int option, const CCorner& corner) {
  for (auto& entry : m_NodeMap)
    for (auto& child : entry.second->m_lChild) child.second.CalRC(sampleMat, option, corner);
}

void CTree::CalNodeRC(CTreeNode* curNode) {
  const bool isRoot = curNode == m_pSrcNode;
  if (curNode->IsLeaf() && !isRoot) {
    if (!curNode->m_pConnPort) ThrowNoPinLeaf(this, curNode);
    curNode->m_fSubCap = curNode->m_pConnPort->GetPinCap();
    curNode->m_fSubRes = 0.0f;
    return;
  }
  curNode->m_fSubCap = 0.0f;
  curNode->m_fSubRes = 0.0f;
  for (auto& entry : curNode->m_lChild) {
    CTreeEdge& edge = entry.second;
    CTreeNode* child = edge.m_pToNode;
    CalNodeRC(child);
    curNode->m_fSubCap += child->m_fSubCap + edge.m_fCap;
    curNode->m_fSubRes += child->m_fSubRes + edge.m_fRes;
  }
  if (isRoot) {
    CPort* drv = m_pNet->GetNetDrv();
    if (drv) {
      drv->m_dLoad = curNode->m_fSubCap;
      drv->m_dRLoad = curNode->m_fSubRes;
    }
  } else if (curNode->m_pConnPort) {
    curNode->m_fSubCap += curNode->m_pConnPort->GetPinCap();
  }
}

bool CTree::Cal2NodeDelay(CTreeNode* curNode, CTreeNode* sinkNode) {
  curNode->m_fSubDelay = 0.0f;
  if (curNode->IsLeaf()) return curNode == sinkNode;
  bool found = false;
  for (auto& entry : curNode->m_lChild) {
    CTreeEdge& edge = entry.second;
    CTreeNode* child = edge.m_pToNode;
    if (Cal2NodeDelay(child, sinkNode) || child == sinkNode) {
      curNode->m_fSubDelay +=
          child->m_fSubDelay + edge.m_fRes * (edge.m_fCap * 0.5f + child->m_fSubCap);
      found = true;
    }
  }
  return found;
}

void CTree::CalDelay() {
  if (!m_pSrcNode) return;
  CalNodeRC(m_pSrcNode);
  const CPort* drv = m_pNet->GetNetDrv();
  for (const auto& conn : m_pNet->GetNetConnList()) {
    CPort* port = conn->m_ConnPort;
    if (port == drv) continue;
    Cal2NodeDelay(m_pSrcNode, port->m_pTreeNode);
    m_pNet->SetDelay(SinkName(port), m_pSrcNode->m_fSubDelay);
  }
}

// Input capacitance of a sink gate and its sensitivities to the six device
// parameters: coefficients 1..6 of the gate's temperature-corrected linear
// input-capacitance model. The capacitance itself is the one on the pin.
void CTree::SinkCapDPara(CInst* inst, float sinkCap, CLoadDPara& paraD, float* dvintertox,
                         float* dvintratox, float temp) {
  paraD.m_fTotCap = sinkCap;
  dvintertox[0] = 0.0f;
  dvintratox[0] = 0.0f;
  float coef[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  parameterSelectTemp(inst->m_fGateSize, temp, inst->m_CellType, INPUTCAP, coef);
  for (int i = 0; i < 6; ++i) paraD.m_pDervPara[i] = coef[i + 1];
}

void CTree::InsertSinkCapDerv(CTreeNode* node, CPort* port, float temp) {
  CInst* inst = port->m_Conn ? port->m_Conn->m_ConnInst : nullptr;
  if (!inst) return;  // a primary output: fixed load
  CLoadDPara paraD;
  float dvinter[2] = {0.0f, 0.0f};
  float dvintra[2] = {0.0f, 0.0f};
  SinkCapDPara(inst, port->GetPinCap(), paraD, dvinter, dvintra, temp);
  const int g = inst->m_Grid.index;
  node->m_StatCapDerv.InsertData(g, paraD);
  node->m_StatCapDerv.InsertResData(g, CLoadDPara());
  node->m_StatCapDerv.InsertDataInd(dvinter, dvintra, m_pCorrModel);
}

void CTree::StatCalNodeRC(CTreeNode* curNode, float temp) {
  const bool isRoot = curNode == m_pSrcNode;
  // The statistical load is rebuilt from scratch on every call.
  ResetLoad(curNode->m_StatCapDerv);
  if (curNode->IsLeaf() && !isRoot) {
    CPort* port = curNode->m_pConnPort;
    if (!port) ThrowNoPinLeaf(this, curNode);
    curNode->m_fSubCap = port->GetPinCap();
    curNode->m_fSubRes = 0.0f;
    InsertSinkCapDerv(curNode, port, temp);
    return;
  }
  curNode->m_fSubCap = 0.0f;
  curNode->m_fSubRes = 0.0f;
  for (auto& entry : curNode->m_lChild) {
    CTreeEdge& edge = entry.second;
    CTreeNode* child = edge.m_pToNode;
    if (edge.m_fLen != 0.0f) edge.StatCalRC(temp);
    StatCalNodeRC(child, temp);
    curNode->m_fSubCap += child->m_fSubCap + edge.m_fCap;
    curNode->m_fSubRes += child->m_fSubRes + edge.m_fRes;
    curNode->m_StatCapDerv += child->m_StatCapDerv;
    curNode->m_StatCapDerv += edge.m_StatCapDerv;
  }
  if (isRoot) {
    m_bStatLoad = true;
    curNode->m_StatCapDerv.SetTotCap(curNode->m_fSubCap);
    curNode->m_StatCapDerv.SetTotRes(curNode->m_fSubRes);
    CPort* drv = m_pNet->GetNetDrv();
    if (drv) {
      drv->m_dLoad = curNode->m_fSubCap;
      ResetLoad(drv->m_mLoadDerv);
      drv->m_mLoadDerv = curNode->m_StatCapDerv;
    }
  } else if (curNode->m_pConnPort) {
    // A sink in the middle of the tree: its own pin loads every edge above.
    curNode->m_fSubCap += curNode->m_pConnPort->GetPinCap();
    InsertSinkCapDerv(curNode, curNode->m_pConnPort, temp);
  }
}

bool CTree::StatCal2NodeDelay(CTreeNode* curNode, CTreeNode* sinkNode) {
  curNode->m_fSubDelay = 0.0f;
  ResetDelay(curNode->m_StatDelay);
  if (curNode->IsLeaf()) return curNode == sinkNode;
  bool found = false;
  for (auto& entry : curNode->m_lChild) {
    CTreeEdge& edge = entry.second;
    CTreeNode* child = edge.m_pToNode;
    if (StatCal2NodeDelay(child, sinkNode) || child == sinkNode) {
      StatDelayCoef(curNode, edge, child);
      found = true;
    }
  }
  return found;
}

// One edge's step of the statistical Elmore sum: d = d_child + R (c1 + c2/2)
// with c1 the capacitance below the edge and c2 = C of the edge; derivatives
// R dc1/dp for every cell below, and dR/dp (c1 + c2/2) + R dC/dp / 2 for the
// edge's own cell.
void CTree::StatDelayCoef(CTreeNode* curNode, CTreeEdge& edge, CTreeNode* childNode) {
  CGridDelayCoef& delay = curNode->m_StatDelay;
  if (edge.m_fLen == 0.0f) {
    delay += childNode->m_StatDelay;
    curNode->m_fSubDelay = childNode->m_fSubDelay + curNode->m_fSubDelay;
    delay.SetMean(curNode->m_fSubDelay);
    return;
  }
  const float c1 = childNode->m_fSubCap;
  const float c2 = edge.m_fCap;
  const float R = edge.m_fRes;
  delay = childNode->m_StatDelay;

  const CGridLoadDerv& below = childNode->m_StatCapDerv;
  for (const auto& cell : below.m_mGridDerv) {
    CDelayCoef step;
    for (int p = 0; p < 12; ++p) step.m_pCoef[p] = R * cell.second.m_pDervPara[p];
    delay.InsertCoef(cell.first, step);
  }
  for (int k = 0; k < 2; ++k) delay.m_fDervInter[k] += R * below.m_fDervInter[k];
  delay.UdtDervRand(R * below.m_fDervRand);

  if (!edge.m_StatCapDerv.m_mGridDerv.empty()) {
    const auto capIt = edge.m_StatCapDerv.m_mGridDerv.begin();
    const int g = capIt->first;
    const CLoadDPara& dC = capIt->second;
    const CLoadDPara& dR = edge.m_StatCapDerv.m_mResGridDerv.at(g);
    const int p0 = WidthPara(static_cast<int>(edge.m_Layer));
    CDelayCoef own;
    for (int k = 0; k < 2; ++k)
      own.m_pCoef[p0 + k] = static_cast<float>(0.5 * R * dC.m_pDervPara[p0 + k] +
                                                static_cast<double>(dR.m_pDervPara[p0 + k]) *
                                                    (c1 + 0.5 * c2));
    own.m_pCoef[p0 + 2] = static_cast<float>(dC.m_pDervPara[p0 + 2] * R * 0.5);
    delay.InsertCoef(g, own);
  }

  curNode->m_fSubDelay = static_cast<float>(childNode->m_fSubDelay + R * (c1 + 0.5 * c2) +
                                            static_cast<double>(curNode->m_fSubDelay));
  delay.SetMean(curNode->m_fSubDelay);
}

void CTree::StatCalDelay(bool deferTimed) {
  if (!m_pSrcNode) return;
  const CPort* drv = m_pNet->GetNetDrv();
  for (const auto& conn : m_pNet->GetNetConnList()) {
    CPort* port = conn->m_ConnPort;
    if (port == drv || !port->m_bTruePath) continue;
    StatCal2NodeDelay(m_pSrcNode, port->m_pTreeNode);
    if (deferTimed && conn->AtTimedGate()) {
      port->m_pStatWireDelay = std::make_unique<CGridDelayCoef>(m_pSrcNode->m_StatDelay);
      continue;
    }
    m_pNet->GetStatDelay(SinkName(port))->GridCoef2PC(m_pSrcNode->m_StatDelay,
                                                     m_pCorrModel->m_pGrid);
  }
  ClearStatDat();
}

void CTree::ReleaseStatDat() {
  auto release = [](CGridLoadDerv& d) {
    d.m_mGridDerv.release();
    d.m_mResGridDerv.release();
  };
  for (auto& entry : m_NodeMap) {
    CTreeNode* node = entry.second.get();
    for (auto& child : node->m_lChild) release(child.second.m_StatCapDerv);
    release(node->m_StatCapDerv);
    node->m_StatDelay.m_mGridCoef.release();
  }
}

void CTree::ClearStatDat() {
  for (auto& entry : m_NodeMap) {
    CTreeNode* node = entry.second.get();
    for (auto& child : node->m_lChild) child.second.m_StatCapDerv.Clear();
    node->m_StatDelay.Clear();
  }
}
