// Genes: dominance under the three rules, mutation, the sort by rank, the report
// and the gate-list reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "optimiser/gene.h"
#include "support/testutil.h"

namespace {

// A gene of two gates with the given means and sigmas (rows delay, dynamic,
// leakage) and the delay's distance.
Gene Costed(float d, float dyn, float leak, float dist = 0.0f, float sigma = 1.0f) {
  Gene g(2, 1);
  g.SetMean(TIMING, d);
  g.SetMean(DYNAMIC_POWER, dyn);
  g.SetMean(LEAKAGE_POWER, leak);
  g.SetDist(TIMING, dist);
  g.SetSigma(TIMING, sigma);
  return g;
}

TEST(Gene, DominanceUnderTheThreeRules) {
  const Gene base = Costed(100, 50, 20);
  struct Case {
    const char* what;
    Gene other;
    bool by0, by1, by2;  // base dominated by other under rule 0, 1, 2 (column MEAN, or DIST/SIGMA for rule 2's delay)
  } cases[] = {
      {"equal costs", Costed(100, 50, 20), false, false, false},
      {"better everywhere", Costed(90, 40, 10), true, true, true},
      {"better delay, worse power", Costed(90, 60, 20), true, false, false},
      {"same delay, better leakage", Costed(100, 50, 19), false, true, true},
      {"worse delay, better power", Costed(110, 40, 10), false, false, true},  // rule 2: delay by distance
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(base.IsDominatedBy(&c.other, MEAN, 0), c.by0);
    EXPECT_EQ(base.IsDominatedBy(&c.other, MEAN, 1), c.by1);
    EXPECT_EQ(base.IsDominatedBy(&c.other, MEAN, 2), c.by2);
    EXPECT_FALSE(base.IsDominatedBy(&c.other, MEAN, 3));
  }
  // Rule 2 compares (|DIST| + 1) x SIGMA of the delay: distance -2 counts as 2.
  const Gene far = Costed(100, 50, 20, -2.0f, 1.0f);
  const Gene near = Costed(100, 50, 20, 0.5f, 1.0f);
  EXPECT_TRUE(far.IsDominatedBy(&near, MEAN, 2));
  EXPECT_FALSE(near.IsDominatedBy(&far, MEAN, 2));
  for (int om = 0; om < 3; ++om)
    for (int rs = 0; rs < 4; ++rs) EXPECT_FALSE(base.IsDominatedBy(&base, rs, om));
}

TEST(Gene, MutationNeverKeepsTheSize) {
  std::srand(7);
  for (int start : {1, 2, 4, 8, 16}) {
    std::map<int, int> seen;
    for (int k = 0; k < 200; ++k) {
      Gene g(3, start);
      g.MutateRandom(1.0f);  // rate 1: every entry mutates
      for (int v : g.m_genevec) {
        EXPECT_NE(v, start);
        ++seen[v];
      }
    }
    EXPECT_EQ(seen.size(), 4u) << start;  // the four other sizes all occur
  }
  // Listed positions only, a position listed twice tried twice.
  Gene g(4, 16);
  g.MutateRandom(1.0f, {2});
  EXPECT_EQ(g.m_genevec[0], 16);
  EXPECT_NE(g.m_genevec[2], 16);
  EXPECT_EQ(g.m_genevec[3], 16);
  // Rate 0 never mutates.
  Gene h(4, 2);
  h.MutateRandom(0.0f);
  EXPECT_EQ(h.m_genevec, std::vector<int>(4, 2));
}

TEST(Gene, SortByRankHighestFirstAndCopy) {
  std::vector<Gene> store;
  for (int r : {3, 9, 1, 9, 5, 0, 7}) {
    store.emplace_back(2, 1);
    store.back().SetRank(r);
  }
  std::vector<Gene*> genes;
  for (Gene& g : store) genes.push_back(&g);
  QuickSort(genes, 0, static_cast<int>(genes.size()) - 1);
  for (size_t i = 1; i < genes.size(); ++i) EXPECT_GE(genes[i - 1]->GetRank(), genes[i]->GetRank());

  Gene a(std::vector<int>{1, 2, 4, 8}), b(std::vector<int>{16, 16, 16, 16});
  a.CopyFrom(&b, 1, 2);
  EXPECT_EQ(a.m_genevec, (std::vector<int>{1, 16, 16, 8}));
  EXPECT_FALSE(a.IsSame(&b));
  Gene c = a;
  EXPECT_TRUE(c.IsSame(&a));
}

TEST(Gene, Report) {
  Gene g(std::vector<int>{1, 16});
  g.SetRank(4);
  g.SetMean(TIMING, 301.5f);
  g.SetSigma(TIMING, 12.25f);
  g.SetYield(TIMING, 0.5f);
  g.SetDist(TIMING, 0.0f);
  g.SetMean(DYNAMIC_POWER, 1e4f);
  g.SetMean(LEAKAGE_POWER, 629.2076f);
  std::ostringstream os;
  g.Report(os);
  EXPECT_EQ(os.str(),
            "1\t16\t\n=========\nRank:4\n"
            "Timing:  mean:301.5ps\tsigma:12.25ps\tdefect rate:0.5 distance:0\n"
            "Dynamic: mean:10000nW\tsigma:0nW\tdefect rate:0 distance:0\n"
            "Leakage: mean:629.208nW\tsigma:0nW\tdefect rate:0 distance:0\n"
            "301.5\t12.25\t0.5\t0\t10000\t0\t0\t0\t629.208\t0\t0\t0\n");
}

}  // namespace
