// The one loading sequence: what it builds, and how it refuses each input that
// is missing or unusable (the file, and what was expected).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "common/error.h"
#include "design/design.h"
#include "engine/timing.h"
#include "interconnect/treelist.h"
#include "netlist/ckt.h"
#include "support/design_fixture.h"
#include "support/testutil.h"
#include "variation/corrmodel.h"

namespace {

namespace fs = std::filesystem;

// c17 copied into a scratch folder with its layout, the example library and
// normal tables, loaded through CDesignFiles::ForCircuitIn.
struct C17Copy {
  testutil::TempDir dir{"design"};
  C17Copy() {
    testutil::CopyExample(dir, "c17");
    for (const char* f : {"out.pl", "c17.tre"})
      fs::copy_file(testutil::SourcePath(std::string("examples/DATA/c17/") + f), dir.path() / "DATA/c17" / f);
    fs::create_directories(dir.path() / "NORMTBL");
    for (const char* f : {"norm01.table", "pdfnorm01.table"})
      fs::copy_file(testutil::SourcePath(std::string("examples/NORMTBL/") + f), dir.path() / "NORMTBL" / f);
  }
  CDesignFiles Files() const { return CDesignFiles::ForCircuitIn(dir.path().string(), "c17"); }
};

// The statistical pass writes its floorplan files into the working directory.
struct InFolder {
  fs::path before = fs::current_path();
  explicit InFolder(const fs::path& dir) { fs::current_path(dir); }
  ~InFolder() { fs::current_path(before); }
};

// Loaded with two worker threads and the trees read ahead.
std::unique_ptr<CDesign> LoadWithTreesAhead(const CDesignFiles& files) {
  const char* was = std::getenv("CORVANE_THREADS");
  const std::string saved = was ? was : "";
  setenv("CORVANE_THREADS", "2", 1);
  auto design = CDesign::Load(files, true);
  if (was) setenv("CORVANE_THREADS", saved.c_str(), 1); else unsetenv("CORVANE_THREADS");
  return design;
}

TEST(Design, LoadsCircuitAnalysisAndLayoutInOrder) {
  C17Copy c;
  InFolder here(c.dir.path());
  auto design = CDesign::Load(c.Files());
  EXPECT_FALSE(design->HasAnalysis());
  EXPECT_EQ(design->Ckt().GetTotalNodes(), 6);
  EXPECT_EQ(design->GateSizes().size(), 6u);
  // Outputs carry their 2 fF load as soon as the circuit is loaded.
  for (const auto& kv : design->Ckt().m_POHash) EXPECT_EQ(kv.second->GetPinCap(), 2.0f) << kv.first;

  design->SetUpAnalysis(testdesign::Grid(4, 3, true));
  ASSERT_TRUE(design->HasAnalysis());
  EXPECT_TRUE(design->Timing().IsReanalysis());
  EXPECT_EQ(design->CorrModel().m_iGridSizeX, 4);
  EXPECT_EQ(design->Timing().m_lInstSeq.size(), 6u);  // levelized
  design->ReadLayout();
  EXPECT_FALSE(design->Trees().m_lTrees.empty());
  design->Timing().StatTiming();
  EXPECT_GT(design->Timing().m_StatResult.delayMean_ps, 0.0);

  // Two designs of one circuit are independent: a second engine gives the same
  // results without touching the first (what the optimiser's workers rely on).
  auto other = CDesign::Load(c.Files(), testdesign::Grid(4, 3, true));
  other->ReadLayout();
  other->Timing().StatTiming();
  EXPECT_EQ(other->Timing().m_StatResult.delayMean_ps, design->Timing().m_StatResult.delayMean_ps);
  EXPECT_EQ(other->Timing().m_StatResult.leakageSigma_nW, design->Timing().m_StatResult.leakageSigma_nW);
}

// With two worker threads the trees are read while the netlist is; the
// analysis is the same as with the trees read when the layout is.
TEST(Design, TreesReadAheadGiveTheSameAnalysis) {
  C17Copy c;
  InFolder here(c.dir.path());
  auto ahead = LoadWithTreesAhead(c.Files());
  auto plain = CDesign::Load(c.Files());
  for (CDesign* d : {ahead.get(), plain.get()}) {
    d->SetUpAnalysis(testdesign::Grid(4, 3));
    d->ReadLayout();
    d->Timing().StatTiming();
  }
  ASSERT_EQ(ahead->Trees().m_lTrees.size(), plain->Trees().m_lTrees.size());
  auto tree = plain->Trees().m_lTrees.begin();
  for (const auto& t : ahead->Trees().m_lTrees) {
    EXPECT_EQ(t->m_pNet->m_NetName, (*tree)->m_pNet->m_NetName);
    EXPECT_EQ(t->m_pNet->m_pTree, t.get());
    EXPECT_EQ(t->m_NodeMap.size(), (*tree++)->m_NodeMap.size());
  }
  EXPECT_EQ(ahead->Timing().m_StatResult.delayMean_ps, plain->Timing().m_StatResult.delayMean_ps);
  EXPECT_EQ(ahead->Timing().m_StatResult.delaySigma_ps, plain->Timing().m_StatResult.delaySigma_ps);
  EXPECT_EQ(ahead->Timing().m_StatResult.leakageSigma_nW, plain->Timing().m_StatResult.leakageSigma_nW);
}

// With the trees read ahead, the set-up reads the layout while the circuit is
// levelized, and holds what that read prints and throws for ReadLayout: the
// set-up itself stays silent, and ReadLayout gives the very warning and fault
// of a read made there.
TEST(Design, LayoutReadDuringSetUpReportsWhenAskedFor) {
  C17Copy c;
  InFolder here(c.dir.path());
  {
    std::ofstream pl(c.dir.path() / "DATA/c17/out.pl", std::ios::app);
    pl << "nosuch 0 0 : N\n";
    std::ofstream tre(c.dir.path() / "DATA/c17/c17.tre", std::ios::app);
    tre << "TREE nosuchnet\n";
  }
  auto ahead = LoadWithTreesAhead(c.Files());
  auto plain = CDesign::Load(c.Files());
  struct Seen {
    std::string setUp, read, fault;
  };
  auto run = [](CDesign& d) {
    Seen seen;
    testing::internal::CaptureStderr();
    d.SetUpAnalysis(testdesign::Grid(4, 3));
    seen.setUp = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    try {
      d.ReadLayout();
    } catch (const CError& e) {
      seen.fault = e.what();
    }
    seen.read = testing::internal::GetCapturedStderr();
    return seen;
  };
  const Seen a = run(*ahead);
  const Seen p = run(*plain);
  EXPECT_EQ(a.setUp, "");
  EXPECT_NE(p.read.find("nosuch is neither a gate nor a pad"), std::string::npos) << p.read;
  EXPECT_NE(p.fault.find("nosuchnet"), std::string::npos) << p.fault;
  EXPECT_EQ(a.read, p.read);
  EXPECT_EQ(a.fault, p.fault);
  // The levelization is the same either way.
  EXPECT_EQ(ahead->Timing().m_lInstSeq.size(), plain->Timing().m_lInstSeq.size());
  EXPECT_EQ(ahead->Timing().m_vWaveStart, plain->Timing().m_vWaveStart);
}

// Trees left for the process's end stay linked after the pass, and whatever
// uses the list next finds it as a released one: a new read gives the same
// analysis (no tree twice), and a pass without one is refused as after a release.
TEST(Design, TreesLeftForExitAreReleasedBeforeTheNextUse) {
  C17Copy c;
  InFolder here(c.dir.path());
  auto plain = CDesign::Load(c.Files(), testdesign::Grid(4, 3));
  plain->ReadLayout();
  plain->Timing().StatTiming();
  ASSERT_TRUE(plain->Trees().m_lTrees.empty());
  std::string released;
  try {
    plain->Timing().StatTiming();
  } catch (const CError& e) {
    released = e.what();
  }
  ASSERT_FALSE(released.empty());

  auto left = CDesign::Load(c.Files(), testdesign::Grid(4, 3));
  left->Timing().SetTreesLeftForExit(true);
  left->ReadLayout();
  const size_t trees = left->Trees().m_lTrees.size();
  left->Timing().StatTiming();
  ASSERT_EQ(left->Trees().m_lTrees.size(), trees);
  for (const auto& t : left->Trees().m_lTrees) EXPECT_EQ(t->m_pNet->m_pTree, t.get());
  EXPECT_EQ(left->Timing().m_StatResult.delaySigma_ps, plain->Timing().m_StatResult.delaySigma_ps);

  left->ReadLayout();
  EXPECT_EQ(left->Trees().m_lTrees.size(), trees);
  left->Timing().StatTiming();
  EXPECT_EQ(left->Timing().m_StatResult.delayMean_ps, plain->Timing().m_StatResult.delayMean_ps);
  EXPECT_EQ(left->Timing().m_StatResult.delaySigma_ps, plain->Timing().m_StatResult.delaySigma_ps);
  EXPECT_EQ(left->Timing().m_StatResult.leakageSigma_nW, plain->Timing().m_StatResult.leakageSigma_nW);

  try {
    left->Timing().StatTiming();
    ADD_FAILURE() << "a pass without trees ran";
  } catch (const CError& e) {
    EXPECT_EQ(std::string(e.what()), released);
  }
}

// Each unusable input is refused with its path and what was expected.
// Replaces the input file at `rel` by an empty directory of that name.
std::function<void(const fs::path&)> AsDirectory(const char* rel) {
  return [rel](const fs::path& d) {
    fs::remove(d / rel);
    fs::create_directory(d / rel);
  };
}

TEST(Design, RefusesMissingAndEmptyInputs) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> spoil;
    const char* expected;
    bool layout;  // refused only when the layout is read
  };
  const Case cases[] = {
      {"no library", [](const fs::path& d) { fs::remove(d / "LIB/finfet22.lib"); },
       "can't find the cell library", false},
      {"empty library", [](const fs::path& d) { testutil::WriteFile((d / "LIB/finfet22.lib").string(), "\n"); },
       "finfet22.lib: no cell block (MODULE", false},
      {"no gate sizes", [](const fs::path& d) { fs::remove(d / "DATA/c17/c17.bench.gates"); },
       "can't find the gate sizes", false},
      {"no netlist", [](const fs::path& d) { fs::remove(d / "DATA/c17/c17.bench"); }, "can't find the netlist",
       false},
      {"bad size", [](const fs::path& d) { testutil::WriteFile((d / "DATA/c17/c17.bench.gates").string(), "10 nand_x3\n"); },
       "c17.bench.gates:1: gate 10 has size 3; expected 1, 2, 4, 8 or 16", false},
      {"no placement", [](const fs::path& d) { fs::remove(d / "DATA/c17/out.pl"); }, "can't find the placement",
       true},
      {"no trees", [](const fs::path& d) { fs::remove(d / "DATA/c17/c17.tre"); }, "can't find the routing trees",
       true},
      {"no normal table", [](const fs::path& d) { fs::remove(d / "NORMTBL/pdfnorm01.table"); },
       "can't find the normal table", false},
      // A directory opens as a stream and reads nothing: refused as such, not
      // taken for an empty file.
      {"library a directory", AsDirectory("LIB/finfet22.lib"),
       "finfet22.lib: is a directory; expected a file with a cell library", false},
      {"gate sizes a directory", AsDirectory("DATA/c17/c17.bench.gates"),
       "c17.bench.gates: is a directory; expected a file with gate sizes", false},
      {"netlist a directory", AsDirectory("DATA/c17/c17.bench"),
       "c17.bench: is a directory; expected a file with a netlist", false},
      {"normal table a directory", AsDirectory("NORMTBL/norm01.table"),
       "norm01.table: is a directory; expected a file with a normal table", false},
      {"placement a directory", AsDirectory("DATA/c17/out.pl"),
       "out.pl: is a directory; expected a file with gate and pad placements", true},
      {"trees a directory", AsDirectory("DATA/c17/c17.tre"),
       "c17.tre: is a directory; expected a file with routing trees", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    C17Copy c;
    k.spoil(c.dir.path());
    std::string message;
    try {
      testing::internal::CaptureStderr();
      // Each copy has a folder of its own, so its normal tables are read.
      auto design = CDesign::Load(c.Files(), testdesign::Grid(4, 3));
      if (k.layout) design->ReadLayout();
      testing::internal::GetCapturedStderr();
    } catch (const CError& e) {
      testing::internal::GetCapturedStderr();
      message = e.what();
      EXPECT_NE(e.Status(), 0);
    }
    EXPECT_NE(message.find(k.expected), std::string::npos) << message;
  }
}

}  // namespace
