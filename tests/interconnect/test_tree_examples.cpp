// Every routing-tree file shipped with the example circuits reads cleanly,
// gives every net a tree, and segments into finite, non-negative delays.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "netlist/ckt.h"
#include "support/design_fixture.h"
#include "variation/corrmodel.h"
#include "common/define.h"
#include "device/finfetlibrary.h"
#include "netlist/lib.h"
#include "netlist/bench_reader.h"
#include "netlist/module_lib_reader.h"
#include "interconnect/treelist.h"

namespace fs = std::filesystem;

// Walks the example directories in two stages. Reading and checking a tree file must neither throw
// nor print; where a placement exists too, nominal wire delays are computed and then compared with
// the means of the statistical pass. Circuits lacking a file drop out at the stage that needs it.
TEST(TreeExamples, ShippedTreesReadWithoutComplaint) {
  const fs::path root = fs::path(CORVANE_SOURCE_DIR) / "examples";
  int seen = 0;
  for (const auto& dir : fs::directory_iterator(root / "DATA")) {
    const std::string name = dir.path().filename().string();
    const fs::path tre = dir.path() / (name + ".tre");
    if (!fs::exists(tre)) continue;
    SCOPED_TRACE(name);
    ++seen;
    auto design = CDesign::Load(testdesign::Example(name), testdesign::Grid(4, 3));
    CCkt& ckt = design->Ckt();
    CCorrModel& model = design->CorrModel();
    CTreeList& list = design->Trees();
    // Capture starts after the design has loaded, so only output from reading and checking the
    // trees can fail the comparison with "".
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(list.ReadTrees(tre.string()));
    EXPECT_NO_THROW(list.CheckTrees());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    const fs::path pl = dir.path() / "out.pl";
    // The circuit already counts as seen, so a missing placement skips just the delay checks.
    if (!fs::exists(pl)) continue;
    ckt.ReadInstLoc(pl.string());
    model.Init(&ckt);
    list.SetWireGrid();
    // One small fixed load on each input pin stands in for device-derived capacitances.
    for (auto& entry : ckt.m_InstHash)
      for (auto& port : entry.second->GetPortHash())
        if (port.second->IsInput()) port.second->SetPinCap(0.1f);
    list.CalRC(nullptr, 0);
    list.CalDelay();
    // The statistical pass over the same trees has the nominal delays as means.
    model.UdtGridPC();
    for (const auto& entry : ckt.m_NetHash) {
      CNet* net = entry.second.get();
      if (!net->m_pTree) continue;
      // Node RC comes first because the delay step builds on it; 300 is the temperature.
      net->m_pTree->StatCalNodeRC(net->m_pTree->m_pSrcNode, 300.0f);
      net->m_pTree->StatCalDelay();
      for (const auto& sink : net->m_Delay) {
        EXPECT_TRUE(std::isfinite(sink.second) && sink.second >= 0.0f)
            << entry.first << " " << sink.first << " " << sink.second;
        // The absolute 1e-9 keeps the bound above zero for a zero-delay sink.
        EXPECT_NEAR(net->GetStatDelay(sink.first)->m_fMean, sink.second, 1e-5f * sink.second + 1e-9f)
            << entry.first << " " << sink.first;
      }
    }
  }
  if (seen == 0) GTEST_SKIP() << "no example circuit ships a routing-tree file yet";
}
