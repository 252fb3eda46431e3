// Input pin capacitances of the gates (fF), from the FinFET input-capacitance model
// at the device parameters of each gate's grid cell.
#include <vector>

#include "common/threads.h"
#include "netlist/ckt.h"
#include "variation/corrmodel.h"
#include "common/define.h"
#include "variation/grid.h"
#include "device/gatemodel.h"
#include "engine/timing.h"

namespace {

// Input pin capacitance of one gate (fF) at the corner-selected device parameters
// of its cell (the corner's selector per parameter: 1 mean, 2 mean + 3 sigma, 3 mean - 3 sigma),
// the temperature and its size; every input pin gets the same value.
void SetInstPinCap(CInst* inst, const CCorrModel& model, const CCorner& corner, float temp) {
  const CGrid& cell = model.m_pGrid[inst->m_Grid.index];
  float para[6];
  for (int p = 0; p < 6; ++p) para[p] = cell.GetParaMean(p, corner[p]);
  float cap = GetFinGateInCap(para[0], para[1], para[2], para[3], para[4], para[5], temp,
                              inst->m_CellType, inst->m_fGateSize);
  for (auto& pk : inst->m_PortHash) {
    CPort* port = &*pk.second;
    if (port->IsInput()) port->m_dPinCap = cap;
  }
}

}  // namespace

void CTiming::UdtInstPinCap() {
  // Every instance, flip-flops and untimed gates included: a net driving a
  // flip-flop is loaded by its data pin although the flip-flop is not timed.
  // A gate's pins depend on nothing but the gate and its cell, so blocks of
  // gates in name order are done side by side; a failure is that of the first
  // failing gate in name order, as one after another.
  std::vector<CInst*> insts;
  insts.reserve(m_pCkt->m_InstHash.size());
  for (auto& kv : m_pCkt->m_InstHash) insts.push_back(&*kv.second);
  constexpr int kBlock = 1024;
  ParallelFor(
      static_cast<int>(insts.size()), WorkerThreads(),
      [&](int i, int) { SetInstPinCap(insts[static_cast<size_t>(i)], *m_pCorrModel, m_Corner, m_OptTemp); }, kBlock);
}

void CTiming::UdtInstPinCapInc() {
  // Only a resized gate's pins change: the model depends on the gate's size and cell.
  for (auto& kv : m_InstLeakUpdate) SetInstPinCap(kv.second, *m_pCorrModel, m_Corner, m_OptTemp);
}

void CTiming::UdtPOPinCap() {
  // Fixed load of a primary output, fF.
  for (auto& kv : m_pCkt->m_POHash) (&*kv.second)->m_dPinCap = 2.0f;
}
