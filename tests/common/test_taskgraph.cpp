// The dependency-graph run: every node once and only after the nodes it depends
// on, on any thread count; the exception a loop in index order would throw, with
// the dependents of a failed node left out; the graph's build checks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/taskgraph.h"

namespace {

using Edges = std::vector<std::pair<std::size_t, std::size_t>>;

CTaskGraph Graph(std::size_t n, const Edges& edges) {
  CTaskGraph g;
  g.Build(n, [&](auto emit) {
    for (const auto& e : edges) emit(e.first, e.second);
  });
  return g;
}

// A layered graph like a circuit's: node v reads up to two earlier nodes, some
// of them twice, some far back; a fixed linear congruential stream picks them.
Edges Layered(std::size_t n) {
  Edges edges;
  std::uint32_t s = 12345;
  auto next = [&s] { return s = s * 1103515245u + 12345u; };
  for (std::size_t v = 8; v < n; ++v) {
    const std::size_t a = v - 1 - (next() >> 8) % std::min<std::size_t>(v, 64);
    edges.emplace_back(a, v);
    if (next() % 4 != 0) edges.emplace_back(next() % 3 == 0 ? a : (next() >> 8) % v, v);
  }
  return edges;
}

TEST(TaskGraph, BuildsSuccessorsAndCounts) {
  // 0 -> 2 twice (a gate with both inputs on one driver), 1 -> 2, 2 -> 3.
  const CTaskGraph g = Graph(4, {{0, 2}, {1, 2}, {0, 2}, {2, 3}});
  EXPECT_EQ(g.m_vFirst, (std::vector<std::uint32_t>{0, 2, 3, 4, 4}));
  EXPECT_EQ(g.m_vNext, (std::vector<std::uint32_t>{2, 2, 2, 3}));
  EXPECT_EQ(g.m_vPreds, (std::vector<std::uint32_t>{0, 0, 3, 1}));
  // An edge backwards or to itself could never run: refused.
  EXPECT_THROW(Graph(3, {{1, 1}}), std::logic_error);
  EXPECT_THROW(Graph(3, {{2, 0}}), std::logic_error);
  EXPECT_THROW(Graph(3, {{0, 3}}), std::logic_error);
}

TEST(TaskGraph, EveryNodeOnceAfterItsPredecessors) {
  const std::size_t n = 3000;
  const Edges edges = Layered(n);
  const CTaskGraph g = Graph(n, edges);
  for (int threads : {1, 2, 4}) {
    std::vector<std::atomic<int>> runs(n);
    std::vector<std::atomic<long>> doneAt(n);
    std::vector<std::atomic<long>> startAt(n);
    std::atomic<long> clock{0};
    RunTaskGraph(g, threads, [&](std::size_t v, int worker) {
      ASSERT_GE(worker, 0);
      ASSERT_LT(worker, threads);
      startAt[v] = ++clock;
      runs[v].fetch_add(1);
      doneAt[v] = ++clock;
    });
    for (std::size_t v = 0; v < n; ++v) ASSERT_EQ(runs[v].load(), 1) << "node " << v << ", " << threads << " threads";
    for (const auto& e : edges)
      ASSERT_LT(doneAt[e.first].load(), startAt[e.second].load())
          << e.first << " -> " << e.second << ", " << threads << " threads";
  }
  RunTaskGraph(CTaskGraph(), 2, [](std::size_t, int) { FAIL() << "an empty graph runs nothing"; });
}

TEST(TaskGraph, RethrowsTheLowestFailureAndSkipsItsDependents) {
  // 0 -> 1 -> 2 -> 3 (a chain), 4 and 5 on their own, 5 -> 6.
  const CTaskGraph g = Graph(7, {{0, 1}, {1, 2}, {2, 3}, {5, 6}});
  struct Case {
    std::vector<std::size_t> failing;
    std::string expected;         // message of the exception rethrown
    std::vector<bool> mustRun;    // nodes that must have run (every node below the lowest failure)
    std::vector<bool> mustNotRun; // dependents of a failed node
  };
  const std::vector<Case> cases = {
      {{1}, "1", {1, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0, 0}},
      {{5, 2}, "2", {1, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 1}},
      {{6, 3}, "3", {1, 1, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
      {{0, 4}, "0", {0, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    for (int threads : {1, 2, 3}) {
      std::vector<std::atomic<int>> ran(7);
      try {
        RunTaskGraph(g, threads, [&](std::size_t v, int) {
          ran[v] = 1;
          for (std::size_t f : c.failing)
            if (f == v) throw std::runtime_error(std::to_string(v));
        });
        ADD_FAILURE() << "no exception, failing " << c.expected;
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), c.expected) << threads << " threads";
      }
      for (std::size_t v = 0; v < 7; ++v) {
        if (c.mustRun[v]) {
          EXPECT_EQ(ran[v].load(), 1) << "node " << v << " of case " << c.expected;
        }
        if (c.mustNotRun[v]) {
          EXPECT_EQ(ran[v].load(), 0) << "node " << v << " of case " << c.expected;
        }
      }
    }
  }
}

}  // namespace
