#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <utility>

#include "netlist/ckt.h"
#include "netlist/lib.h"
#include "support/testutil.h"

using testutil::CopyExample;
using testutil::ReadFile;
using testutil::RunCorvane;
using testutil::TempDir;

namespace {

// nGates NAND_X1 gates (3 x 5) and nPads primary inputs with a padW x padH pad.
struct Die {
  CLib lib;
  CCkt ckt{&lib};
  Die(int nGates, int nPads, float padW, float padH) {
    lib.UdtSize(lib.InsertCell("nand_x1"), 1, 3, 5);
    lib.UdtSize(lib.InsertCell("nand_x4"), 4, 6, 5);
    lib.UdtSize(lib.InsertCell("pad"), 1, padW, padH);
    for (int i = 0; i < nGates; ++i) ckt.InsertInst("G" + std::to_string(i), GateKind::Nand);
    for (int i = 0; i < nPads; ++i) ckt.InsertPI("P" + std::to_string(100 + i));
  }
};

}  // namespace

TEST(Export, DieFromCellWidthsOrFromPads) {
  struct Case {
    int gates, pads, wideGates;
    int rows;
    float chipW;
  } cases[] = {
      {8, 0, 0, 3, 11},    // totalW 24: ceil(sqrt(24 / 5)) rows, 3 + ceil(24 / 3) sites
      {8, 13, 0, 3, 11},   // 13 pads x 4 = 52 = perimeter: the cell-based die stays
      {8, 14, 0, 4, 20},   // 56 > 52: ceil(ceil(14 / 4) * 4 / 5) rows, square die
      {8, 30, 0, 7, 35},   //
      {6, 0, 2, 3, 16},    // widest cell 6 sets the margin: totalW 30, ceil(sqrt(6)) rows, 6 + 30 / 3
  };
  for (const Case& c : cases) {
    Die d(c.gates, c.pads, 2, 2);
    for (int i = 0; i < c.wideGates; ++i) d.ckt.InsertInst("W" + std::to_string(i), GateKind::Nand)->m_fGateSize = 4;
    float chipW = 0, cellHeight = 0;
    int nRows = 0;
    d.ckt.CalChipW(1.0f, chipW, cellHeight, nRows);
    EXPECT_EQ(nRows, c.rows) << c.gates << " " << c.pads;
    EXPECT_FLOAT_EQ(chipW, c.chipW) << c.gates << " " << c.pads;
    EXPECT_FLOAT_EQ(cellHeight, 5);
  }
}

TEST(Export, PadSlotsRingTheDie) {
  // A 1 x 2 pad on a 10 x 10 die: five slots per edge, all taken by 20 pads.
  Die d(1, 20, 1, 2);
  TempDir dir("export");
  {
    std::ofstream os(dir / "x.pl");
    float chipH = 10, chipW = 10;
    d.ckt.OutPLCpl(os, chipH, chipW);
  }
  std::set<std::pair<float, float>> got, want;
  std::ifstream in(dir / "x.pl");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "UCLA pl 1.0");
  std::getline(in, line);
  EXPECT_EQ(line, "\tG0\t\t0\t\t0 : N");
  std::string name, colon, orient;
  float x, y;
  while (in >> name >> x >> y >> colon >> orient) got.insert({x, y});
  for (int i = 0; i < 5; ++i) {
    want.insert({2.0f * i, 10});
    want.insert({2.0f * i, -2});
    want.insert({-2, 2.0f * i});
    want.insert({10, 2.0f * i});
  }
  EXPECT_EQ(got, want);
}

TEST(Export, TooManyPadsForTheSlotsIsAnError) {
  Die d(1, 21, 1, 2);
  TempDir dir("export");
  std::ofstream os(dir / "x.pl");
  float chipH = 10, chipW = 10;
  EXPECT_ANY_THROW(d.ckt.OutPLCpl(os, chipH, chipW));
  Die empty(0, 1, 1, 1);
  EXPECT_ANY_THROW(empty.ckt.WriteGSRCFmt(dir / "e.bench", "e"));
  Die noPadCell(1, 1, 1, 1);
  noPadCell.lib.m_CellHash.erase("pad");
  EXPECT_ANY_THROW(noPadCell.ckt.WriteGSRCFmt(dir / "n.bench", "n"));
  EXPECT_FALSE(testutil::fs::exists(dir / "n.bench.aux"));  // nothing written
}

// Golden files of the c17 conversions, compared by the golden helper under
// tests/golden/c17/RULE. With CORVANE_BLESS=1 (see tests/golden/bless.sh) the helper
// rewrites them instead after a reviewed change.
namespace {

void CheckOrBless(const std::string& produced, const std::string& golden) {
  const std::string said = produced + ".compare";
  const std::string cmd = "python3 '" + testutil::SourcePath("tests/support/golden_compare.py") + "' '" +
                          testutil::SourcePath("tests/golden/" + golden) + "' '" + produced + "' >'" + said +
                          "' 2>&1";
  const int raw = std::system(cmd.c_str());
  const bool same = WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
  EXPECT_TRUE(same) << ReadFile(said);
  if (same) std::cout << ReadFile(said);  // the helper's "blessed <file>" lines
}

}  // namespace

TEST(ExportGolden, C17Bookshelf) {
  TempDir dir("golden");
  CopyExample(dir, "c17");
  auto r = RunCorvane(dir, "c17 -C -gsrc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  testutil::WriteFile(dir / "stdout.txt", r.out);
  CheckOrBless(dir / "stdout.txt", "c17/gsrc.stdout");
  for (const char* ext : {".aux", ".nodes", ".nets", ".wts", ".scl", ".pl"})
    CheckOrBless(dir / (std::string("DATA/c17/c17.bench") + ext), std::string("c17/c17.bench") + ext);
  // A second run writes the same files, pad placement included.
  auto again = RunCorvane(dir, "c17 -C -gsrc");
  EXPECT_EQ(again.out, r.out);
  CheckOrBless(dir / "DATA/c17/c17.bench.pl", "c17/c17.bench.pl");
}

TEST(ExportGolden, C17Router) {
  TempDir dir("golden");
  CopyExample(dir, "c17");
  testutil::fs::copy_file(testutil::SourcePath("tests/golden/c17/out.pl"), dir.path() / "DATA/c17/out.pl");
  auto r = RunCorvane(dir, "c17 -C -router");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "Corvane ends.\n");
  CheckOrBless(dir / "DATA/c17/c17.tech", "c17/c17.tech");
  CheckOrBless(dir / "DATA/c17/c17.net", "c17/c17.net");
}
