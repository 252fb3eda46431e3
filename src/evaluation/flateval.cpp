/*
 * Turns a prepared timing engine into flat index-based arrays once, then computes delay, leakage
 * and dynamic power for one parameter sample at a time from those arrays. The constructor numbers
 * instances, tree nodes and pins, so that an evaluation follows integers where the engine has
 * pointers and names. Evaluate then works in dependent stages: pin capacitances, segment R and C,
 * subtree sums, Elmore terms, arrivals from the start points through the gates, and finally the
 * latest end point. Everything that varies with the sample lives in the caller's CFlatWork and
 * CFlatResult, while the circuit arrays stay constant after construction.
 */
#include "evaluation/flateval.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <unordered_map>

#include "common/error.h"
#include "device/finfetlibrary.h"
#include "device/gatemodel.h"
#include "engine/timing.h"
#include "interconnect/tree.h"
#include "interconnect/treelist.h"
#include "netlist/ckt.h"
#include "variation/corrmodel.h"
#include "variation/grid.h"

namespace {
constexpr int kLayers = 2;  // metal groups with their own wire geometry
}  // namespace


namespace {
// Builder state shared by the preparation steps.
struct PortNumbers {
  // Slots are handed out on first sight and reused afterwards. ports and arr grow together, so
  // slot i means the same pin in m_vPorts, m_vArrInit and the arrival array of an evaluation.
  std::unordered_map<const CPort*, int> index;
  std::vector<CPort*>* ports;
  std::vector<float>* arr;
  int operator()(CPort* port) {
    auto it = index.find(port);
    if (it != index.end()) return it->second;
    const int i = static_cast<int>(ports->size());
    index.emplace(port, i);
    ports->push_back(port);
    arr->push_back(port->m_dArrTime);
    return i;
  }
};
}  // namespace

