// Times the interconnect steps of an analysis on one prepared circuit:
//   bench_trees <examples dir> <circuit> [grid size] [repeats]
// and prints milliseconds per step, averaged over the repeats.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "common/error.h"
#include "design/design.h"
#include "interconnect/treelist.h"
#include "netlist/ckt.h"
#include "variation/corrmodel.h"

namespace {
using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: bench_trees <examples dir> <circuit> [grid size] [repeats]\n";
    return 2;
  }
  const std::string root = argv[1];
  const std::string name = argv[2];
  const int grid = argc > 3 ? std::atoi(argv[3]) : 16;
  const int repeats = argc > 4 ? std::atoi(argv[4]) : 5;
  try {
    // Finds the smallest level count whose finest level, 2^(levels-1) cells a side, covers the
    // grid: 16 gives 5, 10 also gives 5, and 1 stays at 1.
    int levels = 1;
    while ((1 << (levels - 1)) < grid) ++levels;
    CAnalysisSetup setup;
    setup.gridX = setup.gridY = grid;
    setup.numLevel = levels;
    setup.normalTables = false;
    auto design = CDesign::Load(CDesignFiles::ForCircuitIn(root, name), setup);
    CCkt& ckt = design->Ckt();
    CCorrModel& model = design->CorrModel();
    CTreeList& list = design->Trees();
    // The placement is read before the model is initialised on the circuit and the grid is set up
    // from it, all outside the timed steps.
    ckt.ReadInstLoc(design->Files().placement);
    model.Init(&ckt);
    model.UdtGridPC();
    // No gate model is run here to compute pin capacitances, so every input pin gets the same
    // fixed value before the RC passes.
    for (auto& inst : ckt.m_InstHash)
      for (auto& port : inst.second->GetPortHash())
        if (port.second->IsInput()) port.second->SetPinCap(0.08f);

    double tRead = 0, tSeg = 0, tStat = 0, tNom = 0;
    size_t nodes = 0;
    // Each repeat reads the trees again, because segmentation and the RC passes work on the list
    // in place and Clear empties it at the end.
    for (int r = 0; r < repeats; ++r) {
      const auto t0 = Clock::now();
      list.ReadTrees(design->Files().trees);
      list.CheckTrees();
      const auto t1 = Clock::now();
      list.SetWireGrid();
      const auto t2 = Clock::now();
      // Node RC comes before the delay within each tree, and both count towards the one
      // statistical figure.
      for (auto& tree : list.m_lTrees) {
        tree->StatCalNodeRC(tree->m_pSrcNode, 300.0f);
        tree->StatCalDelay();
      }
      const auto t3 = Clock::now();
      // The nominal pass runs on the same segmented trees as the statistical one, so the two times
      // compare directly.
      list.CalRC(nullptr, 0);
      list.CalDelay();
      const auto t4 = Clock::now();
      // Restarted in each repeat, so the printed count is that of one reading and not a sum. It is
      // taken after t4, outside the timings, and before Clear drops the trees.
      nodes = 0;
      for (auto& tree : list.m_lTrees) nodes += tree->m_NodeMap.size();
      list.Clear();
      tRead += Ms(t0, t1);
      tSeg += Ms(t1, t2);
      tStat += Ms(t2, t3);
      tNom += Ms(t3, t4);
    }
    std::cout << name << " grid " << grid << "x" << grid << ", " << ckt.m_NetHash.size()
              << " nets, " << nodes << " tree nodes after segmentation\n"
              << "read+check ms " << tRead / repeats << "\nsegment ms " << tSeg / repeats
              << "\nstatistical RC+delay ms " << tStat / repeats << "\nnominal RC+delay ms "
              << tNom / repeats << std::endl;
  } catch (const CError& e) {
    std::cerr << e.what() << std::endl;
    return e.Status();
  }
  return 0;
}
