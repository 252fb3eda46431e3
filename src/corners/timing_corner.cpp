// Corner analysis: deterministic timing and power with every correlated process
// parameter at its mean plus or minus three sigma, over all combinations,
// reduced to means, extremes and spreads.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

#include "netlist/ckt.h"
#include "cluster/cluster.h"
#include "variation/corrmodel.h"
#include "common/define.h"
#include "variation/grid.h"
#include "common/progress.h"
#include "common/phase_timer.h"
#include "engine/timing.h"
#include "interconnect/treelist.h"
#include "evaluation/flateval.h"

namespace {
// The combinations run over all NUMPARA + NUMINDPARA corner selectors, but the
// models read only the NUMPARA correlated ones: combination i evaluates exactly
// like i mod 2^NUMPARA.
constexpr int kSelectors = NUMPARA + NUMINDPARA;
constexpr long kCombinations = 1L << kSelectors;
constexpr long kDistinct = 1L << NUMPARA;

// Combination i: selector j at mean - 3 sigma where bit j of i is set, else at
// mean + 3 sigma.
CCorner CornerOf(long i) {
  CCorner c;
  for (int j = 0; j < kSelectors; ++j) c.m_iType[j] = ((i >> j) & 1) ? PARATYPE_MINUS3S : PARATYPE_PLUS3S;
  return c;
}
}  // namespace

void CTiming::PreTiming(int type) {
  UdtInstPinCap();
  UdtPOPinCap();
  if (type != 1) {
    m_pTreeList->CalRC(nullptr, 0, m_Corner);  // wire geometry at the corner values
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

  // The per-cell parameter table of the present selectors.
  const int cells = m_pCorrModel->m_iGridSizeX * m_pCorrModel->m_iGridSizeY;
  const std::size_t perCorner = static_cast<std::size_t>(NUMPARA) * cells;
  auto fillCorner = [&](const CCorner& corner, float* dst) {
    for (int p = 0; p < NUMPARA; ++p)
      for (int c = 0; c < cells; ++c) dst[p * cells + c] = m_pCorrModel->m_pGrid[c].GetParaMean(p, corner[p]);
  };
  std::unique_ptr<CFlatCircuit> flat;
  if (reuseCorners) {
    CPhaseTimer t("flat circuit");
    flat = std::make_unique<CFlatCircuit>(*this);
  }
  const int threads = reuseCorners ? WorkerThreads() : 1;
  std::vector<CFlatWork> work(static_cast<std::size_t>(threads));

  // Nominal point: every selector at the mean.
  m_Corner = CCorner::Mean();
  float L = 0.0f, D = 0.0f, delay = 0.0f;
  if (reuseCorners) {
    std::vector<float> table(perCorner);
    fillCorner(m_Corner, table.data());
    CFlatInput in;
    in.cellPara = table.data();
    CFlatResult r;
    flat->Evaluate(in, work[0], r);
    delay = r.delay;
    L = r.leakage;
    D = r.dynamic;
  } else {
    EvalCorner(delay, L, D);
  }
  m_fNomDelay = delay;

  float delayMin = m_fNomDelay, delayMax = m_fNomDelay, delaySum = 0.0f;
  float leakMin = L, leakMax = L, leakSum = 0.0f, leakSum2 = 0.0f;
  float dynMin = D, dynMax = D, dynSum = 0.0f;

  // With reuse every distinct corner is evaluated once (on all worker threads, a
  // batch of corners at a time) and its values are then added at each of its
  // positions, in the same order, so every sum, extreme and printed figure is the
  // same as evaluating all combinations one after another.
  const long evaluations = reuseCorners ? kDistinct : kCombinations;
  std::vector<float> cDelay, cLeak, cDyn;
  CProgress progress("-conv corners", evaluations);
  if (reuseCorners) {
    // In an MPI job each rank evaluates a contiguous block of the distinct
    // corners and every rank gathers all of them in corner order.
    const CCluster& cluster = CCluster::Instance();
    long own0 = 0, own1 = 0;
    CCluster::Block(kDistinct, cluster.Size(), cluster.Rank(), own0, own1);
    struct CCornerValues {
      float delay, leakage, dynamic;
    };
    std::vector<CCornerValues> own(static_cast<std::size_t>(own1 - own0));
    const long batch = std::max<long>(1, std::min<long>(kDistinct, long((std::size_t(64) << 20) / sizeof(float) /
                                                                          std::max<std::size_t>(perCorner, 1))));
    std::vector<float> tables(perCorner * static_cast<std::size_t>(batch));
    CPhaseTimer phase("corner evaluations");
    for (long first = own0; first < own1; first += batch) {
      const int count = static_cast<int>(std::min(batch, own1 - first));
      for (int k = 0; k < count; ++k) {
        fillCorner(CornerOf(first + k), tables.data() + k * perCorner);
      }
      ParallelFor(count, threads, [&](int k, int worker) {
        CFlatInput in;
        in.cellPara = tables.data() + k * perCorner;
        CFlatResult r;
        flat->Evaluate(in, work[worker], r);
        own[static_cast<std::size_t>(first - own0 + k)] = {r.delay, r.leakage, r.dynamic};
      });
      if (cluster.IsRoot()) progress.Step(std::min(kDistinct, (first + count - own0) * cluster.Size()));
    }
    phase.Next("gather");
    const std::vector<CCornerValues> all = cluster.AllGather(own);
    phase.Stop();
    cDelay.resize(kDistinct);
    cLeak.resize(kDistinct);
    cDyn.resize(kDistinct);
    for (long i = 0; i < kDistinct; ++i) {
      cDelay[i] = all[static_cast<std::size_t>(i)].delay;
      cLeak[i] = all[static_cast<std::size_t>(i)].leakage;
      cDyn[i] = all[static_cast<std::size_t>(i)].dynamic;
    }
  }
  for (long i = 0; i < kCombinations; ++i) {
    if (reuseCorners) {
      delay = cDelay[i % kDistinct];
      L = cLeak[i % kDistinct];
      D = cDyn[i % kDistinct];
    } else {
      m_Corner = CornerOf(i);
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
  // The engine's corner stays at the last combination, as after a full sweep,
  // and the circuit is reset as after every evaluation.
  m_Corner = CornerOf(kCombinations - 1);
  if (reuseCorners) ClearPara();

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
