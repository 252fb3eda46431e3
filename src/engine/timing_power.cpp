// Statistical power: every gate's log-leakage and dynamic power as canonical
// forms, the statistical sum of dynamic power, the sum of correlated lognormal
// leakages per grid cell and across cells, and the grid floorplan with its power
// trace.
#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <cmath>
#include <exception>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "netlist/ckt.h"
#include "variation/corrmodel.h"
#include "common/define.h"
#include "common/error.h"
#include "common/threads.h"
#include "variation/grid.h"
#include "device/gatemodel.h"
#include "forms/sensitivity.h"
#include "forms/powerpc.h"
#include "engine/timing.h"
#include "cluster/cluster.h"
#include "common/atomic_file.h"

namespace {

// Twice the sum over the pairs i < j of a cell's gates (log-leakage mean mu and
// sigma s, ln nW) of E[Li Lj] = e_i e_j exp(s_i s_j), e_i = exp(mu_i + s_i^2 / 2)
// the gate's mean leakage (nW), in nW^2. The factor exp(s_i s_j) ties each pair,
// so the sum is expanded in powers of s_i s_j, every order of which is a product:
// with x = max s^2, u = s / sqrt(x) and P_k = sum e u^k, Q_k = sum (e u^k)^2,
//   2 sum_{i<j} e_i e_j (s_i s_j)^k / k! = x^k / k! (P_k^2 - Q_k),
// which is linear in the gates. Each term is at most P_0^2 x^k / k! and the
// second moment of the cell is at least P_0^2, so the series stops once the
// tail bound x^(K+1) / (K+1)! / (1 - x / (K+2)) falls below 1e-18 of it.
// Orders are summed from the last (smallest) to the first.
double CellLeakagePairSum(const std::vector<std::pair<float, float>>& gates) {
  const size_t n = gates.size();
  if (n < 2) return 0.0;
  std::vector<double> w(n);  // e_i u_i^k, order k
  double x = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const float mu = gates[i].first, s = gates[i].second;
    w[i] = std::exp(mu + 0.5 * s * s);
    x = std::max(x, static_cast<double>(s) * s);
  }
  std::vector<double> u(n, 0.0);
  if (x > 0.0)
    for (size_t i = 0; i < n; ++i) u[i] = gates[i].second / std::sqrt(x);
  std::vector<double> terms;
  double c = 1.0;  // x^k / k!
  for (int k = 0;; ++k) {
    double P = 0.0, Q = 0.0;
    for (size_t i = 0; i < n; ++i) {
      P += w[i];
      Q += w[i] * w[i];
    }
    terms.push_back(c * (P * P - Q));
    c *= x / (k + 1);  // x^(k+1) / (k+1)!
    // Past the largest term (k + 2 > x) the tail is bounded by a geometric series;
    // the cap only matters for spreads whose moments overflow anyway.
    if (k + 2 > x && c / (1.0 - x / (k + 2)) < 1e-18) break;
    if (!(c > 0.0) || k >= 4096) break;
    for (size_t i = 0; i < n; ++i) w[i] *= u[i];
  }
  double sum = 0.0;
  for (size_t k = terms.size(); k-- > 0;) sum += terms[k];
  return sum;
}


