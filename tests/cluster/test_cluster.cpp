// Contiguous blocks per rank, and the single process's gathering.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "cluster/cluster.h"

namespace {

// The blocks of all ranks cover 0 .. n-1 in rank order without gaps, and their
// lengths differ by at most one, the longer ones first.
TEST(Cluster, BlocksCoverTheItemsInRankOrder) {
  const struct {
    long n;
    int ranks;
  } cases[] = {{0, 1}, {0, 3}, {1, 3}, {2, 3}, {7, 3}, {9, 3}, {4096, 7}, {5, 8}, {1000000007L, 1024}};
  for (const auto& c : cases) {
    long next = 0, shortest = c.n, longest = 0, lastLen = c.n + 1;
    for (int r = 0; r < c.ranks; ++r) {
      long b = -1, e = -1;
      CCluster::Block(c.n, c.ranks, r, b, e);
      EXPECT_EQ(b, next) << c.n << " " << c.ranks << " " << r;
      EXPECT_GE(e, b);
      EXPECT_LE(e - b, lastLen) << "longer blocks come first";
      lastLen = e - b;
      shortest = std::min(shortest, e - b);
      longest = std::max(longest, e - b);
      next = e;
    }
    EXPECT_EQ(next, c.n);
    EXPECT_LE(longest - shortest, 1);
  }
}

TEST(Cluster, OneProcessGathersItsOwn) {
  const CCluster& cluster = CCluster::Instance();
  ASSERT_FALSE(cluster.Distributed());
  const std::vector<double> mine = {1.5, -2.0, 3.25};
  EXPECT_EQ(cluster.Gather(mine), mine);
  EXPECT_EQ(cluster.AllGather(mine), mine);
  long v = 42;
  cluster.Broadcast(v);
  EXPECT_EQ(v, 42);
}

}  // namespace