// The order of the sections matters: trees need the input-pin map to classify pins, sinks and
// loads need the node numbers from the trees, and gates need the load roots. Appending to parallel
// arrays must stay in step, because an element's position is its only identity later on.
CFlatCircuit::CFlatCircuit(CTiming& engine) {
  CCkt* ckt = engine.m_pCkt;
  CCorrModel* model = engine.m_pCorrModel;
  m_iCells = model->m_iGridSizeX * model->m_iGridSizeY;
  m_fTemp = engine.m_OptTemp;
  m_fFreq = engine.m_OptFreq;

  PortNumbers number;
  number.ports = &m_vPorts;
  number.arr = &m_vArrInit;

  // Instances in name order; which pins are gate inputs, and of which instance.
  std::unordered_map<const CInst*, int> instIndex;
  // Lets the tree walk below tell in one lookup whether a pin is a gate input and whose
  // sample-dependent capacitance it takes.
  std::unordered_map<const CPort*, int> inputOf;
  for (auto& kv : ckt->m_InstHash) {
    CInst* inst = kv.second.get();
    const int i = static_cast<int>(m_vInstCell.size());
    instIndex.emplace(inst, i);
    m_vInstCell.push_back(inst->m_Grid.index);
    float c[kLinearCoefNum] = {};
    parameterSelectTemp(inst->m_fGateSize, m_fTemp, inst->m_CellType, INPUTCAP, c);
    m_vInCapCoef.insert(m_vInCapCoef.end(), c, c + kLinearCoefNum);
    for (auto& pk : inst->m_PortHash)
      if (pk.second->IsInput()) inputOf.emplace(pk.second.get(), i);
  }
  std::unordered_map<const CPort*, bool> isPad;
  for (auto& kv : ckt->m_POHash) isPad.emplace(kv.second.get(), true);

  // Trees: the last tree of a net in list order decides its loads and delays, as
  // each CalDelay overwrites what an earlier one stored.
  std::map<const CNet*, const CTree*> treeOfNet;
  std::unordered_map<const CTreeNode*, int> nodeIndex;
  std::unordered_map<const CTreeEdge*, int> drawIndex;
  // Each tree is walked twice: first over m_NodeMap to fix the drawing order, then depth first to
  // lay out its nodes. The two orders can differ, and m_vDrawSlot links them.
  for (auto& tree : engine.m_pTreeList->m_lTrees) {
    // Drawing order: every node of the tree in increasing id, its segments in
    // increasing child id, zero-length segments skipped.
    for (auto& entry : tree->m_NodeMap)
      for (auto& child : entry.second->m_lChild) {
        const CTreeEdge& e = child.second;
        if (e.m_fLen == 0.0f) continue;
        CDrawnEdge d;
        const CGrid& cell = model->m_pGrid[e.m_iGridIndex];
        // Rows 0 to 5 are skipped and each metal group takes three rows, so group 0 reads
        // parameters 6 to 8 and group 1 reads 9 to 11.
        const int p0 = 6 + 3 * static_cast<int>(e.m_Layer);
        for (int k = 0; k < 3; ++k) {
          d.mu[k] = cell.m_Para[p0 + k].m_fMean;
          d.sig[k] = cell.m_Para[p0 + k].m_fSigma;
        }
        // Taking the size before the push makes the stored number the position of d in m_vDrawn.
        drawIndex.emplace(&e, static_cast<int>(m_vDrawn.size()));
        m_vDrawn.push_back(d);
      }
    // A tree without a source node still contributes its drawn segments above, which keeps the
    // numbering of later segments unchanged, but it gets no nodes and times no net.
    if (!tree->m_pSrcNode) continue;
    treeOfNet[tree->m_pNet] = tree.get();

    // Depth-first order from the root, children in increasing id.
    const int root = static_cast<int>(m_vParent.size());
    m_vRoots.push_back(root);
    // stack and parentOf are pushed and popped together; parentOf holds the flat index of the
    // parent of the node at the same depth in stack.
    std::vector<std::pair<CTreeNode*, const CTreeEdge*>> stack{{tree->m_pSrcNode, nullptr}};
    std::vector<int> parentOf{-1};
    while (!stack.empty()) {
      CTreeNode* node = stack.back().first;
      const CTreeEdge* edge = stack.back().second;
      const int parent = parentOf.back();
      stack.pop_back();
      parentOf.pop_back();
      const int n = static_cast<int>(m_vParent.size());
      nodeIndex[node] = n;
      m_vParent.push_back(parent);
      const bool isRoot = node == tree->m_pSrcNode;
      // A root without children is deliberately not a leaf: Evaluate then gives it an empty sum,
      // not a pin capacitance.
      m_vLeaf.push_back(node->IsLeaf() && !isRoot);
      if (node->IsLeaf() && !isRoot && !node->m_pConnPort)
        throw CError("routing tree of net \"" + tree->m_pNet->m_NetName + "\": leaf node " +
                         std::to_string(node->m_iId) + " stands for no pin",
                     1);
      // The root's own pin is dropped, so the capacitance of the driving pin never enters the load
      // it sees.
      CPort* pin = isRoot ? nullptr : node->m_pConnPort;
      m_vHasPin.push_back(pin != nullptr);
      int pinInst = -1;
      float pinConst = 0.0f;
      // The tests run from most to least specific: a gate input takes its capacitance from each
      // sample, and the other cases are constants fixed here.
      if (pin) {
        auto in = inputOf.find(pin);
        if (in != inputOf.end())
          pinInst = in->second;
        else if (isPad.count(pin))
          pinConst = 2.0f;  // fixed pad load, fF
        else if (pin->m_Conn && pin->m_Conn->m_ConnInst)
          pinConst = 0.0f;  // a gate's output pin: reset to 0 before every sample
        else
          pinConst = pin->m_dPinCap;
      }
      m_vPinInst.push_back(pinInst);
      m_vPinConst.push_back(pinConst);
      if (edge) {
        m_vLen.push_back(edge->m_fLen);
        // Packs cell and group into one index: cell 5 on group 1 gives 5 * 2 + 1 = 11, and the
        // remainder modulo kLayers recovers the group. It must match the layout of w.geom in
        // Evaluate.
        m_vGeomSlot.push_back(edge->m_iGridIndex * kLayers + static_cast<int>(edge->m_Layer));
        auto d = drawIndex.find(edge);
        m_vDrawSlot.push_back(d != drawIndex.end() ? d->second : -1);
        m_vR0.push_back(edge->m_fRes);
        m_vC0.push_back(edge->m_fCap);
        const int layer = static_cast<int>(edge->m_Layer);
        // Zero-length segments are exempt because Evaluate uses their stored R and C and never
        // looks up a geometry for them.
        if (edge->m_fLen != 0.0f && (layer < 0 || layer >= kLayers))
          throw CError("routing tree of net \"" + tree->m_pNet->m_NetName + "\": a segment on metal group " +
                       std::to_string(layer) + ", expected 0 or 1");
      } else {
        m_vLen.push_back(0.0f);
        m_vGeomSlot.push_back(0);
        m_vDrawSlot.push_back(-1);
        m_vR0.push_back(0.0f);
        m_vC0.push_back(0.0f);
      }
      // Placeholders that keep the arrays aligned; the real ranges are known only once the whole
      // tree has been numbered.
      m_vChildBegin.push_back(0);
      m_vChildEnd.push_back(0);
      // Children are pushed in reverse so that they are visited in increasing id.
      for (auto it = node->m_lChild.rbegin(); it != node->m_lChild.rend(); ++it) {
        stack.emplace_back(it->second.m_pToNode, &it->second);
        parentOf.push_back(n);
      }
    }
    // A node's children come after it in increasing id (they are visited so).
    std::vector<std::vector<int>> kids(m_vParent.size() - root);
    for (int n = root + 1; n < static_cast<int>(m_vParent.size()); ++n) kids[m_vParent[n] - root].push_back(n);
    for (int n = root; n < static_cast<int>(m_vParent.size()); ++n) {
      const std::vector<int>& k = kids[n - root];
      m_vChildBegin[n] = static_cast<int>(m_vChildren.size());
      m_vChildren.insert(m_vChildren.end(), k.begin(), k.end());
      m_vChildEnd[n] = static_cast<int>(m_vChildren.size());
    }
  }

  // Loads: the root of the tree of each net, for the net's driver.
  std::unordered_map<const CPort*, int> loadNode;
  // Only the tree kept for each net supplies a load root, so a superseded tree has nodes in the
  // arrays but loads no driver.
  for (const auto& nt : treeOfNet) {
    CPort* drv = nt.first->GetNetDrv();
    if (drv) loadNode[drv] = nodeIndex.at(nt.second->m_pSrcNode);
  }

  // Sinks of a net seen from the pin that drives a change into it.
  auto addSinks = [&](CPort* from, int& first, int& count) {
    first = static_cast<int>(m_vSinks.size());
    count = 0;
    if (!from->m_Conn) {
      first = -1;
      return;
    }
    CNet* net = from->m_Conn->m_ConnNet;
    auto t = treeOfNet.find(net);
    const CTree* tree = t != treeOfNet.end() ? t->second : nullptr;
    for (auto& conn : net->m_NetConn) {
      CPort* port = conn->m_ConnPort;
      if (port == from) continue;
      Sink s;
      s.port = number(port);
      s.node = -1;
      s.constDelay = 0.0f;
      if (tree) {
        // A pin that is not on this tree gets a wire delay of 0, as the search
        // from the root finds no path to it.
        CTreeNode* node = port->m_pTreeNode;
        // nodeIndex also holds nodes of superseded trees, so the node's own tree has to be
        // compared with the chosen one before its index is used.
        auto ni = node && node->m_pTree == tree ? nodeIndex.find(node) : nodeIndex.end();
        if (ni != nodeIndex.end()) s.node = ni->second;
      } else {
        // Without a tree the delay is read once here and stays the same for every sample.
        s.constDelay = net->GetDelay(CTiming::SinkName(conn.get()));
      }
      m_vSinks.push_back(s);
      ++count;
    }
  };

  auto addStart = [&](CPort* port) {
    Start s;
    s.port = number(port);
    addSinks(port, s.firstSink, s.nSinks);
    m_vStarts.push_back(s);
  };
  for (auto& kv : ckt->m_PIHash) addStart(kv.second.get());
  for (auto& kv : ckt->m_DffPIHash) addStart(kv.second);

  // Gates in timing order.
  std::unordered_map<const CPort*, int> outputOfGate;
  // m_lInstSeq has to list a gate after the gates that drive it: outputOfGate knows only the gates
  // already handled, and Evaluate visits m_vGates in this same order.
  for (CInst* inst : engine.m_lInstSeq) {
    Gate g;
    g.inst = instIndex.at(inst);
    const int size = inst->m_fGateSize;
    parameterSelectTemp(size, m_fTemp, inst->m_CellType, OUTPUTRES, g.res);
    parameterSelectTemp(size, m_fTemp, inst->m_CellType, OUTPUTCAP, g.cdrain);
    slopeCoefSelect(size, inst->m_CellType, RISETRANS, g.rise);
    slopeCoefSelect(size, inst->m_CellType, FALLTRANS, g.fall);
    parameterSelectTemp(size, m_fTemp, inst->m_CellType, LEAKAGEPOWER, g.leak);
    CPort* drv = inst->m_pDrvPort;
    auto ln = drv ? loadNode.find(drv) : loadNode.end();
    g.loadNode = ln != loadNode.end() ? ln->second : -1;
    g.firstInput = static_cast<int>(m_vInPort.size());
    g.nInputs = 0;
    CPort* out = nullptr;
    for (auto& pk : inst->m_PortHash) {
      CPort* port = pk.second.get();
      if (!port->IsInput()) {
        out = port;
        continue;
      }
      m_vInPort.push_back(number(port));
      // An input whose driver is an earlier gate follows that gate's slope in each sample. With
      // any other driver it keeps the slope stored in the driving pin at construction, and with no
      // driver it takes a default CTimingData.
      const CPort* src = port->m_Conn ? port->m_Conn->m_ConnNet->m_pDrvPort : nullptr;
      auto og = src ? outputOfGate.find(src) : outputOfGate.end();
      m_vInSlopeGate.push_back(og != outputOfGate.end() ? og->second : -1);
      const CTimingData step;
      const CTimingData& fixed = src ? src->m_OutSlope : step;
      m_vInSlopeTr.push_back(fixed.Tr);
      m_vInSlopeTf.push_back(fixed.Tf);
      ++g.nInputs;
    }
    g.outPort = out ? number(out) : -1;
    g.firstSink = -1;
    g.nSinks = 0;
    if (out) addSinks(out, g.firstSink, g.nSinks);
    // One entry per gate even without an output pin, so that the gate index also addresses the
    // slope arrays.
    m_vOutTr0.push_back(out ? out->m_OutSlope.Tr : 0.0f);
    m_vOutTf0.push_back(out ? out->m_OutSlope.Tf : 0.0f);
    if (out) outputOfGate[out] = static_cast<int>(m_vGates.size());
    m_vGates.push_back(g);
  }

  // The position in m_vEnds is the endPoint number reported in a result. A pin already met as a
  // sink gets its existing slot back, which is how its arrival reaches the end-point scan.
  for (auto& kv : ckt->m_POHash) m_vEnds.push_back(number(kv.second.get()));
  for (auto& kv : ckt->m_DffPOHash) m_vEnds.push_back(number(kv.second));
}

