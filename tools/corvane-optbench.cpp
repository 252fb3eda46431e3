// Benchmark of candidate costing in the gate-size optimiser: the candidates of
// a real run (random sizes on the critical positions, then generations of
// scheme-1 offspring) are costed one after another on one design, once by the
// engine's incremental re-analysis (each cost depends on the candidate costed
// before it) and once by a complete statistical pass per candidate (the cost
// "-stat" gives; what the optimiser uses). Both keep the model's components and
// the cut trees. Prints, per way, candidates per second (wall and processor
// time), the gates the incremental analysis revisited per candidate, and the
// largest relative difference between the two ways' costs. A second stream of
// as many candidates changes one critical gate at a time (a local search),
// where the incremental analysis has the most to gain.
//
//   corvane-optbench <ckt> <grid> <numlevel> <population> <generations> [incremental|exact|both]
//
// Run where LIB/, NORMTBL/ and DATA/<ckt>/ are (as corvane itself). Candidates
// come from the unseeded rand(), so both ways see the same sequence.
#include <algorithm>
#include <chrono>
#include <cmath>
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
#include "optimiser/costing.h"
#include "optimiser/generation.h"

namespace {

struct Figures {
  double setup = 0.0;  // s: loading and the first whole analysis
  double cost = 0.0;   // s: costing the candidates, wall time
  double cpu = 0.0;    // s: the same, processor time
  int candidates = 0;
  long gates = 0;  // gates revisited, summed over the candidates
  int timed = 0;   // gates in timing order
  std::vector<double> costs;  // delay mean and sigma, dynamic and leakage mean per candidate
};

struct Streams {
  Figures opt;    // candidates of an optimiser run
  Figures local;  // one critical gate changed per candidate
};

Streams Run(const std::string& ckt, int grid, int levels, int pop, int gens, bool exact) {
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
  gen.SetUpNetlist();
  CTiming& t = *gen.m_ckt_timing;
  CCandidateCoster coster(CDesignFiles::ForCircuit(ckt), setup, gen.m_gatelist, *gen.m_design, true);
  s.opt.setup = s.local.setup = std::chrono::duration<double>(Clock::now() - t0).count();
  s.opt.timed = s.local.timed = static_cast<int>(t.m_lInstSeq.size());
  Figures* current = &s.opt;
  auto cost = [&](const std::vector<int>& sizes) {
    Figures& f = *current;
    const auto c0 = Clock::now();
    const std::clock_t p0 = std::clock();
    CTiming::CStatResult r;
    if (exact) {
      r = coster.CostOn(0, sizes).stat;
    } else {
      t.EvalGateSizes(gen.m_gatelist, sizes);
      r = t.m_StatResult;
      t.ClearCriticalPath();
    }
    f.cpu += static_cast<double>(std::clock() - p0) / CLOCKS_PER_SEC;
    f.cost += std::chrono::duration<double>(Clock::now() - c0).count();
    ++f.candidates;
    f.gates += exact ? f.timed : t.m_iIncGates;
    for (double v : {r.delayMean_ps, r.delaySigma_ps, r.dynamicMean_nW, r.leakageMean_nW}) f.costs.push_back(v);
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
      "%-12s setup %7.3f s  candidates %5d  cost %8.3f s wall %8.3f s cpu  %8.2f candidates/s wall %8.2f cpu  "
      "gates analysed per candidate %.0f of %d\n",
      way, f.setup, f.candidates, f.cost, f.cpu, f.candidates / f.cost, f.candidates / f.cpu,
      static_cast<double>(f.gates) / f.candidates, f.timed);
}

double LargestDifference(const Figures& a, const Figures& b) {
  double worst = 0.0;
  for (size_t i = 0; i < a.costs.size() && i < b.costs.size(); ++i)
    worst = std::max(worst, std::fabs(a.costs[i] - b.costs[i]) / std::max(std::fabs(b.costs[i]), 1e-30));
  return worst;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: corvane-optbench <ckt> <grid> <numlevel> <population> <generations> "
                 "[incremental|exact|both]\n");
    return 2;
  }
  const std::string ckt = argv[1];
  const int grid = std::atoi(argv[2]), levels = std::atoi(argv[3]);
  const int pop = std::atoi(argv[4]), gens = std::atoi(argv[5]);
  const std::string ways = argc > 6 ? argv[6] : "both";
  try {
    Streams inc, exact;
    if (ways != "exact") inc = Run(ckt, grid, levels, pop, gens, false);
    if (ways != "incremental") exact = Run(ckt, grid, levels, pop, gens, true);
    for (int k = 0; k < 2; ++k) {
      const Figures& a = k == 0 ? inc.opt : inc.local;
      const Figures& b = k == 0 ? exact.opt : exact.local;
      std::printf("%s\n", k == 0 ? "optimiser candidates:" : "one critical gate changed per candidate:");
      if (ways != "exact") Print("incremental", a);
      if (ways != "incremental") Print("exact", b);
      if (ways == "both")
        std::printf("exact / incremental time per candidate %.2fx wall, %.2fx cpu; largest relative cost "
                    "difference %.3g\n",
                    b.cost / a.cost, b.cpu / a.cpu, LargestDifference(a, b));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corvane-optbench: %s\n", e.what());
    return 1;
  }
  return 0;
}
