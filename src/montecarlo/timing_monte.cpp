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
#include <string>
#include <vector>

#include "netlist/ckt.h"
#include "variation/corrmodel.h"
#include "common/define.h"
#include "common/error.h"
#include "variation/grid.h"
#include "variation/normaldraw.h"
#include "device/gatemodel.h"
#include "montecarlo/flateval.h"
#include "montecarlo/moments.h"
#include "montecarlo/sampler.h"
#include "montecarlo/sobol.h"
#include "forms/powerpc.h"
#include "common/progress.h"
#include "engine/timing.h"
#include "forms/timingdata.h"
#include "interconnect/treelist.h"


std::string CTiming::SinkName(const CConn* conn) {
  if (conn->m_ConnInst) return conn->m_ConnInst->m_InstName + "-" + conn->m_ConnPort->m_PortName;
  return conn->m_ConnPort->m_PortName;
}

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

  std::ofstream monteFile("monte.rst");
  std::ofstream leakFile("leakage.rst");
  std::ofstream dynFile("dynamic.rst");

  m_pCorrModel->Init(m_pCkt);
  m_pTreeList->SetWireGrid();

  // Sample statistics in double precision of exactly the values the files hold.
  CMoments delayStat, leakStat, dynStat;

  CMonte sample;
  if (type == 0 || type == 2) {
    sample.Init(m_pCorrModel->m_iGridSizeX, m_pCorrModel->m_iGridSizeY, m_pCorrModel, NUMPARA);
    if (!sample.CalDecomp()) throw CError(sample.DecompError(), 1);
  }

  // Quasi-random normals: dimension NUMPARA * cell + parameter, one point per
  // sample, every cell on Sobol dimensions of its own (see QuasiNormalCells), freshly
  // scrambled from the clock on every run unless a seed is set.
  DoubleVectorVector points;
  if (type == 2) {
    const long seed = m_lQuasiSeed >= 0 ? m_lQuasiSeed : static_cast<long>(std::time(nullptr));
    QuasiNormalCells(points, m_pCorrModel->m_iGridSizeX * m_pCorrModel->m_iGridSizeY, NUMPARA,
                     static_cast<unsigned>(loop), seed);
  }

  // Samples are drawn one after another in the order of the random streams (the
  // sampler's random(), the Sobol points), a batch at a time; the batch is then
  // evaluated on all worker threads and written in sample order, so the files do
  // not depend on the number of threads.
  CFlatCircuit flat(*this);
  std::vector<CFlatWork> work(static_cast<std::size_t>(threads));
  const std::size_t cells = static_cast<std::size_t>(flat.Cells());
  const std::size_t instParaSize = static_cast<std::size_t>(NUMDEVPARA) * flat.Instances();
  const std::size_t perSample =
      type == 1 ? instParaSize + 3 * flat.DrawnEdges().size() : static_cast<std::size_t>(NUMPARA) * cells;
  // Inputs of one batch in at most about 64 MB.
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
  CProgress progress(std::string(mode) + " samples", loop);
  CFlatResult last;
  for (int first = 0; first < loop; first += batch) {
    const int count = std::min(batch, loop - first);
    for (int s = 0; s < count; ++s) draw(first + s, inputs.data() + s * perSample);
    ParallelFor(count, threads, [&](int s, int worker) {
      flat.Evaluate(inputOf(inputs.data() + s * perSample), work[worker], results[s]);
    });
    for (int s = 0; s < count; ++s) {
      const CFlatResult& r = results[s];
      const float delay = r.delay, leakage = r.leakage, dynamic = r.dynamic;
      monteFile << std::setprecision(9) << delay << "\n";
      leakFile << std::setprecision(9) << leakage * 0.001 << "\n";
      dynFile << std::setprecision(9) << dynamic * 1e6 << "\n";
      delayStat.Add(delay);
      leakStat.Add(leakage);
      dynStat.Add(dynamic);
      progress.Step(first + s + 1);
    }
    last = results[count - 1];
  }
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
        out = port;
        continue;
      }
      const float a = port->m_dArrTime + inst->m_DelayHash[port->m_PortName].Delay;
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
    if (crt) out->m_OutSlope = crt->m_OutSlope;
    inst->m_pCrtPort = crt;
  }

  // End points: primary outputs, then flip-flop data inputs, in name order.
  m_fMaxDelay = -1.0f;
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

void CTiming::CalNetDepTime(CNet* net, CPort* drvport) {
  const float t = net->m_dArrTime;
  for (auto& conn : net->m_NetConn) {
    if (conn->m_ConnPort == drvport) continue;
    conn->m_ConnPort->m_dArrTime = t + net->GetDelay(SinkName(conn.get()));
  }
}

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
    L = static_cast<float>(L + std::exp(static_cast<double>(leak.power)));  // nW
    D += dyn.m_fMean;                                                       // W
  }
  leakage = L;
  dynamic = D;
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
