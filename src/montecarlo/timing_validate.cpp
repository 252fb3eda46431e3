// Checking modes: the sweep of each device parameter alone over its range
// ("logDistribution.txt"), and the sample statistics of the correlated sampler
// for two grid cells chosen on standard input.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <iostream>
#include <string>
#include <vector>

#include "netlist/ckt.h"
#include "cluster/cluster.h"
#include "common/atomic_file.h"
#include "variation/corrmodel.h"
#include "common/define.h"
#include "common/error.h"
#include "variation/grid.h"
#include "evaluation/flateval.h"
#include "montecarlo/moments.h"
#include "evaluation/sampler.h"
#include "common/progress.h"
#include "engine/timing.h"
#include "interconnect/treelist.h"

void CTiming::validateTiming(int type) {
  // 1: wires at their nominal geometry (corner option with every selector at the
  // mean); 0: ideal wires without R and C.
  int option;
  if (type == 1)
    option = 0;
  else if (type == 0)
    option = 3;
  else
    throw CError("Wrong RC Type", 1);
  CheckAnalysable();
  m_pTreeList->CheckTrees();

  // Only rank 0 of an MPI job writes; every rank sweeps (the sweep is short).
  std::unique_ptr<CAtomicFile> logFile;
  std::ofstream sink;  // a closed stream: writes to it go nowhere
  if (CCluster::Instance().IsRoot()) logFile = std::make_unique<CAtomicFile>("logDistribution.txt");
  std::ostream& log = logFile ? static_cast<std::ostream&>(logFile->Stream()) : sink;
  m_pCorrModel->Init(m_pCkt);
  m_pTreeList->SetWireGrid();
  const int cells = m_pCorrModel->m_iGridSizeX * m_pCorrModel->m_iGridSizeY;

  CFlatCircuit flat(*this);
  CFlatWork work;
  std::vector<float> table(static_cast<std::size_t>(NUMPARA) * cells);
  CFlatInput in;
  in.cellPara = table.data();
  in.wires = option == 0 ? EWireSource::Cells : EWireSource::Ideal;

  CProgress progress("-v sweep points", 21L * NUMDEVPARA);
  for (int i = 0; i < NUMDEVPARA; ++i) {
    // The parameter's range mean -/+ var * mean in 20 equal steps (double).
    const double a = ParaMean[i];
    const double v = ParaVar[i];
    const double lower = a - v * a;
    const double upper = v * a + a;
    const double step = (upper - lower) / 20;
    double x = lower;
    for (int j = 0; j <= 20; ++j) {
      for (int c = 0; c < cells; ++c) m_pCorrModel->m_pGrid[c].m_Para[i].m_fMean = static_cast<float>(x);
      // Every cell at its present selectors (the means): device parameters, and
      // wire geometry unless the wires are ideal.
      for (int p = 0; p < NUMPARA; ++p)
        for (int c = 0; c < cells; ++c) table[p * cells + c] = m_pCorrModel->m_pGrid[c].GetParaMean(p, m_Corner[p]);
      CFlatResult r;
      flat.Evaluate(in, work, r);
      m_fMaxDelay = r.delay;
      m_MaxDelayPort = flat.EndPort(r.endPoint);
      m_MaxDelayInst = flat.EndInst(r.endPoint);
      m_pleakageData = r.leakage;
      m_pdynamicData = r.dynamic;
      log << x << " : " << m_fMaxDelay << " : " << m_pleakageData * 0.001 << " : "
          << m_pdynamicData * 1e6 << "\n";
      x += step;
      ClearPara();
      progress.Step(21L * i + j + 1);
    }
    for (int c = 0; c < cells; ++c) m_pCorrModel->m_pGrid[c].m_Para[i].m_fMean = ParaMean[i];
  }
  if (logFile) logFile->Commit();
}

namespace {
// One grid cell number from standard input, written as C's "%i" reads it
// (decimal, octal with a leading 0, hexadecimal with 0x), within 0..cells-1.
int ReadGridCell(std::istream& in, const char* which, int cells) {
  std::string token;
  const std::string where = std::string("standard input: ") + which + ": ";
  if (!(in >> token))
    throw CError(where + "expected a grid cell number from 0 to " + std::to_string(cells - 1) +
                 ", found the end of the input");
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(token.c_str(), &end, 0);
  if (end == token.c_str() || *end != '\0' || errno == ERANGE)
    throw CError(where + "expected a grid cell number, found \"" + token + "\"");
  if (v < 0 || v >= cells)
    throw CError(where + "grid cell " + token + " is outside the grid (cells 0 to " +
                 std::to_string(cells - 1) + ")");
  return static_cast<int>(v);
}
}  // namespace

void CTiming::TestMonte(int loop) {
  CheckSampleCount("-mct", loop);
  m_pCorrModel->Init(m_pCkt);
  m_pTreeList->SetWireGrid();
  const int cells = m_pCorrModel->m_iGridSizeX * m_pCorrModel->m_iGridSizeY;

  std::cout << "grid to test.." << std::endl;
  std::cout << "grid1: " << std::flush;
  const int g1 = ReadGridCell(std::cin, "grid1", cells);
  std::cout << "grid2: " << std::flush;
  const int g2 = ReadGridCell(std::cin, "grid2", cells);

  CMonte sample;
  sample.Init(m_pCorrModel->m_iGridSizeX, m_pCorrModel->m_iGridSizeY, m_pCorrModel, NUMPARA);
  if (!sample.CalDecomp()) throw CError(sample.DecompError(), 1);

  // Moments in double precision: w for parameter 0, l for parameter 1.
  CPairMoments w, l;
  CProgress progress("-mct samples", loop);
  for (int i = 0; i < loop; ++i) {
    sample.SamplePara();
    w.Add(sample.m_pMatrix[ENUMLGATE][g1], sample.m_pMatrix[ENUMLGATE][g2]);
    l.Add(sample.m_pMatrix[ENUMTSIGATE][g1], sample.m_pMatrix[ENUMTSIGATE][g2]);
    progress.Step(i + 1);
  }

  auto block = [](const char* label, const CPairMoments& m) {
    std::cout << label << "\n" << m.X().Mean() << " " << m.X().Sigma() << "\n" << m.Y().Mean() << " "
              << m.Y().Sigma() << "\n" << m.Corr() << "\n";
  };
  block("W:", w);
  block("L:", l);
}
