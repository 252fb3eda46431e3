// Statistical gate delay: for every input pin of a gate, the FinFET delay and
// transition-time model with its sensitivities becomes canonical forms over the
// principal components of the cells that move the gate or its load.
#include <string>

#include "netlist/ckt.h"
#include "variation/corrmodel.h"
#include "forms/delaypc.h"
#include "variation/grid.h"
#include "forms/inddatacoef.h"
#include "device/gatemodel.h"
#include "forms/sensitivity.h"
#include "forms/powerpc.h"
#include "engine/timing.h"
#include "forms/timingdata.h"
#include "interconnect/tree.h"

namespace {

CDelayCoef ToDelayCoef(const float* v, float scale) {
  CDelayCoef c;
  for (int p = 0; p < 12; ++p) c.m_pCoef[p] = v[p] * scale;
  return c;
}

CDelayCoef ToDelayCoef(const float* v) {
  CDelayCoef c;
  for (int p = 0; p < 12; ++p) c.m_pCoef[p] = v[p];
  return c;
}

// The independent record of a gate form: the random part of the driven load
// times the form's sensitivity to the load capacitance, plus the per-transistor slots of the model scaled by
// the per-transistor sigmas. Rise forms carry pull-up (p) slots only, fall forms
// pull-down (n) slots only.
void SetIndRecord(CDelayPC& form, const CIndDataCoef& src, bool pullUp, float ldRand,
                  const float* intraSig) {
  CIndDataCoef& rec = form.m_CoefInd.emplace();
  rec.CoefLdRand = ldRand;
  if (pullUp) {
    rec.Dimp = src.Dimp;
    for (int q = 0; q < 2; ++q)
      for (int j = 0; j < src.Dimp; ++j) rec.Coefp[q][j] = src.Coefp[q][j] * intraSig[q];
  } else {
    rec.Dimn = src.Dimn;
    for (int q = 0; q < 2; ++q)
      for (int j = 0; j < src.Dimn; ++j) rec.Coefn[q][j] = src.Coefn[q][j] * intraSig[q];
  }
}

}  // namespace

void CTiming::StatInstDelay(CPort* drvport, std::map<std::string, CStatSlope>& statInstTrTf) {
  CSigmaBatch sums;
  StatInstDelay(drvport, statInstTrTf, sums);
}

void CTiming::StatInstDelay(CPort* drvport, std::map<std::string, CStatSlope>& statInstTrTf, CSigmaBatch& sums,
                            bool arcSigmas) {
  CInst* inst = drvport->m_Conn->m_ConnInst;
  CNet* net = drvport->m_Conn->m_ConnNet;
  // Per-cell capacitance and resistance derivatives of the whole driven net.
  CGridLoadDerv& outnetRCderv = net->m_pTree->m_pSrcNode->m_StatCapDerv;
  int pinnum = 0;
  // The pins' delay forms, and with arcSigmas their arc and output-slope forms,
  // join the caller's forms in `sums`: nothing reads their sigmas before every
  // pin is done, and all are taken side by side then (up to kMaxSigmaGroup at a
  // time). The delay forms are halved after (sigma with them).
  CDelayPC* delays[8];
  int ndelays = 0;
  auto halve = [&] {
    sums.Flush();
    for (int j = 0; j < ndelays; ++j) *delays[j] *= 0.5f;
    ndelays = 0;
  };
  for (auto& kv : inst->m_PortHash) {  // port-name order
    CPort* pin = &*kv.second;
    if (!pin->IsInput() || !pin->m_bTruePath) continue;
    CGridPowerCoef unread;
    CStatSlope& arc = statInstTrTf[pin->m_PortName];
    FinStatInstCoef(outnetRCderv, inst->m_Grid.index, inst->m_CellType, inst->m_iInPinNum,
                    drvport->m_mLoadDerv, pin->StatInSlope(), ++pinnum, arc, pin->m_StatSlope,
                    static_cast<float>(inst->m_fGateSize), pin->capCoefGrid, unread, arcSigmas ? &sums : nullptr);
    // The pin's gate delay is the average of the rise and fall arcs.
    CDelayPC& delay = inst->m_StatDelayHash[pin->m_PortName];
    // The delay's sigma is read only where a candidate copies it whole (the
    // arrival has no rows), or by a kept or recorded pass: it is then taken
    // before the halving, else the sum is halved as it is made.
    const bool sigma = arcSigmas || InputSigmas() || !pin->m_StatPathDelay.HasRows();
    if (!sigma) {
      delay.StatSumDelayTimes(arc.m_RiseTime, arc.m_FallTime, 0.5f);
      continue;
    }
    if (ndelays == 8) halve();
    if (delay.StatSumDelay(arc.m_RiseTime, arc.m_FallTime, false)) sums.Add(&delay);
    delays[ndelays++] = &delay;
  }
  halve();
  // Every pin holds the same load derivatives; the gate keeps them for the power model.
  for (auto& kv : inst->m_PortHash) {
    CPort* pin = &*kv.second;
    if (!pin->IsInput()) continue;
    inst->capCoefGrid.Clear();
    inst->capCoefGrid = pin->capCoefGrid;
  }
}

