// Monte Carlo timing and power: the circuit is evaluated deterministically once
// per parameter sample (pin capacitances, wire parasitics and Elmore delays, gate
// delays and slopes, arrival times, gate powers). Also the deterministic
// propagation, power sum and reset that the corner and validation runs share.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "netlist/ckt.h"
#include "cluster/cluster.h"
#include "common/atomic_file.h"
#include "montecarlo/checkpoint.h"
#include "variation/corrmodel.h"
#include "common/define.h"
#include "common/error.h"
#include "variation/grid.h"
#include "variation/normaldraw.h"
#include "device/gatemodel.h"
#include "evaluation/flateval.h"
#include "montecarlo/moments.h"
#include "evaluation/sampler.h"
#include "montecarlo/sobol.h"
#include "forms/powerpc.h"
#include "common/progress.h"
#include "engine/timing.h"
#include "forms/timingdata.h"
#include "interconnect/treelist.h"


void CTiming::CheckSampleCount(const char* mode, int loop) {
  if (loop < 1)
    throw CError(std::string(mode) + ": the number of samples (argument 9) must be at least 1, found " +
                     std::to_string(loop),
                 2, ErrStream::Err);
}

void CTiming::RunMonte(int loop, int type) {
  const char* mode = type == 0 ? "-mc" : type == 1 ? "-mc0" : "-qmc";
  if (type < 0 || type > 2) throw CError("Monte Carlo run: unknown sampling scheme " + std::to_string(type));
  CheckSampleCount(mode, loop);
  // The 12-dimensional Sobol sets need 5 bits per coordinate (polynomial degrees
  // up to 5), that is at least 9 points.
  if (type == 2 && loop < 9)
    throw CError(std::string(mode) + ": quasi-random sampling needs at least 9 samples, found " +
                     std::to_string(loop),
                 2, ErrStream::Err);
  CheckAnalysable();
  m_pTreeList->CheckTrees();
  const int threads = WorkerThreads();
  const CCluster& cluster = CCluster::Instance();
  const int ranks = cluster.Size(), rank = cluster.Rank();
  const bool root = cluster.IsRoot();

  m_pCorrModel->Init(m_pCkt);
  m_pTreeList->SetWireGrid();

  // Sample statistics in double precision of exactly the values the files hold.
  CMoments delayStat, leakStat, dynStat;

  CMonte sample;
  if (type == 0 || type == 2) {
    sample.Init(m_pCorrModel->m_iGridSizeX, m_pCorrModel->m_iGridSizeY, m_pCorrModel, NUMPARA);
    if (!sample.CalDecomp()) throw CError(sample.DecompError(), 1);
  }

  // Finished samples of an earlier run of the same arguments (read by rank 0),
  // and the quasi-random seed that run used.
  CMonteCheckpoint checkpoint(m_sCheckpoint, m_sRunSignature);
  long resumed = 0;
  long seed = m_lQuasiSeed >= 0 ? m_lQuasiSeed : static_cast<long>(std::time(nullptr));
  if (root && !m_sCheckpoint.empty()) {
    if (m_bResume) {
      checkpoint.Read(loop, type == 2 ? &seed : nullptr);
      resumed = static_cast<long>(checkpoint.Records().size());
    }
    checkpoint.Open(type == 2 ? seed : -1);
  }
  cluster.Broadcast(resumed);
  cluster.Broadcast(seed);

  // Quasi-random normals: dimension NUMPARA * cell + parameter, one point per
  // sample, every cell on Sobol dimensions of its own (see QuasiNormalCells), freshly
  // scrambled from the clock on every run unless a seed is set (rank 0's clock in
  // an MPI job; the recorded seed when a run resumes).
  DoubleVectorVector points;
  if (type == 2)
    QuasiNormalCells(points, m_pCorrModel->m_iGridSizeX * m_pCorrModel->m_iGridSizeY, NUMPARA,
                     static_cast<unsigned>(loop), seed);

  // Samples are drawn one after another in the order of the random streams (the
  // sampler's random(), the Sobol points), a round at a time; each rank draws the
  // samples of its contiguous block of the round and steps the stream over the
  // others' (SkipN01), evaluates its block on all its worker threads, and rank 0
  // gathers the round in sample order and writes it, so the files depend on
  // neither the number of threads nor the number of ranks.
  CFlatCircuit flat(*this);
  std::vector<CFlatWork> work(static_cast<std::size_t>(threads));
  const std::size_t cells = static_cast<std::size_t>(flat.Cells());
  const std::size_t instParaSize = static_cast<std::size_t>(NUMDEVPARA) * flat.Instances();
  const std::size_t perSample =
      type == 1 ? instParaSize + 3 * flat.DrawnEdges().size() : static_cast<std::size_t>(NUMPARA) * cells;
  // Inputs of one rank's share of a round in at most about 64 MB.
  const std::size_t budget = (std::size_t(64) << 20) / sizeof(float);
  const int batch = static_cast<int>(
      std::max<std::size_t>(1, std::min<std::size_t>(1024, budget / std::max<std::size_t>(perSample, 1))));
  std::vector<float> inputs(perSample * static_cast<std::size_t>(std::min(batch, loop)));
  std::vector<CFlatResult> results(static_cast<std::size_t>(std::min(batch, loop)));

  auto draw = [&](int i, float* dst) {
    if (type == 1) {
      IidMtInstPara(sample);
      std::size_t k = 0;
      for (auto& kv : m_pCkt->m_InstHash)
        for (int p = 0; p < NUMDEVPARA; ++p) dst[k++] = kv.second->m_MtPara[p];
      // One independent width, thickness and height per segment, in the order the
      // wire pass visits the segments.
      float* geo = dst + instParaSize;
      for (const CDrawnEdge& e : flat.DrawnEdges()) {
        SampleIndependent(geo, e.sig, e.mu, 3);
        geo += 3;
      }
      return;
    }
    if (type == 0)
      sample.SamplePara();
    else
      sample.SampleParaQuasi(i, points);
    for (int p = 0; p < NUMPARA; ++p)
      std::copy(sample.m_pMatrix[p], sample.m_pMatrix[p] + cells, dst + p * cells);
  };
  // The random() values one sample draws, consumed without making the sample.
  auto skip = [&]() {
    if (type == 1) {
      for (std::size_t k = 0; k < m_pCkt->m_InstHash.size(); ++k) SkipN01(NUMPARA);
      for (std::size_t k = 0; k < flat.DrawnEdges().size(); ++k) SkipN01(3);
    } else if (type == 0) {
      for (int p = 0; p < NUMPARA; ++p) SkipN01(static_cast<int>(cells));
    }
  };
  auto inputOf = [&](const float* src) {
    CFlatInput in;
    if (type == 1) {
      in.instPara = src;
      in.wires = EWireSource::Edges;
      in.edgeGeo = src + instParaSize;
    } else {
      in.cellPara = src;
      in.wires = EWireSource::Cells;
    }
    return in;
  };

  const std::clock_t start = std::clock();
  std::unique_ptr<CAtomicFile> monteFile, leakFile, dynFile;
  if (root) {
    monteFile = std::make_unique<CAtomicFile>("monte.rst");
    leakFile = std::make_unique<CAtomicFile>("leakage.rst");
    dynFile = std::make_unique<CAtomicFile>("dynamic.rst");
  }
  CProgress progress(std::string(mode) + " samples", loop);
  CFlatResult last;
  // Rank 0: one finished sample into the files and the statistics.
  auto record = [&](const CFlatResult& r) {
    const float delay = r.delay, leakage = r.leakage, dynamic = r.dynamic;
    monteFile->Stream() << std::setprecision(9) << delay << "\n";
    leakFile->Stream() << std::setprecision(9) << leakage * 0.001 << "\n";
    dynFile->Stream() << std::setprecision(9) << dynamic * 1e6 << "\n";
    delayStat.Add(delay);
    leakStat.Add(leakage);
    dynStat.Add(dynamic);
    last = r;
  };
  if (root)
    for (const CFlatResult& r : checkpoint.Records()) record(r);
  for (long s = 0; s < resumed; ++s) skip();

  for (long first = resumed; first < loop;) {
    const long roundCount = std::min<long>(static_cast<long>(batch) * ranks, loop - first);
    long b = 0, e = 0;
    CCluster::Block(roundCount, ranks, rank, b, e);
    const int count = static_cast<int>(e - b);
    for (long s = 0; s < roundCount; ++s) {
      if (s >= b && s < e)
        draw(static_cast<int>(first + s), inputs.data() + (s - b) * perSample);
      else
        skip();
    }
    ParallelFor(count, threads, [&](int s, int worker) {
      flat.Evaluate(inputOf(inputs.data() + s * perSample), work[worker], results[s]);
    });
    const std::vector<CFlatResult> round =
        cluster.Gather(std::vector<CFlatResult>(results.begin(), results.begin() + count));
    if (root) {
      for (const CFlatResult& r : round) record(r);
      checkpoint.Append(round);
    }
    first += roundCount;
    if (root) progress.Step(first);
    if (m_lStopAfter > 0 && first >= m_lStopAfter && first < loop)
      throw CError(std::string(mode) + ": stopped after " + std::to_string(first) +
                       " samples as asked (CORVANE_STOP_AFTER); run again with --resume to finish",
                   3);
  }
  if (root) {
    monteFile->Commit();
    leakFile->Commit();
    dynFile->Commit();
    checkpoint.Finish();
  }
  cluster.Broadcast(last);
  // The last sample's results, then the reset every sample ends with.
  m_pleakageData = last.leakage;
  m_pdynamicData = last.dynamic;
  m_MaxDelayPort = flat.EndPort(last.endPoint);
  m_MaxDelayInst = flat.EndInst(last.endPoint);
  ClearPara();

  std::cout << std::endl;
  tempFloorPlan();

  m_MonteMu = delayStat.Mean();
  m_MonteSig = delayStat.Sigma();
  CSampleResult& r = m_SampleResult;
  r = {m_MonteMu, m_MonteSig, dynStat.Mean(), dynStat.Sigma(), leakStat.Mean(), leakStat.Sigma()};

  // W * 1e6 and nW * 0.001 are uW.
  std::cout << std::setprecision(9);
  std::cout << "monte timing  mu:" << r.delayMean_ps << " ps\t monte sigma:" << r.delaySigma_ps
            << " ps\t loop: " << loop << "\n";
  std::cout << "monte dynamic mu:" << r.dynamicMean_W * 1000000 << " uw\t monte sigma:"
            << r.dynamicSigma_W * 1000000 << " uw\t loop: " << loop << "\n";
  std::cout << "monte leakage mu:" << r.leakageMean_nW * 0.001 << " uw\t monte sigma:"
            << r.leakageSigma_nW * 0.001 << " uw\t loop: " << loop << "\n";
  std::cout << "Monte time elapsed: " << static_cast<double>(std::clock() - start) / 1e6
            << " seconds\n";
}

void CTiming::IidMtInstPara(CMonte& sample) {
  for (auto& kv : m_pCkt->m_InstHash) {
    CInst* inst = kv.second.get();
    const CGrid& cell = m_pCorrModel->m_pGrid[inst->m_Grid.index];
    float mu[NUMPARA], s[NUMPARA], x[NUMPARA];
    for (int p = 0; p < NUMPARA; ++p) {
      mu[p] = cell.m_Para[p].m_fMean;
      s[p] = cell.m_Para[p].m_fSigma;
    }
    // All twelve are drawn (keeping the random() sequence); the wire draws are
    // not used per gate.
    sample.Sample0(x, s, mu, NUMPARA);
    for (int p = 0; p < NUMDEVPARA; ++p) inst->m_MtPara[p] = x[p];
  }
}
