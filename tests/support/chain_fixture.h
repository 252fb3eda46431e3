#pragma once
// A placed and routed chain of four inverters in a scratch folder of its own:
// chain.bench, chain.bench.gates, out.pl and chain.tre.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <string>

#include "design/design.h"
#include "engine/timing.h"
#include "interconnect/treelist.h"
#include "netlist/ckt.h"
#include "support/design_fixture.h"
#include "variation/corrmodel.h"

namespace testchain {

inline void Write(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
}

// PI a -> N1 -> N2 -> N3 -> N4 -> PO, sizes 1, 2, 4, 1, placed around a 40 x 20 die
// so that the gates and wires fall into different cells of a 2 x 2 grid.
inline std::string MakeChain() {
  // A folder of its own: test programs of several builds may run at once.
  std::string pattern = ::testing::TempDir() + "/corvane_chain_XXXXXX";
  const char* made = mkdtemp(&pattern[0]);
  EXPECT_NE(made, nullptr);
  const std::string dir = pattern;
  Write(dir + "/chain.bench",
        "INPUT(a)\nOUTPUT(N4)\nN1 = NOT(a)\nN2 = NOT(N1)\nN3 = NOT(N2)\nN4 = NOT(N3)\n");
  Write(dir + "/chain.bench.gates", "N1 not_x1\nN2 not_x2\nN3 not_x4\nN4 not_x1\n");
  Write(dir + "/out.pl",
        "UCLA pl 1.0\n# chain\n\n\n"
        "N1\t2\t2 : N\nN2\t30\t2 : N\nN3\t30\t14 : N\nN4\t4\t14 : N\n"
        "a\t-2\t0 : N\nPON4\t-2\t16 : N\n");
  // Tree coordinates in units of 1e-4 placement units; bends are internal points.
  Write(dir + "/chain.tre",
        "TREE neta\nPin 1 source -10000 10000 0\nPin 2 sink 30000 40000 1\nENDTREE\n"
        "TREE netN1\nPin 1 source 30000 40000 0\nPin 2 steiner 310000 40000 1\n"
        "Pin 3 sink 310000 45000 2\nENDTREE\n"
        "TREE netN2\nPin 1 source 310000 45000 0\nPin 2 sink 310000 160000 1\nENDTREE\n"
        "TREE netN3\nPin 1 source 310000 160000 0\nPin 2 steiner 50000 160000 1\n"
        "Pin 3 sink 50000 165000 2\nENDTREE\n"
        "TREE netN4\nPin 1 source 50000 165000 0\nPin 2 sink -10000 170000 1\nENDTREE\n");
  return dir;
}

// The chain of MakeChain() in dir, loaded on a grid of the given side with as
// many levels (at most 2 for a side of 2), with its layout read and the nominal
// wire parasitics and Elmore delays of every net at the mean parameters
// (CNet::GetDelay); the trees are then read again for a statistical pass.
inline std::unique_ptr<CDesign> LoadWithNominalWires(const std::string& dir, int side, float temp) {
  auto design = CDesign::Load(testdesign::InFolder(dir, "chain"), testdesign::Grid(side, side == 1 ? 1 : 2, false, temp));
  design->ReadLayout();
  design->CorrModel().Init(&design->Ckt());
  design->Trees().SetWireGrid();
  design->Timing().UdtInstPinCap();
  design->Trees().CalRC(nullptr, 0);
  design->Trees().CalDelay();
  return design;
}

}  // namespace testchain