void CTiming::FinStatInstCoef(CGridLoadDerv& outnetRCderv, int drvloc, const std::string& celltype,
                              int /*totpin*/, CGridLoadDerv& gridCap, const CStatSlope& inputSlope,
                              int /*pinnum*/, CStatSlope& statInstdelay, CStatSlope& statSlp,
                              float size, CGridPowerCoef& capCoefGrid,
                              CGridPowerCoef& /*delayCoefGrid*/, CSigmaBatch* sigmas) {
  // Load of the driven net: fF and kOhm.
  const float cload = gridCap.m_fTotCap;
  const float rload = gridCap.m_fTotRes;
  CTimingData inSlope;
  inSlope.Tr = inputSlope.m_RiseTime.m_fMean;
  inSlope.Tf = inputSlope.m_FallTime.m_fMean;

  const CGrid& cell = m_pCorrModel->m_pGrid[drvloc];
  const float lg = cell.m_Para[0].m_fMean, tsi = cell.m_Para[1].m_fMean,
              tox = cell.m_Para[2].m_fMean, phiN = cell.m_Para[3].m_fMean,
              phiP = cell.m_Para[4].m_fMean, vdd = cell.m_Para[5].m_fMean;

  CTimingDataCoef instDelay, outSlope;
  CLoadSens dlySens, slpSens;
  // The parts that follow the input transition: the input forms (rise results
  // from the input fall, fall results from the input rise) times these factors,
  // added to the gate's own forms below in the same pass.
  CInSlopeFactors inFactors;
  FinDelay(celltype, lg, tsi, tox, phiN, phiP, vdd, m_OptTemp, cload, rload, inSlope, inFactors,
           static_cast<int>(size), instDelay, outSlope, dlySens, slpSens);

  // Every coefficient is the derivative of the gate model with respect to one
  // parameter in one cell, each counted once. The gate's own cell: its device
  // parameters move the gate's output resistance and drain capacitance.
  CGridDelayCoef coeflistTr, coeflistTf, coeflistSlpTr, coeflistSlpTf;
  coeflistTr.InsertCoef(drvloc, ToDelayCoef(instDelay.CoefTr));
  coeflistTf.InsertCoef(drvloc, ToDelayCoef(instDelay.CoefTf));
  coeflistSlpTr.InsertCoef(drvloc, ToDelayCoef(outSlope.CoefTr));
  coeflistSlpTf.InsertCoef(drvloc, ToDelayCoef(outSlope.CoefTf));
  // Every cell the driven net lies in: its wire and sink-pin parameters move the
  // load, dT/dp = dT/dC x dC/dp + dT/dR x dR/dp with dC/dp and dR/dp that cell's
  // share of the net's capacitance and resistance derivatives (a cell that is
  // also the gate's own adds to the device part).
  auto addLoad = [&](const auto& cells, float dTr, float dTf, float sTr, float sTf) {
    for (const auto& kv : cells) {  // increasing cell index
      const float* d = kv.second.m_pDervPara;
      coeflistTr.InsertCoef(kv.first, ToDelayCoef(d, dTr));
      coeflistTf.InsertCoef(kv.first, ToDelayCoef(d, dTf));
      coeflistSlpTr.InsertCoef(kv.first, ToDelayCoef(d, sTr));
      coeflistSlpTf.InsertCoef(kv.first, ToDelayCoef(d, sTf));
    }
  };
  addLoad(outnetRCderv.m_mGridDerv, dlySens.m_fCapTr, dlySens.m_fCapTf, slpSens.m_fCapTr,
          slpSens.m_fCapTf);
  addLoad(outnetRCderv.m_mResGridDerv, dlySens.m_fResTr, dlySens.m_fResTf, slpSens.m_fResTr,
          slpSens.m_fResTf);
  // The power model's switched capacitance: the per-cell load capacitance
  // derivatives themselves.
  for (const auto& kv : gridCap.m_mGridDerv) {
    CPowerCoef cap;
    for (int p = 0; p < 12; ++p) cap.m_pCoef[p] = kv.second.m_pDervPara[p];
    capCoefGrid.InsertCoef(kv.first, cap);
  }
  // Die-wide components of the independent parameters: the load's part moves the
  // timing values through the load capacitance.
  const float* interSig = m_pCorrModel->m_fInterIndPSig;
  for (int q = 0; q < 2; ++q) {
    coeflistTr.m_fDervInter[q] =
        gridCap.m_fDervInter[q] * dlySens.m_fCapTr + instDelay.CoefIndTr.CalSum(q) * interSig[q];
    coeflistTf.m_fDervInter[q] =
        gridCap.m_fDervInter[q] * dlySens.m_fCapTf + instDelay.CoefIndTf.CalSum(q) * interSig[q];
    coeflistSlpTr.m_fDervInter[q] =
        gridCap.m_fDervInter[q] * slpSens.m_fCapTr + outSlope.CoefIndTr.CalSum(q) * interSig[q];
    coeflistSlpTf.m_fDervInter[q] =
        gridCap.m_fDervInter[q] * slpSens.m_fCapTf + outSlope.CoefIndTf.CalSum(q) * interSig[q];
  }
  coeflistTr.SetMean(instDelay.Tr);
  coeflistTf.SetMean(instDelay.Tf);
  coeflistSlpTr.SetMean(outSlope.Tr);
  coeflistSlpTf.SetMean(outSlope.Tf);

  // Device and load variation plus the part that follows the input transition.
  // The sigmas are set once the independent records are in place, below.
  auto build = [this](CDelayPC& out, const CGridDelayCoef& coef, const CDelayPC& in, auto factor) {
    out.StatGridSumScaled(coef, m_pCorrModel->m_pGrid, in, factor);
  };
  build(statInstdelay.m_RiseTime, coeflistTr, inputSlope.m_FallTime, inFactors.delayRise);
  build(statInstdelay.m_FallTime, coeflistTf, inputSlope.m_RiseTime, inFactors.delayFall);
  build(statSlp.m_RiseTime, coeflistSlpTr, inputSlope.m_FallTime, inFactors.slopeRise);
  build(statSlp.m_FallTime, coeflistSlpTf, inputSlope.m_RiseTime, inFactors.slopeFall);

  const float* intraSig = m_pCorrModel->m_fIntraIndPSig;
  const float ldRand = gridCap.m_fDervRand;
  SetIndRecord(statInstdelay.m_RiseTime, instDelay.CoefIndTr, true, ldRand * dlySens.m_fCapTr,
               intraSig);
  SetIndRecord(statInstdelay.m_FallTime, instDelay.CoefIndTf, false, ldRand * dlySens.m_fCapTf,
               intraSig);
  SetIndRecord(statSlp.m_RiseTime, outSlope.CoefIndTr, true, ldRand * slpSens.m_fCapTr, intraSig);
  SetIndRecord(statSlp.m_FallTime, outSlope.CoefIndTf, false, ldRand * slpSens.m_fCapTf, intraSig);

  // The nominal model values are the means (the input-slope parts carry the
  // input transition's mean, which the model has already used).
  statInstdelay.m_RiseTime.m_fMean = instDelay.Tr;
  statInstdelay.m_FallTime.m_fMean = instDelay.Tf;
  statSlp.m_RiseTime.m_fMean = outSlope.Tr;
  statSlp.m_FallTime.m_fMean = outSlope.Tf;
  CCanonForm* const forms[] = {&statInstdelay.m_RiseTime, &statInstdelay.m_FallTime,
                               &statSlp.m_RiseTime, &statSlp.m_FallTime};
  // A form without rows is copied whole by the sums that read it (sigma and
  // all), so its sigma is set now; otherwise the caller's batch takes them.
  bool rows = true;
  for (const CCanonForm* f : forms) rows = rows && f->HasRows();
  if (rows) {
    if (sigmas)
      for (CCanonForm* f : forms) sigmas->Add(f);
  } else {
    CCanonForm::StoreSigmas(forms, 4);
  }
}