// Adds to U2 the cross terms of the total leakage's second moment for every pair
// of occupied cells g < h (mean[g] non-zero, nW): 2 m_g m_h exp(r sigmaz_g
// sigmaz_h), with r the correlation of their log-leakages: the level weight of
// every quadtree level whose block holds both (half a weight for a level that
// separates them), the whole die always counting fully.
float AddCrossCellLeakage(const CCorrModel& model, const std::vector<double>& mean, float U2) {
  const int nx = model.m_iGridSizeX;
  const int ncell = static_cast<int>(mean.size());
  const int nlevel = model.m_iNumLevel;
  const std::vector<float> P(model.m_GridPerc.begin(), model.m_GridPerc.end());
  const CGrid* grid = &model.m_pGrid[0];
  for (int g = 0; g < ncell; ++g) {
    if (mean[g] == 0.0) continue;
    const int xg = g % nx, yg = g / nx;
    for (int h = g + 1; h < ncell; ++h) {
      if (mean[h] == 0.0) continue;
      const int xh = h % nx, yh = h / nx;
      float r = P.empty() ? 0.0f : P[0];
      for (int k = nlevel - 1; k >= 1; --k) {
        const int b = nx / static_cast<int>(std::pow(2.0, k));
        const bool same = b > 0 && xg / b == xh / b && yg / b == yh / b;
        r += same ? P[k] : 0.5f * P[k];
      }
      U2 += 2.0 * mean[g] * mean[h] * std::exp(static_cast<double>(r * grid[g].sigmaz * grid[h].sigmaz));
    }
  }
  return U2;
}

// Lognormal fit of a cell's leakage from its first two raw moments u1, u2.
void FitCellLeakage(CGrid& cell) {
  const float l1 = std::log(cell.u1), l2 = std::log(cell.u2);
  cell.muz = 2.0f * l1 - 0.5f * l2;
  const float v = l2 - 2.0f * l1;
  cell.sigmaz = v > 0.0f ? std::sqrt(v) : 0.0f;
}

// Mean and variance (nW, nW^2) of a gate's leakage exp(Y), Y normal with mean mu
// and sigma s: E = exp(s^2 / 2 + mu), D = exp(2 mu + 2 s^2) - E^2; single
// precision but for the exponentials.
void LeakMoments(const CPowerPC& leak, float& E, float& D) {
  const float mu = leak.m_fMean, s = leak.m_fSigma;
  E = static_cast<float>(std::exp(static_cast<double>(s * s / 2.0f + mu)));
  D = static_cast<float>(std::exp(static_cast<double>(2.0f * mu + 2.0f * s * s))) - E * E;
}

// Standard deviation from a variance that rounding may have left a hair below 0.
float SafeSqrt(float v) { return v > 0.0f ? std::sqrt(v) : 0.0f; }

}  // namespace

float CTiming::UpdateInstPower(CInst* inst, float freq) {
  const float nominal = InstPowerForms(inst, freq);
  InstPowerSigmas(&inst, 1);
  return nominal;
}

float CTiming::InstPowerForms(CInst* inst, float freq) {
  // The present forms become the previous ones (their storage is swapped, not
  // copied); the present ones are rebuilt below.
  std::swap(inst->m_pLeak_old, inst->m_pLeak);
  std::swap(inst->m_pDynamic_old, inst->m_pDynamic);

  const int g = inst->m_Grid.index;
  const CGrid& cell = m_pCorrModel->m_pGrid[g];
  CPowerLeakageDataCoef leak;
  CGridPowerCoef dynamic;
  FinPower(inst->m_CellType, cell.m_Para[ENUMLGATE].m_fMean, cell.m_Para[ENUMTSIGATE].m_fMean,
           cell.m_Para[ENUMTOXOGATE].m_fMean, cell.m_Para[ENUMPHINGATE].m_fMean,
           cell.m_Para[ENUMPHIPGATE].m_fMean, cell.m_Para[ENUMVDDGATE].m_fMean, m_OptTemp, freq,
           inst->m_pDrvPort->m_dLoad, inst->m_fGateSize, leak, dynamic, inst->capCoefGrid, g);

  // Log-leakage (ln nW) varies with the six device parameters of the gate's own cell.
  CGridPowerCoef leakage;
  CPowerCoef own;
  for (int p = 0; p < 6; ++p) own.m_pCoef[p] = leak.coefLeakage[p];
  leakage.InsertCoef(g, own);
  leakage.SetMean(leak.power);

  inst->m_pLeak.ClearCoefPC();
  inst->m_pLeak.GridCoef2PC(leakage, m_pCorrModel->m_pGrid, false);
  inst->m_pDynamic.ClearCoefPC();
  inst->m_pDynamic.GridCoef2PC(dynamic, m_pCorrModel->m_pGrid, false);
  // Nominal gate power in uW: dynamic (W) x 1e6 + leakage (nW) x 1e-3.
  return static_cast<float>(static_cast<double>(dynamic.m_fMean) * 1e6 +
                            0.001 * std::exp(static_cast<double>(leak.power)));
}

