// The optimiser's population and archive on c17: reproduction counts, the
// archive's invariants, the first population and the cost record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/timing.h"
#include "forms/cdfnorm.h"
#include "optimiser/ga.h"
#include "optimiser/gaconfig.h"
#include "netlist/ckt.h"
#include "optimiser/costing.h"
#include "optimiser/generation.h"
#include "design/design.h"
#include "support/testutil.h"

namespace {

// A working folder holding LIB/, NORMTBL/ and DATA/c17 (with placement and
// trees), entered for the life of the object: the optimiser reads "./LIB/" and
// "./DATA/" and writes its floorplan files into the working folder.
struct C17Folder {
  testutil::TempDir tmp{"opt"};
  char cwd[4096] = {};
  C17Folder() {
    testutil::CopyExample(tmp, "c17");
    for (const char* f : {"out.pl", "c17.tre"})
      std::filesystem::copy_file(testutil::SourcePath(std::string("examples/DATA/c17/") + f),
                                 tmp.path() / "DATA/c17" / f);
    std::filesystem::create_directories(tmp.path() / "NORMTBL");
    for (const char* f : {"norm01.table", "pdfnorm01.table"})
      std::filesystem::copy_file(testutil::SourcePath(std::string("examples/NORMTBL/") + f),
                                 tmp.path() / "NORMTBL" / f);
    EXPECT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(chdir(tmp.path().c_str()), 0);
    readCdfN01("./NORMTBL/");
    readPdfN01("./NORMTBL/");
  }
  ~C17Folder() { EXPECT_EQ(chdir(cwd), 0); }
};

CAnalysisSetup C17Setup() {
  CAnalysisSetup setup;
  setup.gridX = setup.gridY = 4;
  setup.numLevel = 3;
  return setup;
}

std::unique_ptr<Generation> MakeGeneration(GAconfig& config) {
  return std::make_unique<Generation>(CDesignFiles::ForCircuit("c17"), &config, C17Setup());
}

// The number of rand() draws between now and the value next drawn: the next
// draw is compared with a reference stream from the same seed.
int DrawsSince(unsigned seed) {
  const int next = std::rand();
  std::srand(seed);
  for (int k = 0; k < 100000; ++k)
    if (std::rand() == next) return k;
  return -1;
}

TEST(Generation, Scheme2UsesEveryCountMinusOne) {
  C17Folder folder;
  GAconfig config;
  config.popsize = 6;
  config.mutation_rate = 0.0f;  // a mutation try then draws one number per position
  auto gen = MakeGeneration(config);
  ASSERT_EQ(gen->m_sizeofgene, 6);  // c17's six gates
  for (int i = 0; i < 6; ++i) {
    gen->CreateGene(std::vector<int>(6, 1 << (i % 5)));
    gen->GetGene(i)->SetRank(10 + i);
  }
  gen->m_criticality_gateindex = {0, 3, 5};
  struct Case {
    int newgenes, crossovers, mutations, draws;
  } cases[] = {
      {1, 1, 1, 0},                  // a count of 1 does nothing
      {0, 0, 0, 0},                  // nor does 0
      {3, 1, 1, 2 * 2},              // two replacements, two draws each
      {1, 3, 1, 2 * 3},              // two crossovers: two genes and a point each
      {1, 1, 3, 2 * (1 + 3)},        // two mutations: a gene and one draw per critical position
  };
  for (const Case& c : cases) {
    config.num_newgenes = c.newgenes;
    config.num_crossovers = c.crossovers;
    config.num_mutations = c.mutations;
    std::srand(99);
    gen->Reproduce2(0.5f);
    EXPECT_EQ(DrawsSince(99), c.draws) << c.newgenes << " " << c.crossovers << " " << c.mutations;
  }
  // With three new genes exactly the last two slots are replaced.
  for (int i = 0; i < 6; ++i) gen->GetGene(i)->SetRank(10 + i);
  config.num_newgenes = 3;
  config.num_crossovers = config.num_mutations = 0;
  gen->Reproduce2(0.0f);  // elitism 0: every parent is gene 0
  for (int i = 0; i < 6; ++i) EXPECT_EQ(gen->GetGene(i)->GetRank(), i < 4 ? 10 + i : 10) << i;
}

TEST(Generation, Scheme1WithElitism0BreedsFromTheBestGene) {
  C17Folder folder;
  GAconfig config;
  config.popsize = 5;  // odd: one extra offspring is dropped
  auto gen = MakeGeneration(config);
  for (int i = 0; i < 5; ++i) gen->CreateGene(std::vector<int>(6, 1 << i));
  gen->Reproduce1(0.0f);  // no crossover, no mutation (rates 0)
  ASSERT_EQ(gen->GetSize(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(gen->GetGene(i)->m_genevec, std::vector<int>(6, 1)) << i;
}

TEST(GA, ArchiveHoldsNoDominatedGeneAndNoTwoEqualSizeVectors) {
  C17Folder folder;
  GA ga(CDesignFiles::ForCircuit("c17"), "unused", C17Setup());
  GAconfig& config = ga.Config();
  config.popsize = 8;
  config.sizeofgene = 6;
  auto gen = MakeGeneration(config);
  std::mt19937 rng(3);
  for (int i = 0; i < 8; ++i) gen->CreateGene(std::vector<int>(6, 1));
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 8; ++i) {
      Gene* g = gen->GetGene(i);
      for (int& v : g->m_genevec) v = 1 << (rng() % 3);  // few distinct vectors: repeats happen
      for (int r = 0; r < 3; ++r) g->SetMean(r, static_cast<float>(rng() % 20));
    }
    gen->ComputeRank();
    gen->SortByRank();
    for (int i = 0; i < 8; ++i) {
      EXPECT_GE(gen->GetGene(i)->GetRank(), 0);
      EXPECT_LE(gen->GetGene(i)->GetRank(), 7);
    }
    EXPECT_EQ(gen->GetGene(0)->GetRank(), 7);
    ga.CollectBestGenes(*gen);
    const auto& archive = ga.m_pareto_genes;
    ASSERT_FALSE(archive.empty());
    for (size_t a = 0; a < archive.size(); ++a)
      for (size_t b = 0; b < archive.size(); ++b) {
        if (a == b) continue;
        EXPECT_FALSE(archive[a]->IsSame(archive[b].get())) << round;
        EXPECT_FALSE(archive[a]->IsDominatedBy(archive[b].get(), config.ranking_scheme, config.opt_method))
            << round;
      }
  }
}

TEST(Generation, FirstPopulationAndCosts) {
  C17Folder folder;
  GAconfig config;
  config.popsize = 6;
  config.timing_cstr = 20.0f;
  config.dynamic_cstr = 1000.0f;
  config.leakage_cstr = 100.0f;
  auto gen = MakeGeneration(config);
  gen->SetUpNetlist();
  ASSERT_FALSE(gen->m_criticality_gateindex.empty());
  gen->CreateFirstGen2();
  ASSERT_EQ(gen->GetSize(), 6);
  // The first gene is all minimal; the next ones double the gates on the
  // critical path of the gene before (no gate reaches 16 before the fifth
  // gene, so the first five all come from sizing up).
  EXPECT_EQ(gen->GetGene(0)->m_genevec, std::vector<int>(6, 1));
  for (int i = 1; i < 5; ++i) {
    const std::vector<int>& before = gen->GetGene(i - 1)->m_genevec;
    const std::vector<int>& now = gen->GetGene(i)->m_genevec;
    int grown = 0;
    for (size_t p = 0; p < now.size(); ++p) {
      EXPECT_TRUE(now[p] == before[p] || now[p] == 2 * before[p]) << i << " " << p;
      grown += now[p] != before[p] ? 1 : 0;
    }
    EXPECT_GT(grown, 0) << i;
  }
  for (int i = 0; i < gen->GetSize(); ++i) {
    const Gene* g = gen->GetGene(i);
    EXPECT_GT(g->GetData(TIMING, MEAN), 0.0f);
    EXPECT_GT(g->GetData(DYNAMIC_POWER, MEAN), 0.0f);
    EXPECT_GT(g->GetData(LEAKAGE_POWER, MEAN), 0.0f);
    for (int r = 0; r < 3; ++r) {
      EXPECT_GE(g->GetData(r, YIELD), 0.0f);
      EXPECT_LE(g->GetData(r, YIELD), 1.0f);
    }
  }
  // Every cost is that of a fresh design's complete pass on the gene's sizes,
  // whatever was costed before it: costed again in reverse order on the
  // population's design, and on a design of its own, it is the same to the bit.
  for (int i = gen->GetSize() - 1; i >= 0; --i) {
    const Gene* g = gen->GetGene(i);
    const CCandidateCost again = gen->Evaluate(g->m_genevec);
    std::unique_ptr<CDesign> fresh = CDesign::Load(CDesignFiles::ForCircuit("c17"), C17Setup());
    fresh->Timing().UpdateGateSize(gen->m_gatelist, g->m_genevec);
    fresh->ReadLayout();
    fresh->Timing().StatTiming();
    const CTiming::CStatResult& r = fresh->Timing().m_StatResult;
    EXPECT_EQ(g->GetData(TIMING, MEAN), static_cast<float>(r.delayMean_ps)) << i;
    EXPECT_EQ(g->GetData(TIMING, SIGMA), static_cast<float>(r.delaySigma_ps)) << i;
    EXPECT_EQ(g->GetData(DYNAMIC_POWER, MEAN), static_cast<float>(r.dynamicMean_nW)) << i;
    EXPECT_EQ(g->GetData(LEAKAGE_POWER, SIGMA), static_cast<float>(r.leakageSigma_nW)) << i;
    EXPECT_EQ(again.stat.delayMean_ps, r.delayMean_ps) << i;
    EXPECT_EQ(again.stat.leakageMean_nW, r.leakageMean_nW) << i;
    EXPECT_EQ(g->GetData(TIMING, DIST), (static_cast<float>(r.delayMean_ps) - 20.0f) / static_cast<float>(r.delaySigma_ps));
  }
  // Asked again, every gene came from the cache.
  EXPECT_EQ(gen->CacheHits(), gen->Evaluations() - gen->DistinctVectors());
  EXPECT_GE(gen->CacheHits(), gen->GetSize());
}

// A block of vectors costed side by side on several workers gives the costs of
// one worker costing them one after another, in block order.
TEST(Generation, BlockCostsIndependentOfWorkers) {
  C17Folder folder;
  GAconfig config;
  config.popsize = 6;
  auto gen = MakeGeneration(config);
  gen->SetUpNetlist();
  std::vector<CSizeVector> block;
  std::mt19937 rng(5);
  for (int k = 0; k < 7; ++k) {
    CSizeVector v(static_cast<size_t>(gen->m_sizeofgene));
    for (int& x : v) x = sizechoice[rng() % 5];
    block.push_back(v);
  }
  block.push_back(block[2]);  // a repeat within the block
  CCandidateCoster coster(CDesignFiles::ForCircuit("c17"), C17Setup(), gen->m_gatelist, *gen->m_design, true);
  std::vector<CCandidateCost> one;
  for (const CSizeVector& v : block) one.push_back(coster.CostOn(0, v));
  setenv("CORVANE_THREADS", "2", 1);
  const std::vector<CCandidateCost> many = coster.CostBlock(block);
  unsetenv("CORVANE_THREADS");
  ASSERT_EQ(many.size(), one.size());
  for (size_t k = 0; k < block.size(); ++k) {
    EXPECT_EQ(many[k].stat.delayMean_ps, one[k].stat.delayMean_ps) << k;
    EXPECT_EQ(many[k].stat.delaySigma_ps, one[k].stat.delaySigma_ps) << k;
    EXPECT_EQ(many[k].stat.dynamicSigma_nW, one[k].stat.dynamicSigma_nW) << k;
    EXPECT_EQ(many[k].stat.leakageSigma_nW, one[k].stat.leakageSigma_nW) << k;
    EXPECT_EQ(many[k].criticalPositions, one[k].criticalPositions) << k;
  }
}

}  // namespace

