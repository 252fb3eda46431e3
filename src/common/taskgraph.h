#pragma once
// A dependency graph run on the worker threads: every node runs once, after all
// the nodes it depends on, on whichever thread is free. A node that a finished
// node makes ready runs next on the same thread (last made ready, first run), so
// that what a node wrote is usually still in that core's cache when its readers
// read it. A thread with nothing left of its own takes the oldest ready node of
// another thread, and only when there is none the next node without
// predecessors, in index order: a free thread helps the front on, instead of
// starting nodes whose results would wait there (and take memory) meanwhile.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/threads.h"

// Nodes 0 .. Size()-1 and their edges in one array. The successors of node v are
// m_vNext[m_vFirst[v] .. m_vFirst[v + 1]); m_vPreds[v] counts the edges into v
// (an edge given twice counts twice). Every edge must go from a lower index to a
// higher one: the index order is then an order in which the nodes could run one
// after another.
struct CTaskGraph {
  std::vector<std::uint32_t> m_vFirst;
  std::vector<std::uint32_t> m_vNext;
  std::vector<std::uint32_t> m_vPreds;

  std::size_t Size() const { return m_vPreds.size(); }
  void Clear() {
    m_vFirst.clear();
    m_vNext.clear();
    m_vPreds.clear();
  }
  // Builds the graph of n nodes from edges given as (from, to) pairs by calling
  // edges(emit) twice (once to count, once to store); emit(from, to) must see the
  // same edges both times.
  template <class E>
  void Build(std::size_t n, E edges);
};

namespace taskgraph {

// The ready nodes of one worker: the owner pushes and pops at the back, other
// workers take from the front.
struct CReady {
  std::mutex m;
  std::deque<std::uint32_t> q;
};

}  // namespace taskgraph

// One run of a graph: f(node, worker) for every node of g, each after every
// node it depends on has returned (and what those wrote is visible to it), by
// the threads that call Work, each with a slot of its own (0 .. slots-1). A
// Work call returns when the graph is done, so the graph is run whichever of
// the slots are taken, and by however many threads: one is enough. When nodes
// throw, the nodes that depend on a failed node, and nodes above the lowest
// failure seen, are not run, the others still are, and Finish rethrows the
// exception of the lowest failing node: the one a loop over the nodes in index
// order would have thrown, since every node below it runs and a node's run
// depends only on the nodes before it.
template <class F>
class CTaskGraphRun {
 public:
  CTaskGraphRun(const CTaskGraph& g, int slots, F f)
      : m_g(g), m_n(g.Size()), m_f(f), m_pending(m_n), m_skip(m_n), m_ready(static_cast<std::size_t>(std::max(1, slots))),
        m_failAt(m_n) {
    for (std::size_t v = 0; v < m_n; ++v) {
      m_pending[v].store(g.m_vPreds[v], std::memory_order_relaxed);
      m_skip[v].store(false, std::memory_order_relaxed);
      if (g.m_vPreds[v] == 0) m_roots.push_back(static_cast<std::uint32_t>(v));
    }
  }
  CTaskGraphRun(const CTaskGraphRun&) = delete;
  CTaskGraphRun& operator=(const CTaskGraphRun&) = delete;

  int Slots() const { return static_cast<int>(m_ready.size()); }

  // The loop of one thread, in slot `slot`, passing `worker` to f.
  void Work(int slot, int worker) {
    const std::size_t self = static_cast<std::size_t>(slot);
    std::uint32_t v = 0;
    // The successor to run next, made ready by this worker's last node and kept
    // off the list (it would be the list's back, taken at once).
    bool held = false;
    std::uint32_t next = 0;
    while (!m_stop.load(std::memory_order_relaxed) && m_finished.load(std::memory_order_acquire) < m_n) {
      if (held) {
        v = next;
        held = false;
      } else if (!Take(self, v)) {
        std::this_thread::yield();
        continue;
      }
      bool failed = m_skip[v].load(std::memory_order_relaxed) || v > m_failAt.load(std::memory_order_relaxed);
      if (!failed) {
        try {
          m_f(static_cast<std::size_t>(v), worker);
        } catch (...) {
          failed = true;
          std::lock_guard<std::mutex> lock(m_errorMutex);
          if (v < m_failAt.load(std::memory_order_relaxed)) {
            m_failAt.store(v, std::memory_order_relaxed);
            m_error = std::current_exception();
          }
        }
      }
      // Successors made ready go onto this worker's list, the first successor
      // last so that it runs next: that one is held instead of pushed.
      taskgraph::CReady& own = m_ready[self];
      try {
        for (std::uint32_t e = m_g.m_vFirst[v + 1]; e-- > m_g.m_vFirst[v];) {
          const std::uint32_t s = m_g.m_vNext[e];
          if (failed) m_skip[s].store(true, std::memory_order_relaxed);
          if (m_pending[s].fetch_sub(1, std::memory_order_acq_rel) == 1) {
            if (held) {
              std::lock_guard<std::mutex> lock(own.m);
              own.q.push_back(next);
            }
            next = s;
            held = true;
          }
        }
      } catch (...) {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        if (!m_fatal) m_fatal = std::current_exception();
        m_stop.store(true, std::memory_order_relaxed);
        return;
      }
      m_finished.fetch_add(1, std::memory_order_acq_rel);
    }
  }