void CTiming::InstPowerSigmas(CInst* const* insts, size_t n) {
  // The sigmas side by side (in-order sums, one per form), the log-leakage forms
  // first: forms of one row shape follow each other and make the groups.
  for (size_t done = 0; done < n; done += kPowerSigmaGates) {
    const size_t m = std::min(kPowerSigmaGates, n - done);
    CCanonForm* forms[2 * kPowerSigmaGates];
    for (size_t j = 0; j < m; ++j) {
      forms[j] = &insts[done + j]->m_pLeak;
      forms[m + j] = &insts[done + j]->m_pDynamic;
    }
    CCanonForm::StoreSigmas(forms, static_cast<int>(2 * m));
  }
  // Nothing reads a log-leakage form but its mean and sigma: its rows go back to
  // this thread's pool at once (the next gates' forms take them, still cached).
  for (size_t j = 0; j < n; ++j) {
    insts[j]->m_pLeak.ReleaseRows();
    insts[j]->m_pLeak_old.ReleaseRows();
  }
}

void CTiming::StatPower() {
  m_pCorrModel->ClearpGridPower();
  for (CInst* inst : m_lInstSeq)
    m_pCorrModel->m_pGrid[inst->m_Grid.index].power += UpdateInstPower(inst, m_OptFreq);
}

void CTiming::StatPowerSum() {
  CPowerAccum acc;
  for (CInst* inst : m_lInstSeq) PowerSumAdd(acc, inst);
  PowerSumEnd(acc);
}

