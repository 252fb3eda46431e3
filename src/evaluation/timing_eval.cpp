// The deterministic per-sample pass shared by the sampling runs and the corner
// run: the parameters of one gate for a sample or for the engine's corner, the
// pin capacitances, arc delays and slopes from them, the propagation of
// arrival times (Pert), the power sums (MontePower) and the reset after a
// sample (ClearPara).
#include <cmath>
#include <string>

#include "common/define.h"
#include "device/gatemodel.h"
#include "engine/timing.h"
#include "evaluation/sampler.h"
#include "forms/powerpc.h"
#include "forms/timingdata.h"
#include "netlist/ckt.h"
#include "variation/corrmodel.h"
#include "variation/grid.h"

// Builds the key under which CalNetDepTime asks the net for a sink's wire delay: gate and pin
// joined by a hyphen, or the bare port name when no gate is attached. Pin in1 of gate G5 gives
// "G5-in1". The format has to match the keys GetDelay looks up.
std::string CTiming::SinkName(const CConn* conn) {
  if (conn->m_ConnInst) return conn->m_ConnInst->m_InstName + "-" + conn->m_ConnPort->m_PortName;
  return conn->m_ConnPort->m_PortName;
}

// Corner counterpart of MonteUdtInstDelay: the parameters come from the gate's grid cell evaluated
// at m_Corner, so no sample is involved.
void CTiming::UdtInstDelay(CInst* inst, int /*type*/) {
  const CGrid& cell = m_pCorrModel->m_pGrid[inst->m_Grid.index];
  float para[NUMDEVPARA];
  for (int p = 0; p < NUMDEVPARA; ++p) para[p] = cell.GetParaMean(p, m_Corner[p]);
  FinInstArcs(inst, para);
}

// One forward pass over the gates. It relies on m_lInstSeq listing a gate after the gates that
// drive it, because the arrival times and slopes read here were written when those drivers were
// visited. With typeMonte -1 the sample is not used and may be null.
void CTiming::Pert(int typePert, int typeMonte, CMonte* sample) {
  // Start points: primary inputs, then flip-flop outputs, in name order.
  auto start = [this](CPort* port) {
    port->m_dArrTime = 0.0f;
    if (!port->m_Conn) return;
    CNet* net = port->m_Conn->m_ConnNet;
    net->m_dArrTime = 0.0f;
    CalNetDepTime(net, port);
  };
  for (auto& kv : m_pCkt->m_PIHash) start(kv.second.get());
  for (auto& kv : m_pCkt->m_DffPIHash) start(kv.second);

  for (CInst* inst : m_lInstSeq) {
    // The arcs have to be recomputed before the loop over the ports, which reads m_DelayHash.
    if (typeMonte == -1)
      UdtInstDelay(inst, typePert);
    else
      MonteUdtInstDelay(inst, sample, typeMonte);
    // Latest input arrival plus its arc delay; ties go to the first input in
    // name order (strict comparison).
    float max = -1.0f;
    CPort* crt = nullptr;
    CPort* out = nullptr;
    for (auto& pk : inst->m_PortHash) {
      CPort* port = pk.second.get();
      if (!port->IsInput()) {
        // If a gate has several non-input ports, the last one in name order is the one that gets
        // the arrival time.
        out = port;
        continue;
      }
      const float a = port->m_dArrTime + inst->m_DelayHash[port->m_PortName].Delay;
      // Starting from -1, an arrival of 0 already wins. Inputs at 10 + 5 and 12 + 3 both reach 15,
      // and the first stays critical. A gate without inputs keeps -1 and a null critical port.
      if (a > max) {
        max = a;
        crt = port;
      }
    }
    if (!out) continue;
    out->m_dArrTime = max;
    if (out->m_Conn) {
      CNet* net = out->m_Conn->m_ConnNet;
      net->m_dArrTime = max;
      CalNetDepTime(net, out);
    }
    // FinInstArcs leaves each arc's output transition on the input port itself. Copying the
    // critical input's to the output port is what lets the next gates find it through their net's
    // m_pDrvPort.
    if (crt) out->m_OutSlope = crt->m_OutSlope;
    inst->m_pCrtPort = crt;
  }

  // End points: primary outputs, then flip-flop data inputs, in name order.
  m_fMaxDelay = -1.0f;
  // Strict comparison again, so the first of several equally late end points is reported.
  auto end = [this](CPort* port) {
    if (port->m_dArrTime > m_fMaxDelay) {
      m_fMaxDelay = port->m_dArrTime;
      m_MaxDelayPort = port;
      m_MaxDelayInst = port->m_Conn ? port->m_Conn->m_ConnInst : nullptr;
    }
  };
  for (auto& kv : m_pCkt->m_POHash) end(kv.second.get());
  for (auto& kv : m_pCkt->m_DffPOHash) end(kv.second);
}

// Spreads the net's arrival time to its sinks, adding each sink's wire delay. The caller must set
// net->m_dArrTime first; the driver is skipped so that its own arrival time stays as it was.
void CTiming::CalNetDepTime(CNet* net, CPort* drvport) {
  const float t = net->m_dArrTime;
  for (auto& conn : net->m_NetConn) {
    if (conn->m_ConnPort == drvport) continue;
    conn->m_ConnPort->m_dArrTime = t + net->GetDelay(SinkName(conn.get()));
  }
}

