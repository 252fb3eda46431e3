// Benchmark of candidate costing in the gate-size optimiser: the candidates of
// a real run (first population along the critical path, then generations of
// scheme-1 offspring) are costed one after another, once by rebuilding the
// variation model and reading placement and trees again for every candidate,
// once by reusing what no size change alters. Prints, per way, candidates per
// second (wall and processor time), how many candidates needed a whole analysis
// (a resized gate at the die edge moved the die box), how many gates the
// incremental analysis revisited per candidate, and a checksum of the costs,
// which must be equal for the two ways. A second stream of as many candidates
// changes one critical gate at a time (a local search), where the analysis
// itself is small and the reuse counts for more.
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
  long gates = 0;  // gates revisited, summed over the candidates
  int timed = 0;   // gates in timing order
  double checksum = 0.0;
};

struct Streams {
  Figures opt;    // candidates of an optimiser run
  Figures local;  // one critical gate changed per candidate
};

Streams Run(const std::string& ckt, int grid, int levels, int pop, int gens, bool reuse) {
  using Clock = std::chrono::steady_clock;
  std::srand(1);
  GAconfig cfg;
  cfg.popsize = pop;
  cfg.mutation_rate = 0.05f;
  cfg.crossover_rate = 0.7f;
  Streams s;
  auto t0 = Clock::now();
  CAnalysisSetup setup;
  setup.gridX = setup.gridY = grid;
  setup.numLevel = levels;
  Generation gen(CDesignFiles::ForCircuit(ckt), &cfg, setup);
  gen.SetReuse(reuse);
  gen.SetUpNetlist();
  const CTiming& t = *gen.m_ckt_timing;
  s.opt.setup = s.local.setup = std::chrono::duration<double>(Clock::now() - t0).count();
  s.opt.timed = s.local.timed = static_cast<int>(t.m_lInstSeq.size());
  Figures* current = &s.opt;
  auto cost = [&](const std::vector<int>& sizes) {
    Figures& f = *current;
    const auto c0 = Clock::now();
    const std::clock_t p0 = std::clock();
    gen.Evaluate(sizes);
    f.cpu += static_cast<double>(std::clock() - p0) / CLOCKS_PER_SEC;
    f.cost += std::chrono::duration<double>(Clock::now() - c0).count();
    ++f.candidates;
    if (t.m_bIncFull) ++f.full;
    f.gates += t.m_iIncGates;
    f.checksum += t.m_StatResult.delayMean_ps + t.m_StatResult.delaySigma_ps + t.m_StatResult.dynamicMean_nW +
                  t.m_StatResult.leakageMean_nW;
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
  // Local moves from the last candidate: one critical gate to another size.
  current = &s.local;
  std::vector<int> sizes = gen.m_genes.back()->m_genevec;
  const std::vector<int>& crit = gen.m_criticality_gateindex;
  const int choice[] = {1, 2, 4, 8, 16};
  for (int i = 0; i < pop * gens && !crit.empty(); ++i) {
    int& v = sizes[static_cast<size_t>(crit[static_cast<size_t>(std::rand()) % crit.size()])];
    int k = 0;
    while (k < 4 && choice[k] != v) ++k;
    v = choice[(k + std::rand() % 4 + 1) % 5];
    cost(sizes);
  }
  return s;
}

void Print(const char* way, const Figures& f) {
  std::printf(
      "%-8s setup %7.3f s  candidates %5d  whole analyses %5d  cost %8.3f s wall %8.3f s cpu  "
      "%8.2f candidates/s wall %8.2f cpu  gates revisited per candidate %.0f of %d  checksum %.9g\n",
      way, f.setup, f.candidates, f.full, f.cost, f.cpu, f.candidates / f.cost, f.candidates / f.cpu,
      static_cast<double>(f.gates) / f.candidates, f.timed, f.checksum);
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
    Streams rebuild, reuse;
    if (ways != "reuse") rebuild = Run(ckt, grid, levels, pop, gens, false);
    if (ways != "rebuild") reuse = Run(ckt, grid, levels, pop, gens, true);
    bool same = true;
    for (int k = 0; k < 2; ++k) {
      const Figures& a = k == 0 ? rebuild.opt : rebuild.local;
      const Figures& b = k == 0 ? reuse.opt : reuse.local;
      std::printf("%s\n", k == 0 ? "optimiser candidates:" : "one critical gate changed per candidate:");
      if (ways != "reuse") Print("rebuild", a);
      if (ways != "rebuild") Print("reuse", b);
      if (ways == "both") {
        std::printf("speed-up per candidate %.2fx wall, %.2fx cpu; costs %s\n", a.cost / b.cost, a.cpu / b.cpu,
                    a.checksum == b.checksum ? "identical" : "DIFFER");
        same = same && a.checksum == b.checksum;
      }
    }
    if (!same) return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corvane-optbench: %s\n", e.what());
    return 1;
  }
  return 0;
}
