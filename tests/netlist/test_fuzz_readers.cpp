// Mutated inputs for every reader: each must either read the file or raise a
// CError with a message, never crash or touch memory it does not own (this
// matters most in the sanitizer build).
#include <gtest/gtest.h>

#include <random>

#include "netlist/ckt.h"
#include "common/error.h"
#include "netlist/lib.h"
#include "netlist/bench_reader.h"
#include "netlist/module_lib_reader.h"
#include "support/testutil.h"

using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// Replaces, inserts or deletes a few characters, drawing from the characters
// that matter to the formats.
std::string Mutate(std::string text, std::mt19937& rng) {
  static const std::string alphabet = "()=,#: \t\n\r-.0123456789xXGNANDORTDFFMODULEPAD_in1out";
  const int edits = 1 + static_cast<int>(rng() % 4);
  // The text can shrink to nothing; the check stops the loop before the remainder by a zero size
  // below.
  for (int e = 0; e < edits && !text.empty(); ++e) {
    const size_t pos = rng() % text.size();
    const char c = alphabet[rng() % alphabet.size()];
    switch (rng() % 3) {
      case 0: text[pos] = c; break;
      case 1: text.insert(text.begin() + static_cast<long>(pos), c); break;
      // Removes one to eight characters. erase clips the count at the end of the text, so a
      // position near the end is fine.
      default: text.erase(pos, 1 + rng() % 8); break;
    }
  }
  return text;
}

constexpr int kRounds = 250;

}  // namespace

TEST(FuzzReaders, NetlistSizesAndBookshelfExport) {
  const std::string bench = ReadFile(testutil::SourcePath("examples/DATA/cnt2/cnt2.bench"));
  const std::string gates = ReadFile(testutil::SourcePath("examples/DATA/cnt2/cnt2.bench.gates"));
  CLib lib;
  CReadLib_1(&lib).ReadLib(testutil::SourcePath("examples/LIB/finfet22.lib"));
  TempDir dir("fuzz");
  // A fixed seed makes the generator give the same sequence on each run, so a failing round can be
  // repeated.
  std::mt19937 rng(12345);
  int read = 0;
  for (int round = 0; round < kRounds; ++round) {
    WriteFile(dir / "f.bench", Mutate(bench, rng));
    // Even rounds keep the size file intact, so that they get past it and test the netlist reader.
    // Odd rounds change both files.
    WriteFile(dir / "f.bench.gates", round % 2 ? Mutate(gates, rng) : gates);
    // A new circuit per round, since a failed read may leave a partly built one behind.
    CCkt ckt(&lib);
    CReadCkt_1 reader(&ckt);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
      reader.ReadGateSize(dir / "f.bench.gates");
      reader.ReadNetlist(dir / "f.bench");
      // A mutant that reads well must also survive the clean-up, the output load and the export,
      // not just the parser.
      ckt.RemoveNoConnPIPO();
      ckt.UdtPOPinCap();
      ckt.WriteGSRCFmt(dir / "f.bench", "f");
      ++read;
    } catch (const CError& e) {
      EXPECT_GT(std::string(e.what()).size(), 0u);
    }
    // Reached after success and after a CError alike. Both captures must end before the next round
    // starts new ones; their text is dropped.
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
  }
  // Without this the test would pass even if each mutant were refused and the export never ran.
  EXPECT_GT(read, 0);
}

TEST(FuzzReaders, CellLibrary) {
  const std::string text = ReadFile(testutil::SourcePath("examples/LIB/finfet22.lib"));
  TempDir dir("fuzz");
  std::mt19937 rng(777);
  for (int round = 0; round < kRounds; ++round) {
    WriteFile(dir / "f.lib", Mutate(text, rng));
    CLib lib;
    try {
      CReadLib_1(&lib).ReadLib(dir / "f.lib");
    } catch (const CError& e) {
      // The message must name the file followed by a colon, which a failure to open it would not
      // satisfy.
      EXPECT_NE(std::string(e.what()).find("f.lib:"), std::string::npos) << e.what();
    }
  }
}

TEST(FuzzReaders, PlacementAndRouterExport) {
  const std::string placement = ReadFile(testutil::SourcePath("tests/golden/c17/out.pl"));
  CLib lib;
  CReadLib_1(&lib).ReadLib(testutil::SourcePath("examples/LIB/finfet22.lib"));
  // Read once from the unchanged files and reused in all rounds, so only the placement varies.
  CCkt ckt(&lib);
  {
    CReadCkt_1 reader(&ckt);
    reader.ReadGateSize(testutil::SourcePath("examples/DATA/c17/c17.bench.gates"));
    reader.ReadNetlist(testutil::SourcePath("examples/DATA/c17/c17.bench"));
  }
  TempDir dir("fuzz");
  std::mt19937 rng(4242);
  for (int round = 0; round < kRounds; ++round) {
    WriteFile(dir / "out.pl", Mutate(placement, rng));
    testing::internal::CaptureStderr();
    try {
      // Only a CError is accepted; any other exception leaves the loop and fails the test.
      ckt.WriteRouteFmt(dir / "out.pl", dir / "f");
    } catch (const CError& e) {
      EXPECT_NE(std::string(e.what()).find("out.pl:"), std::string::npos) << e.what();
    }
    testing::internal::GetCapturedStderr();
  }
}