// Picks the source of the device parameters: type 1 takes the gate's own m_MtPara, types 0 and 2
// the sample's value for the gate's grid cell, any other type the corner. The sample is
// dereferenced for types 0 and 2 only.
void CTiming::MonteInstPara(const CInst* inst, const CMonte* sample, int type, float* para) const {
  if (type == 1) {
    for (int p = 0; p < NUMDEVPARA; ++p) para[p] = inst->m_MtPara[p];
  } else if (type == 0 || type == 2) {
    for (int p = 0; p < NUMDEVPARA; ++p) para[p] = sample->m_pMatrix[p][inst->m_Grid.index];
  } else {
    const CGrid& cell = m_pCorrModel->m_pGrid[inst->m_Grid.index];
    for (int p = 0; p < NUMDEVPARA; ++p) para[p] = cell.GetParaMean(p, m_Corner[p]);
  }
}

// Writes m_dPinCap only. Delays and power read m_dLoad, so new pin capacitances have no effect on
// them until the loads are derived again.
void CTiming::MonteUdtPinCap(CMonte& sample, int type) {
  for (auto& kv : m_pCkt->m_InstHash) {
    CInst* inst = kv.second.get();
    float para[NUMDEVPARA];
    MonteInstPara(inst, &sample, type, para);
    const float cap = GetFinGateInCap(para[0], para[1], para[2], para[3], para[4], para[5],
                                      m_OptTemp, inst->m_CellType, inst->m_fGateSize);
    for (auto& pk : inst->m_PortHash)
      if (pk.second->IsInput()) pk.second->m_dPinCap = cap;
  }
  for (auto& kv : m_pCkt->m_POHash) kv.second->m_dPinCap = 2.0f;  // fixed pad load, fF
}

// Evaluates one arc per input pin. All arcs share the output's load and differ only in the input
// transition, so the drivers' slopes must be final before this runs.
void CTiming::FinInstArcs(CInst* inst, const float* para) {
  const CPort* out = inst->m_pDrvPort;
  const float load = out ? out->m_dLoad : 0.0f;
  const float rload = out ? out->m_dRLoad : 0.0f;
  const CTimingData step;  // a start point's transition: an ideal step
  for (auto& pk : inst->m_PortHash) {
    CPort* port = pk.second.get();
    if (!port->IsInput()) continue;
    const CPort* drv = port->m_Conn ? port->m_Conn->m_ConnNet->m_pDrvPort : nullptr;
    const CTimingData& inSlope = drv ? drv->m_OutSlope : step;
    // The derivative results are required by the call but dropped; this pass keeps values only.
    CStatSlope inDelayDerv, inSlopeDerv;
    CTimingDataCoef delay, outslp;
    FinDelay(inst->m_CellType, para[0], para[1], para[2], para[3], para[4], para[5], m_OptTemp,
             load, rload, inSlope, CStatSlope(), inDelayDerv, inSlopeDerv, inst->m_fGateSize, delay,
             outslp);
    inst->m_DelayHash[port->m_PortName] = delay;
    port->m_OutSlope = outslp;
  }
}

void CTiming::MonteUdtInstDelay(CInst* inst, CMonte* sample, int type) {
  float para[NUMDEVPARA];
  MonteInstPara(inst, sample, type, para);
  FinInstArcs(inst, para);
}

void CTiming::MontePower(int /*typePert*/, int typeMonte, CMonte* sample, float& leakage,
                         float& dynamic) {
  float L = 0.0f;
  float D = 0.0f;
  for (CInst* inst : m_lInstSeq) {
    float para[NUMDEVPARA];
    MonteInstPara(inst, sample, typeMonte, para);
    const float load = inst->m_pDrvPort ? inst->m_pDrvPort->m_dLoad : 0.0f;
    CPowerLeakageDataCoef leak;
    CGridPowerCoef dyn;
    FinPower(inst->m_CellType, para[0], para[1], para[2], para[3], para[4], para[5], m_OptTemp,
             m_OptFreq, load, inst->m_fGateSize, leak, dyn, inst->capCoefGrid, inst->m_Grid.index);
    // leak.power is a natural logarithm, so it is converted before summing: gates at 0 and 0.693
    // add up to about 1 + 2 = 3 nW.
    L = static_cast<float>(L + std::exp(static_cast<double>(leak.power)));  // nW
    D += dyn.m_fMean;                                                       // W
  }
  leakage = L;
  dynamic = D;
}

// Pin capacitances and loads drop to zero here, so both must be set again before the next Pert, or
// the arcs would be computed for unloaded gates. Arrival times and slopes are left alone.
void CTiming::ClearPara() {
  for (auto& kv : m_pCkt->m_InstHash) {
    CInst* inst = kv.second.get();
    inst->m_iLastInstType = -1;
    inst->m_iNextInstType = -1;
    for (auto& pk : inst->m_PortHash) {
      CPort* port = pk.second.get();
      port->m_dLoad = 0.0f;
      port->m_dRLoad = 0.0f;
      port->m_dPinCap = 0.0f;
      port->m_bTruePath = true;
      port->m_fPartPathDelay = -1.0f;
      port->m_pLastPartPath = nullptr;
    }
  }
  m_pCkt->m_fMaxDelay = -1.0f;
  m_fMaxDelay = -1.0f;
}
