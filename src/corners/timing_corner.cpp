// Corner analysis: deterministic timing and power with every correlated process
// parameter at its mean plus or minus three sigma, over all combinations,
// reduced to means, extremes and spreads.
#include <cmath>
#include <iostream>
#include <vector>

#include "netlist/ckt.h"
#include "variation/corrmodel.h"
#include "common/define.h"
#include "variation/grid.h"
#include "common/progress.h"
#include "engine/timing.h"
#include "interconnect/treelist.h"

namespace {
// The combinations run over all NUMPARA + NUMINDPARA corner selectors, but the
// models read only the NUMPARA correlated ones: combination i evaluates exactly
// like i mod 2^NUMPARA.
constexpr int kSelectors = NUMPARA + NUMINDPARA;
constexpr long kCombinations = 1L << kSelectors;
constexpr long kDistinct = 1L << NUMPARA;

void SetCorner(long i) {
  for (int j = 0; j < kSelectors; ++j) ParaType[j] = ((i >> j) & 1) ? PARATYPE_MINUS3S : PARATYPE_PLUS3S;
}
}  // namespace

void CTiming::UdtInstDelay(CInst* inst, int /*type*/) {
  const CGrid& cell = m_pCorrModel->m_pGrid[inst->m_Grid.index];
  float para[NUMDEVPARA];
  for (int p = 0; p < NUMDEVPARA; ++p) para[p] = cell.GetParaMean(p, ParaType[p]);
  FinInstArcs(inst, para);
}

void CTiming::PreTiming(int type) {
  UdtInstPinCap();
  UdtPOPinCap();
  if (type != 1) {
    m_pTreeList->CalRC(nullptr, 0, type);  // wire geometry at the corner values
    m_pTreeList->CalDelay();
  }
}

void CTiming::ConvTiming(int type) {
  PreTiming(type);
  Pert(type, -1, nullptr);
}

void CTiming::EvalCorner(float& delay, float& leakage, float& dynamic) {
  ConvTiming(-1);
  MontePower(-1, -1, nullptr, leakage, dynamic);
  delay = m_fMaxDelay;
  ClearPara();
}

void CTiming::RunConvTiming(bool reuseCorners) {
  CheckAnalysable();
  m_pTreeList->CheckTrees();
  m_pCorrModel->Init(m_pCkt);
  m_pTreeList->SetWireGrid();

  // Nominal point: every selector at the mean.
  for (int j = 0; j < kSelectors; ++j) ParaType[j] = PARATYPE_MEAN;
  float L = 0.0f, D = 0.0f, delay = 0.0f;
  EvalCorner(delay, L, D);
  m_fNomDelay = delay;

  float delayMin = m_fNomDelay, delayMax = m_fNomDelay, delaySum = 0.0f;
  float leakMin = L, leakMax = L, leakSum = 0.0f, leakSum2 = 0.0f;
  float dynMin = D, dynMax = D, dynSum = 0.0f;

  // With reuse every distinct corner is evaluated once and its values are then
  // added at each of its positions, in the same order, so every sum, extreme and
  // printed figure is the same as evaluating all combinations.
  const long evaluations = reuseCorners ? kDistinct : kCombinations;
  std::vector<float> cDelay, cLeak, cDyn;
  CProgress progress("-conv corners", evaluations);
  if (reuseCorners) {
    cDelay.resize(kDistinct);
    cLeak.resize(kDistinct);
    cDyn.resize(kDistinct);
    for (long i = 0; i < kDistinct; ++i) {
      SetCorner(i);
      EvalCorner(cDelay[i], cLeak[i], cDyn[i]);
      progress.Step(i + 1);
    }
  }
  for (long i = 0; i < kCombinations; ++i) {
    if (reuseCorners) {
      delay = cDelay[i % kDistinct];
      L = cLeak[i % kDistinct];
      D = cDyn[i % kDistinct];
    } else {
      SetCorner(i);
      EvalCorner(delay, L, D);
      progress.Step(i + 1);
    }
    leakSum += L;
    dynSum += D;
    delaySum += delay;
    leakSum2 += L * L;
    if (delay > delayMax) delayMax = delay;
    if (delay < delayMin) delayMin = delay;
    if (L > leakMax) leakMax = L;
    if (L < leakMin) leakMin = L;
    if (D > dynMax) dynMax = D;
    if (D < dynMin) dynMin = D;
  }
  // The selectors stay at the last combination, as after a full sweep.
  SetCorner(kCombinations - 1);

  const float n = static_cast<float>(kCombinations);
  const float delayMean = delaySum / n;
  const float leakMean = leakSum / n;
  const float dynMean = dynSum / n;
  const float leakVar = leakSum2 / n - leakMean * leakMean;
  // A spread that rounds below zero (all corners equal) is 0, not NaN.
  const float leakSigma = leakVar > 0.0f ? static_cast<float>(std::sqrt(static_cast<double>(leakVar))) : 0.0f;
  // The three spreads are defined differently: delay from the worst corner and the
  // mean, dynamic power from the range, leakage over all corners.
  const float delaySigma = static_cast<float>((delayMax - delayMean) / 3.0);
  const float dynSigma = static_cast<float>((dynMax - dynMin) / 3.0);

  m_CornerSummary = {delayMean, delaySigma, delayMax, delayMin, leakMean, leakSigma,
                     leakMax,   leakMin,    dynMean,  dynSigma, dynMax,   dynMin};

  std::cout << "Structural worst case delay: " << std::endl;
  std::cout << "mean: " << delayMean << " sigma: " << delaySigma << std::endl;
  std::cout << "max: " << delayMax << "  min: " << delayMin << std::endl;
  std::cout << "Structural worst case leakage power: " << std::endl;
  std::cout << "mean: " << leakMean * 0.001 << " sigma: " << leakSigma * 0.001 << std::endl;
  std::cout << "max: " << leakMax * 0.001 << " min: " << leakMin * 0.001 << std::endl;
  std::cout << "Structural worst case dynamic power: " << std::endl;
  std::cout << "mean: " << dynMean * 1e6 << " sigma: " << dynSigma * 1e6 << std::endl;
  std::cout << "max: " << dynMax * 1e6 << " min: " << dynMin * 1e6 << std::endl;
}