// Accepts the -1 of a result without an end point and returns null for it; other values must be
// valid positions in m_vEnds.
CPort* CFlatCircuit::EndPort(int endPoint) const {
  return endPoint >= 0 ? m_vPorts[m_vEnds[endPoint]] : nullptr;
}

CInst* CFlatCircuit::EndInst(int endPoint) const {
  CPort* port = EndPort(endPoint);
  return port && port->m_Conn ? port->m_Conn->m_ConnInst : nullptr;
}

// The two tables are laid out differently: by instance first, or by parameter first. With 100
// cells, parameter 2 of an instance in cell 7 is read at 2 * 100 + 7 = 207. instPara takes
// precedence when both are given.
float CFlatCircuit::InstPara(const CFlatInput& in, int inst, int p) const {
  if (in.instPara) return in.instPara[inst * NUMDEVPARA + p];
  return in.cellPara[p * m_iCells + m_vInstCell[inst]];
}

// Runs one sample. The work arrays keep their storage between calls, so after the first call with
// the same circuit the resizing normally costs nothing.
void CFlatCircuit::Evaluate(const CFlatInput& in, CFlatWork& w, CFlatResult& out) const {
  const int nInst = Instances();
  const int nNodes = static_cast<int>(m_vParent.size());
  w.instCap.resize(nInst);
  w.edgeR.resize(nNodes);
  w.edgeC.resize(nNodes);
  w.nodeCap.resize(nNodes);
  w.nodeRes.resize(nNodes);
  w.nodeTerm.resize(nNodes);
  // Arrivals and output slopes are reset from the stored start values, since pins or gates that
  // this evaluation does not write would otherwise carry over the previous sample. The resized
  // arrays need no reset because each entry is written before it is read.
  w.arr.assign(m_vArrInit.begin(), m_vArrInit.end());
  w.inDelay.resize(m_vInPort.size());
  w.inTr.resize(m_vInPort.size());
  w.inTf.resize(m_vInPort.size());
  w.outTr.assign(m_vOutTr0.begin(), m_vOutTr0.end());
  w.outTf.assign(m_vOutTf0.begin(), m_vOutTf0.end());

  // Input pin capacitance of every instance (all its input pins alike).
  for (int i = 0; i < nInst; ++i) {
    float para[NUMDEVPARA];
    for (int p = 0; p < NUMDEVPARA; ++p) para[p] = InstPara(in, i, p);
    w.instCap[i] = FinLinearModel(&m_vInCapCoef[static_cast<std::size_t>(i) * kLinearCoefNum], para[0],
                                  para[1], para[2], para[3], para[4], para[5]);
  }

  // Wire R and C of the segment above every node.
  if (in.wires == EWireSource::Cells) {
    // Geometry is computed once per cell and group and shared by the segments there. With 100
    // cells, cell 7 on group 1 reads entries 907, 1007 and 1107. This path needs cellPara even
    // when instPara supplies the device parameters.
    w.geom.resize(static_cast<std::size_t>(m_iCells) * kLayers);
    for (int c = 0; c < m_iCells; ++c)
      for (int m = 0; m < kLayers; ++m) {
        const int p0 = 6 + 3 * m;
        w.geom[c * kLayers + m] =
            WireGeomOf(in.cellPara[p0 * m_iCells + c], in.cellPara[(p0 + 1) * m_iCells + c],
                       in.cellPara[(p0 + 2) * m_iCells + c], MtlSpace[m]);
      }
  }
  for (int n = 0; n < nNodes; ++n) {
    // Covers roots and zero-length segments, in every wire mode including Ideal. It also keeps a
    // draw slot of -1 from being used as an index below.
    if (m_vLen[n] == 0.0f) {
      w.edgeR[n] = m_vR0[n];
      w.edgeC[n] = m_vC0[n];
      continue;
    }
    switch (in.wires) {
      case EWireSource::Cells:
        WireRCOf(m_vLen[n], w.geom[m_vGeomSlot[n]], w.edgeR[n], w.edgeC[n]);
        break;
      case EWireSource::Edges: {
        // Three floats per drawn segment: slot 4 reads entries 12 to 14. The caller must fill
        // edgeGeo in DrawnEdges order.
        const float* g = in.edgeGeo + 3 * static_cast<std::size_t>(m_vDrawSlot[n]);
        WireRCOf(m_vLen[n], WireGeomOf(g[0], g[1], g[2], MtlSpace[m_vGeomSlot[n] % kLayers]), w.edgeR[n],
                 w.edgeC[n]);
        break;
      }
      case EWireSource::Ideal:
        w.edgeR[n] = 0.0f;
        w.edgeC[n] = 0.0f;
        break;
    }
  }

  // Subtree capacitance and resistance, children before parents.
  for (int n = nNodes - 1; n >= 0; --n) {
    const float pinCap = m_vPinInst[n] >= 0 ? w.instCap[m_vPinInst[n]] : m_vPinConst[n];
    if (m_vLeaf[n]) {
      w.nodeCap[n] = pinCap;
      w.nodeRes[n] = 0.0f;
      continue;
    }
    float cap = 0.0f, res = 0.0f;
    // Each child adds its own subtree plus the segment leading to it. Leaves of 2 and 3 on
    // segments of 0.5 and 1 give 6.5. The resistance is likewise a total over the subtree, not
    // that of the longest path.
    for (int k = m_vChildBegin[n]; k < m_vChildEnd[n]; ++k) {
      const int c = m_vChildren[k];
      cap += w.nodeCap[c] + w.edgeC[c];
      res += w.nodeRes[c] + w.edgeR[c];
    }
    if (m_vParent[n] >= 0 && m_vHasPin[n]) cap += pinCap;
    w.nodeCap[n] = cap;
    w.nodeRes[n] = res;
  }
  // Elmore step of the segment above every node.
  for (int n = 0; n < nNodes; ++n)
    w.nodeTerm[n] = m_vParent[n] >= 0 ? w.edgeR[n] * (w.edgeC[n] * 0.5f + w.nodeCap[n]) : 0.0f;

  // Arrival t at the driver of a net: every sink gets t plus its Elmore delay,
  // summed from the sink up to the root as the recursive search adds it.
  auto propagate = [&](int first, int count, float t) {
    for (int k = first; k < first + count; ++k) {
      const Sink& s = m_vSinks[k];
      float d = s.constDelay;
      if (s.node >= 0) {
        d = 0.0f;
        for (int n = s.node; m_vParent[n] >= 0; n = m_vParent[n]) d = d + w.nodeTerm[n];
      }
      w.arr[s.port] = t + d;
    }
  };

  // Must run before the gate loop, which reads these arrivals. Start pins are set to 0 whatever
  // arrival they were stored with.
  for (const Start& s : m_vStarts) {
    w.arr[s.port] = 0.0f;
    if (s.firstSink >= 0) propagate(s.firstSink, s.nSinks, 0.0f);
  }

  float L = 0.0f, D = 0.0f;
  for (std::size_t gi = 0; gi < m_vGates.size(); ++gi) {
    const Gate& g = m_vGates[gi];
    float para[NUMDEVPARA];
    for (int p = 0; p < NUMDEVPARA; ++p) para[p] = InstPara(in, g.inst, p);
    // An output without a tree sees neither load nor wire resistance.
    const float load = g.loadNode >= 0 ? w.nodeCap[g.loadNode] : 0.0f;
    const float rload = g.loadNode >= 0 ? w.nodeRes[g.loadNode] : 0.0f;
    // Stays at -1 with crt = -1 when the gate has no inputs; the output then gets arrival -1 and
    // keeps its initial slopes.
    float max = -1.0f;
    int crt = -1;
    for (int k = g.firstInput; k < g.firstInput + g.nInputs; ++k) {
      CTimingData slope;
      const int src = m_vInSlopeGate[k];
      // The driving gate has a smaller index, so its slopes already belong to this sample.
      slope.Tr = src >= 0 ? w.outTr[src] : m_vInSlopeTr[k];
      slope.Tf = src >= 0 ? w.outTf[src] : m_vInSlopeTf[k];
      FinArcNominal(para[0], para[1], para[2], para[3], para[4], para[5], load, rload, slope, g.res,
                    g.cdrain, g.rise, g.fall, w.inDelay[k], w.inTr[k], w.inTf[k]);
    }
    // Latest input arrival plus its arc delay; ties go to the first input in name
    // order (strict comparison).
    for (int k = g.firstInput; k < g.firstInput + g.nInputs; ++k) {
      const float a = w.arr[m_vInPort[k]] + w.inDelay[k];
      if (a > max) {
        max = a;
        crt = k;
      }
    }
    if (g.outPort >= 0) {
      // The sinks have to be updated at once, because later gates read their input arrivals from
      // these slots.
      w.arr[g.outPort] = max;
      if (g.firstSink >= 0) propagate(g.firstSink, g.nSinks, max);
      if (crt >= 0) {
        // The slope passed on is that of the input which set the arrival, even if another input
        // produced a slower one.
        w.outTr[gi] = w.inTr[crt];
        w.outTf[gi] = w.inTf[crt];
      }
    }
    float leakLn, dyn;
    FinPowerNominal(para[0], para[1], para[2], para[3], para[4], para[5], m_fFreq, load, g.leak, g.cdrain,
                    leakLn, dyn);
    // The model returns the natural logarithm of the leakage. The sum is formed in double and
    // narrowed at each step; changing that would alter the last bits of the result.
    L = static_cast<float>(L + std::exp(static_cast<double>(leakLn)));  // nW
    D += dyn;                                                           // W
  }

  out.delay = -1.0f;
  out.endPoint = -1;
  // The strict comparison keeps the first of equal end points, and arrivals of -1 or less leave
  // the result at -1 with no end point.
  for (std::size_t e = 0; e < m_vEnds.size(); ++e)
    if (w.arr[m_vEnds[e]] > out.delay) {
      out.delay = w.arr[m_vEnds[e]];
      out.endPoint = static_cast<int>(e);
    }
  out.leakage = L;
  out.dynamic = D;
}
