// Times the interconnect steps of an analysis on one prepared circuit:
//   bench_trees <examples dir> <circuit> [grid size] [repeats]
// and prints milliseconds per step, averaged over the repeats.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "netlist/ckt.h"
#include "variation/corrmodel.h"
#include "common/define.h"
#include "common/error.h"
#include "device/finfetlibrary.h"
#include "netlist/lib.h"
#include "netlist/bench_reader.h"
#include "netlist/module_lib_reader.h"
#include "interconnect/treelist.h"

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
    InitLibDelayTbl();
    for (int p = 0; p < NUMPARA; ++p) ParaType[p] = PARATYPE_MEAN;
    CLib lib;
    CReadLib_1 libReader(&lib);
    libReader.ReadLib(root + "/LIB/finfet22.lib");
    CCkt ckt(&lib);
    CReadCkt_1 reader(&ckt);
    const std::string dir = root + "/DATA/" + name + "/";
    reader.ReadGateSize(dir + name + ".bench.gates");
    reader.AddFilename(dir + name + ".bench");
    reader.ReadNetlist(dir + name + ".bench");
    ckt.RemoveNoConnPIPO();
    ckt.UdtPOPinCap();
    ckt.ReadInstLoc(dir + "out.pl");
    int levels = 1;
    while ((1 << (levels - 1)) < grid) ++levels;
    CCorrModel model(grid, grid, levels);
    model.Init(&ckt);
    model.UdtGridPC();
    for (auto& inst : ckt.m_InstHash)
      for (auto& port : inst.second->GetPortHash())
        if (port.second->IsInput()) port.second->SetPinCap(0.08f);

    CTreeList list(&ckt);
    list.SetPtCorrModel(&model);
    double tRead = 0, tSeg = 0, tStat = 0, tNom = 0;
    size_t nodes = 0;
    for (int r = 0; r < repeats; ++r) {
      const auto t0 = Clock::now();
      list.ReadTrees(dir + name + ".tre");
      list.CheckTrees();
      const auto t1 = Clock::now();
      list.SetWireGrid();
      const auto t2 = Clock::now();
      for (auto& tree : list.m_lTrees) {
        tree->StatCalNodeRC(tree->m_pSrcNode, 300.0f);
        tree->StatCalDelay();
      }
      const auto t3 = Clock::now();
      list.CalRC(nullptr, 0, 1);
      list.CalDelay();
      const auto t4 = Clock::now();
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
