#pragma once
// Flat deterministic evaluation of one parameter sample (sampling runs, corner run,
// parameter sweep): pin capacitances, wire R and C, subtree capacitances, Elmore
// delays, gate arcs, arrival times and gate powers, on arrays prepared once per run.
//
// The preparation resolves everything that does not change between samples: gate
// kinds and their temperature-corrected model rows, the timing order, the routing
// trees as contiguous node arrays in depth-first order (children in increasing id),
// every pin as an index, and every net's sinks with the tree node that times them.
// One evaluation then needs no string, map or allocation, and uses the same float and
// double operations in the same order as the object-based pass (CTiming::Pert,
// MontePower, CTreeList::CalRC and CalDelay), so its results are identical to the
// bit. The circuit objects are not written; several evaluations may run at once,
// each with its own CFlatWork.
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "common/define.h"
#include "common/threads.h"
#include "forms/timingdata.h"
#include "interconnect/tree.h"

class CTiming;
class CPort;
class CInst;

// Where the wire geometry of an evaluation comes from.
enum class EWireSource {
  Cells,  // rows 6..11 of the per-cell parameter table (one geometry per cell and layer)
  Edges,  // one width, thickness and height per drawn segment
  Ideal   // no wire resistance or capacitance
};

// The parameters of one evaluation.
struct CFlatInput {
  // [p * cells + c]: parameter p (0..11) in grid cell c. Device parameters come from
  // here unless instPara is given; wire geometry for EWireSource::Cells.
  const float* cellPara = nullptr;
  // [i * NUMDEVPARA + p]: device parameters per instance (instances in name order),
  // or null.
  const float* instPara = nullptr;
  EWireSource wires = EWireSource::Cells;
  // [k * 3 + j]: width, thickness, height of drawn segment k (see DrawnEdges).
  const float* edgeGeo = nullptr;
};

// What one evaluation gives.
struct CFlatResult {
  float delay = -1.0f;    // latest arrival at an end point, ps; -1 if none
  float leakage = 0.0f;   // sum of the gates' leakage, nW
  float dynamic = 0.0f;   // sum of the gates' dynamic power, W
  int endPoint = -1;      // index of the end point with that arrival (EndPort)
};

// Scratch arrays of one evaluation; one per thread.
struct CFlatWork {
  std::vector<float> instCap, edgeR, edgeC, nodeCap, nodeRes, nodeTerm, arr;
  std::vector<float> inDelay, inTr, inTf, outTr, outTf;
  std::vector<CWireGeom> geom;
};

// One segment of a routing tree in the order the wire sampler draws its geometry.
struct CDrawnEdge {
  float mu[3];   // mean width, thickness, height in the segment's cell
  float sig[3];  // their standard deviations
};

class CFlatCircuit {
 public:
  // Built after the grid is prepared (CCorrModel::Init and SetWireGrid); reads the
  // engine's circuit, trees, model, temperature and frequency. Throws CError for a
  // tree leaf that stands for no pin.
  explicit CFlatCircuit(CTiming& engine);

  void Evaluate(const CFlatInput& in, CFlatWork& work, CFlatResult& out) const;

  int Cells() const { return m_iCells; }
  int Instances() const { return static_cast<int>(m_vInstCell.size()); }
  // Segments of non-zero length in the order CTreeList::CalRC visits them (trees in
  // list order, nodes in increasing id, child segments in increasing id).
  const std::vector<CDrawnEdge>& DrawnEdges() const { return m_vDrawn; }
  // The end point of a result and the instance of its connection (null for a pad).
  CPort* EndPort(int endPoint) const;
  CInst* EndInst(int endPoint) const;

 private:
  struct Sink {
    int port;         // arrival slot of the receiving pin
    int node;         // tree node timing it, -1 when no tree times the net
    float constDelay; // the net's stored wire delay when node is -1
  };
  struct Gate {
    int inst;                 // instance index (name order)
    int firstInput, nInputs;  // range in the input arrays, inputs in pin-name order
    int outPort;              // arrival slot of the output pin, -1 if none
    int firstSink, nSinks;    // sinks its output reaches, -1/0 if unconnected
    int loadNode;             // root node of the tree loading the output, -1 if none
    float res[7], cdrain[7], rise[5], fall[5], leak[8];
  };
  struct Start {
    int port;
    int firstSink, nSinks;
  };

  float InstPara(const CFlatInput& in, int inst, int p) const;

  int m_iCells = 0;
  float m_fTemp = 0.0f;
  float m_fFreq = 0.0f;

  // Instances in name order.
  std::vector<int> m_vInstCell;
  std::vector<float> m_vInCapCoef;  // 7 per instance

  // Pins: the object, and the arrival every evaluation starts from.
  std::vector<CPort*> m_vPorts;
  std::vector<float> m_vArrInit;

  // Routing-tree nodes of all trees, each tree in depth-first order.
  std::vector<int> m_vParent;      // -1 for a root
  std::vector<int> m_vChildBegin;  // children of node n: m_vChildren[begin .. end)
  std::vector<int> m_vChildEnd;
  std::vector<int> m_vChildren;
  std::vector<char> m_vLeaf;       // a non-root node without children
  std::vector<int> m_vPinInst;     // >= 0: input pin of that instance; -1: m_vPinConst
  std::vector<float> m_vPinConst;  // fixed pin capacitance (pad 2 fF, 0 for no pin)
  std::vector<char> m_vHasPin;
  // The segment from each node's parent to the node.
  std::vector<float> m_vLen;
  std::vector<int> m_vGeomSlot;    // cell * 2 + metal group
  std::vector<int> m_vDrawSlot;    // index among the drawn segments, -1 for length 0
  std::vector<float> m_vR0, m_vC0; // R and C of zero-length segments (never changed)
  std::vector<int> m_vRoots;

  std::vector<CDrawnEdge> m_vDrawn;

  std::vector<Sink> m_vSinks;
  std::vector<Start> m_vStarts;     // primary inputs, then flip-flop outputs
  std::vector<Gate> m_vGates;       // timing order
  std::vector<int> m_vInPort;       // per input: arrival slot
  std::vector<int> m_vInSlopeGate;  // per input: gate whose output slope it takes, -1: fixed
  std::vector<float> m_vInSlopeTr, m_vInSlopeTf;  // the fixed input slope
  std::vector<float> m_vOutTr0, m_vOutTf0;        // output slopes before any evaluation
  std::vector<int> m_vEnds;         // primary outputs, then flip-flop data inputs
};

