// The shipped prepared circuits read cleanly through the analyser's own readers: the
// netlist and sizes, the placement and the routing trees, with every net that an
// analysis visits routed, and every tree node that stands for a pin placed exactly
// where that pin is (so the trees' sink order matches the nets' connection order).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "netlist/ckt.h"
#include "common/error.h"
#include "netlist/lib.h"
#include "netlist/bench_reader.h"
#include "netlist/module_lib_reader.h"
#include "interconnect/tree.h"
#include "interconnect/treelist.h"
#include "support/design_fixture.h"

namespace {

const std::string kExamples = std::string(CORVANE_SOURCE_DIR) + "/examples/";

class PreparedExample : public ::testing::TestWithParam<const char*> {};

TEST_P(PreparedExample, ReadsWithoutWarningAndTreesSitOnTheirPins) {
  const std::string ckt = GetParam();
  const std::string dir = kExamples + "DATA/" + ckt + "/";
  for (const char* f : {".bench", ".bench.gates", ".tre"})
    ASSERT_TRUE(std::ifstream(dir + ckt + f).good()) << dir + ckt + f;
  ASSERT_TRUE(std::ifstream(dir + "out.pl").good());

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto design = CDesign::Load(testdesign::Example(ckt), testdesign::Grid(4, 3));
  CCkt* circuit = &design->Ckt();
  circuit->ReadInstLoc(dir + "out.pl");
  circuit->UdtPortLoc();
  CTreeList& trees = design->Trees();
  try {
    trees.ReadTrees(dir + ckt + ".tre");
    trees.CheckTrees();
  } catch (const CError& e) {
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    FAIL() << e.what();
  }
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");

  int pins = 0;
  for (const auto& [name, net] : circuit->m_NetHash) {
    if (!net->m_pDrvPort) continue;
    ASSERT_NE(net->m_pTree, nullptr) << name;
    for (const auto& conn : net->GetNetConnList()) {
      const CPort* port = conn->m_ConnPort;
      ASSERT_NE(port->m_pTreeNode, nullptr) << name;
      // Node coordinates went through 0.0001-unit integers; pins sit on 0.5 steps.
      EXPECT_NEAR(port->m_pTreeNode->m_Loc.x, port->m_Loc.x, 1e-3) << name;
      EXPECT_NEAR(port->m_pTreeNode->m_Loc.y, port->m_Loc.y, 1e-3) << name;
      ++pins;
    }
  }
  EXPECT_GT(pins, 0);
}

INSTANTIATE_TEST_SUITE_P(Shipped, PreparedExample,
                         ::testing::Values("c17", "cnt2", "c432", "c880", "c6288", "s27", "s1196", "s5378"));

}  // namespace