  // After every Work call has returned: the run's own failure (no memory for a
  // ready list), else the lowest failing node's exception.
  void Finish() {
    if (m_fatal) std::rethrow_exception(m_fatal);
    if (m_error) std::rethrow_exception(m_error);
  }

 private:
  bool Take(std::size_t self, std::uint32_t& v) {
    {
      taskgraph::CReady& own = m_ready[self];
      std::lock_guard<std::mutex> lock(own.m);
      if (!own.q.empty()) {
        v = own.q.back();
        own.q.pop_back();
        return true;
      }
    }
    for (std::size_t k = 1; k < m_ready.size(); ++k) {
      taskgraph::CReady& other = m_ready[(self + k) % m_ready.size()];
      std::lock_guard<std::mutex> lock(other.m);
      if (!other.q.empty()) {
        v = other.q.front();
        other.q.pop_front();
        return true;
      }
    }
    const std::size_t r = m_nextRoot.fetch_add(1, std::memory_order_relaxed);
    if (r < m_roots.size()) {
      v = m_roots[r];
      return true;
    }
    return false;
  }

  const CTaskGraph& m_g;
  const std::size_t m_n;
  F m_f;
  std::vector<std::atomic<std::uint32_t>> m_pending;
  // Set on a node whose predecessor failed or was skipped.
  std::vector<std::atomic<bool>> m_skip;
  std::vector<std::uint32_t> m_roots;
  std::vector<taskgraph::CReady> m_ready;
  std::atomic<std::size_t> m_nextRoot{0};
  std::atomic<std::size_t> m_finished{0};
  // Lowest failing node so far (m_n when none) and its exception.
  std::atomic<std::size_t> m_failAt;
  std::mutex m_errorMutex;
  std::exception_ptr m_error;
  // A failure of the run itself: every worker stops, as the nodes left could
  // never all finish.
  std::atomic<bool> m_stop{false};
  std::exception_ptr m_fatal;
};

// Calls f(node, worker) for every node of g on up to `threads` workers of the
// process's pool (worker 0 is the calling thread), as CTaskGraphRun runs them,
// and rethrows as its Finish.
template <class F>
void RunTaskGraph(const CTaskGraph& g, int threads, F f) {
  if (g.Size() == 0) return;
  threads = std::max(1, threads);
  CTaskGraphRun<F> run(g, threads, f);
  // One loop per worker; a loop that finds the graph done returns at once, so the
  // graph is run whichever of the pool's threads take part.
  ParallelFor(threads, threads, [&run](int slot, int worker) { run.Work(slot, worker); });
  run.Finish();
}

template <class E>
void CTaskGraph::Build(std::size_t n, E edges) {
  // Node and edge counts are held in 32 bits.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  if (n > kMax) throw std::length_error("task graph: more than 2^32 - 1 nodes");
  m_vFirst.assign(n + 1, 0);
  m_vPreds.assign(n, 0);
  edges([this, n](std::size_t from, std::size_t to) {
    if (from >= to || to >= n) throw std::logic_error("task graph: an edge must go to a higher node index");
    ++m_vFirst[from + 1];
    ++m_vPreds[to];
  });
  std::uint64_t total = 0;
  for (std::size_t v = 0; v < n; ++v) {
    total += m_vFirst[v + 1];
    if (total > kMax) throw std::length_error("task graph: more than 2^32 - 1 edges");
    m_vFirst[v + 1] = static_cast<std::uint32_t>(total);
  }
  m_vNext.assign(m_vFirst[n], 0);
  std::vector<std::uint32_t> fill(m_vFirst.begin(), m_vFirst.end() - 1);
  edges([&](std::size_t from, std::size_t to) { m_vNext[fill[from]++] = static_cast<std::uint32_t>(to); });
}