void CTiming::StatPowerStream(const std::function<void(int slot, int worker)>& alongside, int asideSlots) {
  m_pCorrModel->ClearpGridPower();
  CPowerAccum acc;
  // Chunks of gates in timing order, handed out to the threads in increasing
  // order. A chunk's thread makes its gates' power forms (a gate's forms depend on
  // nothing but the gate), waits until every earlier chunk is in the sums, adds
  // its gates one after another in timing order and releases their forms. Every
  // sum is thus the same for any thread count, and a form is summed and released
  // by the thread whose cache and pool hold it: only the sums pass from thread to
  // thread. The forms alive at a time are those of the chunks in hand, 16 gates
  // x 2 forms each.
  //
  // The dynamic sum's entries are added in kSlices ranges in turn: a chunk adds
  // range s of its gates once the chunk before it has, so that up to kSlices
  // chunks add at a time, each entry still in timing order. The first range
  // goes with everything else the sums take in timing order (the scalars, the
  // cells' power and leakage terms). A chunk whose forms are not all dense of
  // the sum's one shape (and the first chunk, whose first form makes the sum)
  // waits for every range of the chunk before it and adds its gates whole.
  constexpr size_t kChunk = 16;
  constexpr int kSlices = 4;
  const size_t n = m_lInstSeq.size();
  const int chunks = static_cast<int>((n + kChunk - 1) / kChunk);
  struct alignas(64) Turn {
    std::atomic<int> summed{0};  // chunks whose range is in the sum
  };
  Turn turns[kSlices];
  std::atomic<bool> failed{false};   // a chunk threw: the later ones stop waiting
  // Indices 0 .. aside-1 are `alongside`'s slots when given: handed out first,
  // so that a chunk never waits for one handed out after it.
  const int aside = alongside ? std::max(1, asideSlots) : 0;
  std::vector<std::exception_ptr> asideErrors(static_cast<size_t>(aside));
  ParallelFor(chunks + aside, WorkerThreads(), [&](int k, int worker) {
    if (k < aside) {
      try {
        alongside(k, worker);
      } catch (...) {
        asideErrors[static_cast<size_t>(k)] = std::current_exception();
      }
      return;
    }
    const int c = k - aside;
    const size_t begin = static_cast<size_t>(c) * kChunk;
    const size_t end = std::min(n, begin + kChunk);
    float nominal[kChunk];
    CLeakTerms leak[kChunk];
    // Waits until range s holds every chunk before this one; false when a chunk failed.
    auto turn = [&](int s) {
      while (turns[s].summed.load(std::memory_order_acquire) != c) {
        if (failed.load(std::memory_order_relaxed)) return false;
        std::this_thread::yield();
      }
      return true;
    };
    try {
      // The chunk's forms, then their sigmas side by side, and the leakage
      // moments, all before the chunk's turn in the sums.
      for (size_t i = begin; i < end; ++i) nominal[i - begin] = InstPowerForms(m_lInstSeq[i], m_OptFreq);
      InstPowerSigmas(&m_lInstSeq[begin], end - begin);
      for (size_t i = begin; i < end; ++i) leak[i - begin] = LeakTerms(m_lInstSeq[i]);
      if (!turn(0)) return;
      bool sliced = true;
      for (size_t i = begin; i < end && sliced; ++i) sliced = dynamicSum.DenseSumWith(m_lInstSeq[i]->m_pDynamic);
      if (!sliced) {
        for (int s = 1; s < kSlices; ++s)
          if (!turn(s)) return;
        for (size_t i = begin; i < end; ++i) {
          CInst* inst = m_lInstSeq[i];
          m_pCorrModel->m_pGrid[inst->m_Grid.index].power += nominal[i - begin];
          PowerSumAdd(acc, inst, leak[i - begin]);
        }
        for (int s = kSlices - 1; s >= 0; --s) turns[s].summed.store(c + 1, std::memory_order_release);
      } else {
        // Range bounds on whole cache lines.
        const size_t entries = dynamicSum.DenseEntries();
        size_t bound[kSlices + 1];
        for (int s = 0; s <= kSlices; ++s)
          bound[s] = s == kSlices ? entries : entries * static_cast<size_t>(s) / kSlices / 16 * 16;
        for (size_t i = begin; i < end; ++i) {
          CInst* inst = m_lInstSeq[i];
          m_pCorrModel->m_pGrid[inst->m_Grid.index].power += nominal[i - begin];
          PowerSumAddSliced(acc, inst, leak[i - begin]);
          dynamicSum.StatSumPowerEntries(inst->m_pDynamic, bound[0], bound[1]);
        }
        turns[0].summed.store(c + 1, std::memory_order_release);
        for (int s = 1; s < kSlices; ++s) {
          if (!turn(s)) return;
          for (size_t i = begin; i < end; ++i)
            dynamicSum.StatSumPowerEntries(m_lInstSeq[i]->m_pDynamic, bound[s], bound[s + 1]);
          turns[s].summed.store(c + 1, std::memory_order_release);
        }
      }
    } catch (...) {
      failed.store(true, std::memory_order_relaxed);
      throw;
    }
    if (m_bReanalysis) return;
    // Nothing reads these gates' power forms or load derivatives again in this pass.
    for (size_t i = begin; i < end; ++i) {
      CInst* inst = m_lInstSeq[i];
      for (CPowerPC* f : {&inst->m_pLeak, &inst->m_pDynamic, &inst->m_pLeak_old, &inst->m_pDynamic_old})
        f->ClearCoefPC();
      inst->capCoefGrid.Clear();
    }
  });
  // A fault of the power sums comes first (ParallelFor rethrows it), then one of
  // the work beside them.
  for (const std::exception_ptr& e : asideErrors)
    if (e) std::rethrow_exception(e);
  PowerSumEnd(acc);
}

