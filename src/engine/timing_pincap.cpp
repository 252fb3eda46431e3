// Input pin capacitances of the gates (fF), from the FinFET input-capacitance model
// at the device parameters of each gate's grid cell.
#include "netlist/ckt.h"
#include "variation/corrmodel.h"
#include "common/define.h"
#include "variation/grid.h"
#include "device/gatemodel.h"
#include "engine/timing.h"

void CTiming::UdtInstPinCap() {
  // Every instance, flip-flops and untimed gates included: a net driving a
  // flip-flop is loaded by its data pin although the flip-flop is not timed.
  for (auto& kv : m_pCkt->m_InstHash) {
    CInst* inst = &*kv.second;
    const CGrid& cell = m_pCorrModel->m_pGrid[inst->m_Grid.index];
    // Corner selector per parameter: 1 mean, 2 mean + 3 sigma, 3 mean - 3 sigma.
    float para[6];
    for (int p = 0; p < 6; ++p) para[p] = cell.GetParaMean(p, ParaType[p]);
    float cap = GetFinGateInCap(para[0], para[1], para[2], para[3], para[4], para[5], m_OptTemp,
                                inst->m_CellType, inst->m_fGateSize);
    for (auto& pk : inst->m_PortHash) {
      CPort* port = &*pk.second;
      if (port->m_Direction == "input") port->m_dPinCap = cap;
    }
  }
}

void CTiming::UdtPOPinCap() {
  // Fixed load of a primary output, fF.
  for (auto& kv : m_pCkt->m_POHash) (&*kv.second)->m_dPinCap = 2.0f;
}