namespace {

// "-opt" refuses what it cannot run with status 1 and a message on standard
// error: an unreadable configuration, an invalid one (each failed check named
// with its line), and a gate list whose lines give no gate a size.
TEST(GA, RunRefusals) {
  C17Folder folder;
  const testutil::TempDir& dir = folder.tmp;
  auto r = testutil::RunCorvane(dir, "c17 -T -opt 4 4 3 1 300 nope.cfg");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: config file nope.cfg doesn't exist\nWrong GA config file\n");

  testutil::WriteFile(dir / "bad.cfg", "-pop 4\n-rank_by sigma\n-edr 2\n");
  r = testutil::RunCorvane(dir, "c17 -T -opt 4 4 3 1 300 bad.cfg");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Warning: -rank_by option NOT supported, use default: DIST\n");
  EXPECT_EQ(r.err,
            "Wrong GA config file\n"
            "bad.cfg:1: -pop \"4\": expected a population of 5 or more\n"
            "bad.cfg:3: -edr \"2\": expected a factor above 0 and at most 1\n");

  // An empty gate-size file: the gates take size 1 (with a warning each) and
  // the gene layout, the file's gate names, is empty.
  testutil::WriteFile(dir / "DATA/c17/c17.bench.gates", "");
  testutil::WriteFile(dir / "ok.cfg", "-pop 5\n");
  r = testutil::RunCorvane(dir, "c17 -T -opt 4 4 3 1 300 ok.cfg");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  const std::string refusal = std::filesystem::canonical(dir.path()).string() +
                              "/DATA/c17/c17.bench.gates: no sized gates (lines \"<name> <cell>_x<size>\"), so the "
                              "optimiser has nothing to size\n";
  ASSERT_GE(r.err.size(), refusal.size());
  EXPECT_EQ(r.err.substr(r.err.size() - refusal.size()), refusal);
  EXPECT_NE(r.err.find("warning: gate 10 has no size in the gate-size file; it takes size 1\n"), std::string::npos);

  // The gene layout and the netlist read the gate-size file alike: a gate whose
  // line has no size word ("10 nand") has size 1 and is a gene position.
  testutil::WriteFile(dir / "DATA/c17/c17.bench.gates", "10 nand\n11 nand\n16 nand\n19 nand\n22 nand\n23 nand\n");
  GAconfig config;
  auto gen = std::make_unique<Generation>(CDesignFiles::ForCircuit("c17"), &config, C17Setup());
  EXPECT_EQ(gen->m_gatelist, (std::vector<std::string>{"10", "11", "16", "19", "22", "23"}));
  for (const auto& kv : gen->m_ckt->m_InstHash) EXPECT_EQ(kv.second->m_fGateSize, 1) << kv.first;
}

}  // namespace