CTiming::CLeakTerms CTiming::LeakTerms(const CInst* inst) {
  // Leakage = exp(Y), Y normal with mean mu and sigma s.
  const float mu = inst->m_pLeak.m_fMean;
  const float s = inst->m_pLeak.m_fSigma;
  const double e1 = std::exp(mu + 0.5 * s * s);
  const double e2 = std::exp(2.0 * mu + 2.0 * s * s);
  // With no spread e2 and e1^2 agree up to rounding, which must not make a NaN.
  return {e1, e2, std::sqrt(std::max(0.0, e2 - e1 * e1))};
}

void CTiming::PowerSumAdd(CPowerAccum& acc, const CInst* inst) { PowerSumAdd(acc, inst, LeakTerms(inst)); }

void CTiming::PowerSumAdd(CPowerAccum& acc, const CInst* inst, const CLeakTerms& leak) {
  // Only the last sum's sigma is read: it is set in PowerSumEnd.
  dynamicSum.StatSumPower(dynamicSum, inst->m_pDynamic, false);
  PowerSumLeak(acc, inst, leak);
}

void CTiming::PowerSumAddSliced(CPowerAccum& acc, const CInst* inst, const CLeakTerms& leak) {
  dynamicSum.StatSumPowerBegin(inst->m_pDynamic);
  PowerSumLeak(acc, inst, leak);
}

void CTiming::PowerSumLeak(CPowerAccum& acc, const CInst* inst, const CLeakTerms& leak) {
  if (acc.byCell.empty()) {
    const size_t ncell = static_cast<size_t>(m_pCorrModel->m_iGridSizeX) * m_pCorrModel->m_iGridSizeY;
    acc.A.assign(ncell, 0.0);
    acc.B.assign(ncell, 0.0);
    acc.S.assign(ncell, 0.0);
    acc.byCell.assign(ncell, {});
  }
  const int g = inst->m_Grid.index;
  acc.A[g] += leak.e1;
  acc.B[g] += leak.e2;
  acc.S[g] += leak.sd;
  // Gates of each cell in timing order: the pair sum only ever pairs gates of one
  // cell, and keeping the order within a cell keeps every addition in place.
  acc.byCell[g].emplace_back(inst->m_pLeak.m_fMean, inst->m_pLeak.m_fSigma);
}

void CTiming::PowerSumEnd(CPowerAccum& acc) {
  const int nx = m_pCorrModel->m_iGridSizeX;
  const int ny = m_pCorrModel->m_iGridSizeY;
  const int ncell = nx * ny;
  if (acc.byCell.empty()) {
    acc.A.assign(ncell, 0.0);
    acc.B.assign(ncell, 0.0);
    acc.S.assign(ncell, 0.0);
    acc.byCell.assign(ncell, {});
  }
  dynamicSum.m_fSigma = dynamicSum.CalSigma();
  std::vector<double>& A = acc.A;
  std::vector<double>& B = acc.B;
  std::vector<double>& S = acc.S;
  // Gates in one cell: log-leakages taken as fully correlated,
  // E[Li Lj] = exp(mu_i + mu_j + (s_i + s_j)^2 / 2); the cells are independent
  // and run side by side, each summed in its own fixed order.
  ParallelFor(ncell, WorkerThreads(), [&](int g, int) { B[g] += CellLeakagePairSum(acc.byCell[g]); });
  // Lognormal fit per occupied cell (Fenton-Wilkinson), and the totals.
  CGrid* grid = &m_pCorrModel->m_pGrid[0];
  float U1 = 0.0f, U2 = 0.0f;
  for (int g = 0; g < ncell; ++g) {
    if (A[g] == 0.0 || B[g] == 0.0) continue;
    CGrid& cell = grid[g];
    cell.muz = static_cast<float>(2.0 * std::log(A[g]) - 0.5 * std::log(B[g]));
    cell.sigmaz = static_cast<float>(std::sqrt(std::max(0.0, std::log(B[g]) - 2.0 * std::log(A[g]))));
    cell.sum_of_leak_sigma = static_cast<float>(S[g]);
    cell.u1 = static_cast<float>(A[g]);
    cell.u2 = static_cast<float>(B[g]);
    U1 += A[g];
    U2 += B[g];
  }
  U2 = AddCrossCellLeakage(*m_pCorrModel, A, U2);
  leakageSum.m_fMean = U1;
  // Rounding can leave the variance a hair below zero for a (near) deterministic sum.
  const float var = U2 - U1 * U1;
  leakageSum.m_fSigma = var > 0.0f ? static_cast<float>(std::sqrt(static_cast<double>(var))) : 0.0f;
}

