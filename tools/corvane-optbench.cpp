// Benchmark of candidate costing in the gate-size optimiser: the candidates of
// a real run (first population along the critical path, then generations of
// scheme-1 offspring) are costed one after another, once by rebuilding the
// variation model and reading placement and trees again for every candidate,
// once by reusing what no size change alters. Prints, per way, candidates per
// second of wall time, how many candidates needed a whole analysis (a resized
// gate at the die edge moved the die box) and a checksum of the costs, which
// must be equal for the two ways.
//
//   corvane-optbench <ckt> <grid> <numlevel> <population> <generations> [rebuild|reuse|both]
//
// Run where LIB/, NORMTBL/ and DATA/<ckt>/ are (as corvane itself). Candidates
// come from the unseeded rand(), so both ways see the same sequence.
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "common/define.h"
#include "common/globals.h"
#include "engine/timing.h"
#include "forms/cdfnorm.h"
#include "optimiser/gaconfig.h"
#include "optimiser/gene.h"
#include "optimiser/generation.h"

namespace {

struct Figures {
  double setup = 0.0;  // s: loading and the first whole analysis
  double cost = 0.0;   // s: costing the candidates, wall time
  double cpu = 0.0;    // s: the same, processor time
  int candidates = 0;
  int full = 0;  // candidates that needed a whole analysis
  double checksum = 0.0;
};

Figures Run(const std::string& ckt, int grid, int levels, int pop, int gens, bool reuse) {
  using Clock = std::chrono::steady_clock;
  std::srand(1);
  GAconfig cfg;
  cfg.popsize = pop;
  cfg.mutation_rate = 0.05f;
  cfg.crossover_rate = 0.7f;
  Figures f;
  auto t0 = Clock::now();
  Generation gen(CktPath, ckt, &cfg, grid, grid, levels, 1.0f, 300.0f);
  gen.SetReuse(reuse);
  gen.SetUpNetlist();
  f.setup = std::chrono::duration<double>(Clock::now() - t0).count();
  const CTiming& t = *gen.m_ckt_timing;
  auto cost = [&](const std::vector<int>& sizes) {
    const auto c0 = Clock::now();
    const std::clock_t p0 = std::clock();
    gen.Evaluate(sizes);
    f.cpu += static_cast<double>(std::clock() - p0) / CLOCKS_PER_SEC;
    f.cost += std::chrono::duration<double>(Clock::now() - c0).count();
    ++f.candidates;
    if (t.m_bIncFull) ++f.full;
    f.checksum += t.m_DelayMu + t.m_DelaySig + t.m_DynamicMu + t.m_LeakageMu;
    gen.m_ckt_timing->ClearCriticalPath();
  };
  // The first population: random sizes on the critical positions, as the
  // optimiser fills it after its critical-path genes.
  for (int i = 0; i < pop; ++i) {
    gen.CreateGeneCriticalityRandom();
    cost(gen.m_genes.back()->m_genevec);
  }
  for (int g = 1; g < gens; ++g) {
    gen.Reproduce1(0.5f);
    for (int i = 0; i < gen.GetSize(); ++i) cost(gen.GetGene(i)->m_genevec);
  }
  return f;
}

void Print(const char* way, const Figures& f) {
  std::printf(
      "%-8s setup %7.3f s  candidates %5d  whole analyses %5d  cost %8.3f s wall %8.3f s cpu  "
      "%8.2f candidates/s wall %8.2f cpu  checksum %.9g\n",
      way, f.setup, f.candidates, f.full, f.cost, f.cpu, f.candidates / f.cost, f.candidates / f.cpu, f.checksum);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: corvane-optbench <ckt> <grid> <numlevel> <population> <generations> [rebuild|reuse|both]\n");
    return 2;
  }
  const std::string ckt = argv[1];
  const int grid = std::atoi(argv[2]), levels = std::atoi(argv[3]);
  const int pop = std::atoi(argv[4]), gens = std::atoi(argv[5]);
  const std::string ways = argc > 6 ? argv[6] : "both";
  try {
    for (int p = 0; p < NUMPARA; ++p) ParaType[p] = PARATYPE_MEAN;
    readCdfN01();
    readPdfN01();
    Figures rebuild, reuse;
    if (ways != "reuse") Print("rebuild", rebuild = Run(ckt, grid, levels, pop, gens, false));
    if (ways != "rebuild") Print("reuse", reuse = Run(ckt, grid, levels, pop, gens, true));
    if (ways == "both") {
      std::printf("speed-up per candidate %.2fx wall, %.2fx cpu; costs %s\n", rebuild.cost / reuse.cost,
                  rebuild.cpu / reuse.cpu,
                  rebuild.checksum == reuse.checksum ? "identical" : "DIFFER");
      if (rebuild.checksum != reuse.checksum) return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corvane-optbench: %s\n", e.what());
    return 1;
  }
  return 0;
}
