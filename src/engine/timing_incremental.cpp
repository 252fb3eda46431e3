// Incremental statistical re-analysis after gate-size changes: the changed gates
// and the nets of their inputs are marked, and one pass in timing order revisits
// only the nets marked, the gates driving or reading them, and the gates that a
// change reaches. Everything else keeps the forms of the previous pass, which an
// engine set up for re-analysis holds.
#include <ctime>
#include <string>
#include <vector>

#include "common/error.h"
#include "engine/timing.h"
#include "forms/delaypc.h"
#include "interconnect/treelist.h"
#include "netlist/ckt.h"
#include "variation/corrmodel.h"

namespace {

CNet* NetOf(const CPort* port) { return port->m_Conn->m_ConnNet; }

}  // namespace

void CTiming::UpdateGateSize(const std::vector<std::string>& names, const std::vector<int>& sizes) {
  const size_t n = names.size() < sizes.size() ? names.size() : sizes.size();
  for (size_t i = 0; i < n; ++i) {
    CInst* inst = m_pCkt->FindInst(names[i]);
    if (inst) UpdateGateSize(inst, sizes[i]);
  }
}

void CTiming::UpdateGateSize(CInst* inst, int size) {
  // A flip-flop has no size-dependent model in the timed pass.
  if (!inst->IsTimed() || inst->m_fGateSize == size) return;
  inst->m_fGateSize = size;
  m_InstLeakUpdate.emplace(inst->m_InstName, inst);
  m_InstDynUpdate.emplace(inst->m_InstName, inst);
  // The gate's input pin capacitances change, and with them the load, wire
  // delays and dynamic power of every net feeding it. Its own output net keeps
  // its load: the gate is revisited because its inputs' drivers mark it.
  for (auto& kv : inst->m_PortHash) {  // port-name order
    CPort* port = &*kv.second;
    if (!port->IsInput() || !port->m_Conn) continue;
    CNet* net = NetOf(port);
    net->m_is_RC_update = false;
    CPort* drv = net->m_pDrvPort;
    CInst* driver = drv && drv->m_Conn ? drv->m_Conn->m_ConnInst : nullptr;
    if (driver && driver->IsTimed()) m_InstDynUpdate.emplace(driver->m_InstName, driver);
  }
}

void CTiming::MarkFanout(CNet* net, CPort* drvport) {
  for (auto& c : net->m_NetConn) {  // list order
    CConn* conn = &*c;
    CPort* sink = conn->m_ConnPort;
    if (sink == drvport || !sink->m_bTruePath || !conn->m_ConnInst) continue;
    if (conn->m_ConnInst->IsTimed()) conn->m_ConnInst->m_UpdatedPort.push_back(sink);
  }
}

bool CTiming::EvalGateSizes(const std::vector<std::string>& names, const std::vector<int>& sizes) {
  UpdateGateSize(names, sizes);
  // Gate centres follow the footprints of the new sizes.
  if (Reusing()) {
    m_pCkt->UdtPlacedSizes();
  } else {
    const std::string placeFile = m_pCkt->m_PlaceFile;
    m_pCkt->ReadInstLoc(placeFile);
    // Every pass without reuse releases the trees.
    const std::string treeFile = m_pTreeList->m_TreeFile;
    m_pTreeList->ReadTrees(treeFile);
  }
  return StatTimingInc();
}

bool CTiming::StatTimingInc() {
  CheckAnalysable();
  PrepareStatPass();

  // The cells are the die box cut into equal parts: when a resized gate at the
  // edge moves the box, every gate may change cell and every wire segment its
  // cell, so nothing of the previous pass holds and the whole analysis runs.
  m_bIncFull = !m_bStatDone || !m_bReanalysis || DieBoxMoved();
  m_iIncGates = 0;
  m_iIncStops = 0;

  CDelayPC maxrst;
  if (m_bIncFull) {
    maxrst = FullPassBody();
    m_iIncGates = static_cast<int>(m_lInstSeq.size());
  } else {
    UdtInstPinCapInc();
    std::clock_t start = std::clock();
    maxrst = StatPertInc();
    m_timing_compute_runtime = static_cast<int>(std::clock() - start);
    start = std::clock();
    StatPowerInc();
    StatPowerSumInc();
    m_power_compute_runtime = static_cast<int>(std::clock() - start);
  }
  FinishStatPass(maxrst);
  return m_lTruePO.size() > 1;
}

CDelayPC CTiming::StatPertInc() {
  // Start points whose net changed: the same as in the full pass, and their
  // readers are marked.
  for (CPort* port : m_lTruePI) {
    if (!port->m_Conn) continue;
    CNet* net = NetOf(port);
    if (net->m_is_RC_update) continue;
    StatStartPoint(port);
    MarkFanout(net, port);
  }

  // Timing order, visiting a gate whose output net changed or whose inputs a
  // visited gate marked; the change goes on to the readers of the gates where it
  // does not stop.
  for (CInst* inst : m_lInstSeq) {
    CPort* drvport = inst->m_pDrvPort;
    CNet* net = NetOf(drvport);
    if (net->m_is_RC_update && inst->m_UpdatedPort.empty()) continue;  // untouched: keeps its forms
    ++m_iIncGates;
    if (VisitGate(inst, EGatePass::Incremental))
      MarkFanout(net, drvport);
    else
      ++m_iIncStops;
    inst->m_UpdatedPort.clear();
  }
  return StatCktMax();
}