void CTiming::StatPowerInc() {
  // The cells' power then holds the re-evaluated gates' nominal power only.
  m_pCorrModel->ClearpGridPower();
  for (auto& kv : m_InstDynUpdate) {  // name order
    CInst* inst = kv.second;
    m_pCorrModel->m_pGrid[inst->m_Grid.index].power += UpdateInstPower(inst, m_OptFreq);
  }
}

void CTiming::StatPowerSumInc() {
  // Dynamic power: each re-evaluated gate's previous form out, its new form in.
  for (auto& kv : m_InstDynUpdate) {
    CInst* inst = kv.second;
    dynamicSum.StatSubPower(dynamicSum, inst->m_pDynamic_old);
    dynamicSum.StatSumPower(dynamicSum, inst->m_pDynamic);
  }

  // Leakage per cell, for each resized gate. The gates of a cell are taken as
  // fully correlated, so the cell's standard deviation is the sum of its gates'
  // (sum_of_leak_sigma, S): changing one gate's deviation from sqrt(DM) to
  // sqrt(DN) changes the variance by DN - DM + 2 (sqrt(DN) - sqrt(DM)) (S - sqrt(DM)).
  CGrid* grid = &m_pCorrModel->m_pGrid[0];
  for (auto& kv : m_InstLeakUpdate) {  // name order
    CInst* inst = kv.second;
    float EM, DM, EN, DN;
    LeakMoments(inst->m_pLeak_old, EM, DM);
    LeakMoments(inst->m_pLeak, EN, DN);
    const float sdM = SafeSqrt(DM), sdN = SafeSqrt(DN);
    CGrid& cell = grid[inst->m_Grid.index];
    if (inst->m_Grid.index == inst->m_Grid.index_old) {
      const float S = cell.sum_of_leak_sigma, EI = cell.u1, DI = cell.u2 - EI * EI;
      if (EI < EM) {
        // The gate's old leakage alone exceeds the cell's: it is alone in the
        // cell (up to rounding), and the cell takes its new values.
        cell.muz = inst->m_pLeak.m_fMean;
        cell.sigmaz = inst->m_pLeak.m_fSigma;
        cell.u1 = EN;
        cell.u2 = EN * EN + DN;
        cell.sum_of_leak_sigma = sdN;
      } else {
        const float EJ = EI + EN - EM;
        const float DJ = DI + DN - DM + 2.0f * (sdN - sdM) * (S - sdM);
        cell.u1 = EJ;
        cell.u2 = EJ * EJ + DJ;
        FitCellLeakage(cell);
        cell.sum_of_leak_sigma = S + sdN - sdM;
      }
      continue;
    }
    // The gate moved (its centre follows its footprint): into its new cell ...
    {
      const float S = cell.sum_of_leak_sigma, EI = cell.u1, DI = cell.u2 - EI * EI;
      const float EJ = EI + EN;
      const float DJ = DI + DN + 2.0f * S * sdN;
      cell.u1 = EJ;
      cell.u2 = EJ * EJ + DJ;
      FitCellLeakage(cell);
      cell.sum_of_leak_sigma = S + sdN;
    }
    // ... and out of its old one, which may be left empty.
    CGrid& old = grid[inst->m_Grid.index_old];
    const float EI = old.u1, DI = old.u2 - EI * EI;
    if (EM >= EI) {
      old.u1 = old.u2 = old.sum_of_leak_sigma = 0.0f;
    } else {
      const float S = old.sum_of_leak_sigma;
      const float EJ = EI - EM;
      const float DJ = DI + DM - 2.0f * S * sdM;
      old.u1 = EJ;
      old.u2 = EJ * EJ + DJ;
      FitCellLeakage(old);
      old.sum_of_leak_sigma = S - sdM;
    }
  }

  // Totals over the cells; a cell without gates holds zero moments.
  const int ncell = m_pCorrModel->GetGridNum();
  float U1 = 0.0f, U2 = 0.0f;
  std::vector<double> cellMean(static_cast<size_t>(ncell));
  for (int g = 0; g < ncell; ++g) {
    U1 += grid[g].u1;
    U2 += grid[g].u2;
    cellMean[g] = grid[g].u1;
  }
  U2 = AddCrossCellLeakage(*m_pCorrModel, cellMean, U2);
  leakageSum.m_fMean = U1;
  const float var = U2 - U1 * U1;
  leakageSum.m_fSigma = var > 0.0f ? static_cast<float>(std::sqrt(static_cast<double>(var))) : 0.0f;
}

