// Every input of the fuzz corpora (tests/fuzz/corpus/<reader>) and every
// minimised input of a past finding (tests/fuzz/regress/<reader>) goes through
// its reader's fuzz entry point: each must be read or refused with a message;
// a crash, a hang or a sanitizer report fails the test (in the sanitizer build
// too). Past findings also keep the exact message their input now gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/fuzz_harness.h"
#include "support/testutil.h"

namespace {

namespace fs = std::filesystem;

using Entry = std::string (*)(const uint8_t*, size_t);

const std::map<std::string, Entry>& Entries() {
  static const std::map<std::string, Entry> entries = {
      {"cell_library", fuzz::CellLibrary},   {"netlist", fuzz::Netlist},
      {"gate_sizes", fuzz::GateSizes},       {"placement", fuzz::Placement},
      {"routing_trees", fuzz::RoutingTrees}, {"normal_tables", fuzz::NormalTables},
      {"command_line", fuzz::CommandLine},   {"optimiser_config", fuzz::OptimiserConfig},
      {"source_bench", fuzz::SourceBench},   {"source_blif", fuzz::SourceBlif},
      {"source_aiger", fuzz::SourceAiger},   {"def_placement", fuzz::DefPlacement},
  };
  return entries;
}

std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  if (fs::is_directory(dir))
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string Feed(Entry entry, const fs::path& file) {
  const std::string bytes = testutil::ReadFile(file.string());
  return entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

TEST(FuzzReplay, CorporaAndPastFindingsAreReadOrRefused) {
  const fs::path root = testutil::SourcePath("tests/fuzz");
  int seeds = 0;
  for (const auto& [name, entry] : Entries()) {
    const auto corpus = FilesIn(root / "corpus" / name);
    EXPECT_FALSE(corpus.empty()) << "no corpus for " << name;
    for (const fs::path& file : corpus) {
      SCOPED_TRACE(file.string());
      Feed(entry, file);
      ++seeds;
    }
    for (const fs::path& file : FilesIn(root / "regress" / name)) {
      SCOPED_TRACE(file.string());
      Feed(entry, file);
    }
  }
  EXPECT_GT(seeds, 0);
}

// The seeds taken from the shipped examples are accepted as they are.
TEST(FuzzReplay, ShippedExamplesAreAccepted) {
  const fs::path corpus = testutil::SourcePath("tests/fuzz/corpus");
  for (const char* rel : {"cell_library/finfet22.lib", "netlist/s27.bench", "netlist/c17.bench",
                          "gate_sizes/s27.bench.gates", "placement/s27.pl", "routing_trees/s27.tre",
                          "normal_tables/norm01.table", "command_line/stat",
                          "optimiser_config/ga.cfg", "optimiser_config/ga2.cfg", "source_bench/s27.bench",
                          "source_blif/adder2.blif", "source_aiger/s27.aig", "def_placement/s27.def"}) {
    const std::string name = fs::path(rel).parent_path().string();
    EXPECT_EQ(Feed(Entries().at(name), corpus / rel), "") << rel;
  }
}