void CTiming::tempFloorPlan(const std::string& dir) {
  const int GX = m_pCorrModel->m_iGridSizeX;
  const int GY = m_pCorrModel->m_iGridSizeY;
  const float m = 1.6666667e-7f;  // metres per placement unit (1/6 um)
  const std::string flpName = dir.empty() ? "circuit.flp" : dir + "/circuit.flp";
  const std::string traceName = dir.empty() ? "circuit.ptrace" : dir + "/circuit.ptrace";
  const float a = 1e6f * m;  // micrometres per placement unit
  m_Area = (m_pCkt->m_UpRight.x - m_pCkt->m_LowLeft.x) * (m_pCkt->m_UpRight.y - m_pCkt->m_LowLeft.y) *
           a * a;
  // In an MPI job rank 0 alone writes.
  if (!CCluster::Instance().IsRoot()) return;
  CAtomicFile flpFile(flpName);
  CAtomicFile traceFile(traceName);
  std::ofstream& flp = flpFile.Stream();
  std::ofstream& trace = traceFile.Stream();

  flp << "\n# Floorplan of the circuit\n"
      << "# Line Format: <unit-name>\t<width>\t<height>\t<left-x>\t<bottom-y>\n"
      << "# all dimensions are in meters\n"
      << "# comment lines begin with a '#'\n"
      << "# comments and empty lines are ignored\n\n";
  // Units column by column (i outer, j inner), named Grid<i*GX + j>; the cells of
  // the first column and row reach down to the die edge.
  const CGrid* grid = &m_pCorrModel->m_pGrid[0];
  for (int i = 0; i < GX; ++i) {
    for (int j = 0; j < GY; ++j) {
      const CGrid& cell = grid[j * GX + i];
      const float leftX = i == 0 ? 0.0f : cell.m_LowLeft.x;
      const float bottomY = j == 0 ? 0.0f : cell.m_LowLeft.y;
      const float width = cell.m_UpRight.x - leftX;
      const float height = cell.m_UpRight.y - bottomY;
      const std::string unit = "Grid" + std::to_string(i * GX + j);
      flp << unit << '\t' << width * m << '\t' << height * m << '\t' << leftX * m << '\t'
          << bottomY * m << '\n';
      trace << unit << '\t';
    }
  }
  trace << '\n';
  // Power per unit in W (cell power is in uW).
  for (int i = 0; i < GX; ++i)
    for (int j = 0; j < GY; ++j) trace << grid[j * GX + i].power * 1e-6 << '\t';
  trace << '\n';
  flpFile.Commit();
  traceFile.Commit();
}
