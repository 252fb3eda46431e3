#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "netlist/ckt.h"
#include "common/error.h"
#include "netlist/lib.h"
#include "support/testutil.h"

using testutil::TempDir;
using testutil::WriteFile;

namespace {

// A library with a 2 x 4 NAND_X1, a 3 x 4 DFF and a 1 x 2 pad, and a circuit
// with gates G (NAND size 1) and F (DFF), input A and output POG.
struct Fixture {
  CLib lib;
  CCkt ckt{&lib};
  TempDir dir{"place"};
  Fixture() {
    lib.UdtSize(lib.InsertCell("nand_x1"), 1, 2, 4);
    lib.UdtSize(lib.InsertCell("dff"), 1, 3, 4);
    lib.UdtSize(lib.InsertCell("pad"), 1, 1, 2);
    ckt.InsertInst("G", GateKind::Nand);
    ckt.InsertInst("F", GateKind::Dff)->m_fGateSize = 4;
    ckt.InsertPI("A");
    ckt.InsertPO("POG");
  }
  // Reads a placement whose records follow four header lines; returns stderr.
  // threads > 0: its lines parsed on that many threads in runs of pieceBytes.
  std::string Read(const std::string& records,
                   const std::string& header = "UCLA pl 1.0\n# header\n\n\n", int threads = 0,
                   std::size_t pieceBytes = 1) {
    WriteFile(dir / "out.pl", header + records);
    testing::internal::CaptureStderr();
    try {
      if (threads > 0)
        ckt.ReadInstLoc(dir / "out.pl", std::cerr, threads, pieceBytes);
      else
        ckt.ReadInstLoc(dir / "out.pl");
    } catch (...) {
      testing::internal::GetCapturedStderr();
      throw;
    }
    return testing::internal::GetCapturedStderr();
  }
};

}  // namespace

TEST(Place, CentresAndBoundingBox) {
  Fixture f;
  // The last record has no line end and is read like the others.
  EXPECT_EQ(f.Read("G 10 20 : N\nF\t-4  7.5 : FS /FIXED\n\nA 0 0 : N\nPOG 30 40 : N"), "");
  EXPECT_FLOAT_EQ(f.ckt.FindInst("G")->m_Loc.x, 11);
  EXPECT_FLOAT_EQ(f.ckt.FindInst("G")->m_Loc.y, 22);
  EXPECT_FLOAT_EQ(f.ckt.FindInst("F")->m_Loc.x, -2.5f);
  EXPECT_FLOAT_EQ(f.ckt.FindInst("F")->m_Loc.y, 9.5f);
  EXPECT_FLOAT_EQ(f.ckt.FindPI("A")->m_Loc.x, 0.5f);
  EXPECT_FLOAT_EQ(f.ckt.FindPI("A")->m_Loc.y, 1);
  EXPECT_FLOAT_EQ(f.ckt.FindPO("POG")->m_Loc.x, 30.5f);
  // Pads do not widen the box; a gate at negative x moves its lower-left corner.
  EXPECT_FLOAT_EQ(f.ckt.m_LowLeft.x, -4);
  EXPECT_FLOAT_EQ(f.ckt.m_LowLeft.y, 7.5f);
  EXPECT_FLOAT_EQ(f.ckt.m_UpRight.x, 12);
  EXPECT_FLOAT_EQ(f.ckt.m_UpRight.y, 24);
}

TEST(Place, OnlyPadsLeaveTheEmptyBox) {
  Fixture f;
  f.Read("A 1 1 : N\nPOG 2 2 : N\n");
  EXPECT_FLOAT_EQ(f.ckt.m_LowLeft.x, 32767);
  EXPECT_FLOAT_EQ(f.ckt.m_LowLeft.y, 32767);
  EXPECT_FLOAT_EQ(f.ckt.m_UpRight.x, 0);
  EXPECT_FLOAT_EQ(f.ckt.m_UpRight.y, 0);
}

TEST(Place, LongHeaderLinesUnknownNamesAndFarGates) {
  Fixture f;
  f.ckt.InsertPO("POZ");
  const std::string longLine(300, '#');
  const std::string err = f.Read("G 40000 1 : N\nZ 3 3 : N\nPOZ 4 6 : N\n",
                                 "UCLA pl 1.0\n" + longLine + "\n" + longLine + "\n\n");
  // The bare signal name of an output matches nothing; its "PO" name places it.
  EXPECT_NE(err.find("out.pl:6: Z is neither a gate nor a pad of the circuit; skipped\n"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_FLOAT_EQ(f.ckt.FindPO("POZ")->m_Loc.y, 7);
  // A lone gate beyond 32767 leaves the left edge at its start value.
  EXPECT_FLOAT_EQ(f.ckt.m_LowLeft.x, 32767);
  EXPECT_FLOAT_EQ(f.ckt.m_LowLeft.y, 1);
  EXPECT_FLOAT_EQ(f.ckt.m_UpRight.x, 40002);
}

TEST(Place, MissingCellsAndMalformedRecordsAreErrors) {
  struct Case {
    const char* records;
    const char* message;
  } cases[] = {
      {"G 1 1 : N\nH 0 0 : N\n", "out.pl:6: gate H needs library cell nand_x2, which is missing"},
      {"G 1 x : N\n", "out.pl:5: expected \"name x y : orientation\" with numeric x and y of at most 1e9 in size, found \"G 1 x : N\""},
      {"G 1 1 N\n", "out.pl:5: expected \": orientation\" after the coordinates of G"},
      {"G 1\n", "out.pl:5: expected \"name x y : orientation\" with numeric x and y of at most 1e9 in size, found \"G 1\""},
      // The first faulty line counts, however far the lines after it are read.
      {"# c\nZ 1 1 : N\nG 1 1 : N\n\nA 1 1 : N\nF 2 2 : N\nG 1 q : N\nH 0 0 : N\nF 1 1\n",
       "out.pl:11: expected \"name x y : orientation\" with numeric x and y of at most 1e9 in size, found \"G 1 q : N\""},
  };
  // On one thread, and with the lines parsed side by side in runs of a line or two.
  for (int threads : {1, 3})
    for (const Case& c : cases) {
      Fixture f;
      f.ckt.InsertInst("H", GateKind::Nand)->m_fGateSize = 2;
      try {
        f.Read(c.records, "UCLA pl 1.0\n# header\n\n\n", threads, 6);
        ADD_FAILURE() << c.records;
      } catch (const CError& e) {
        std::string msg = e.what();
        EXPECT_EQ(msg.substr(msg.rfind('/') + 1), c.message) << threads;
        EXPECT_EQ(e.Status(), 1);
      }
    }
  Fixture f;
  f.lib.m_CellHash.erase("pad");
  try {
    f.Read("A 1 1 : N\n");
    ADD_FAILURE();
  } catch (const CError& e) {
    EXPECT_NE(std::string(e.what()).find("out.pl:5: pad A needs library cell pad, which is missing"),
              std::string::npos);
  }
}

TEST(Place, MissingFile) {
  CCkt ckt(nullptr);
  try {
    ckt.ReadInstLoc("./DATA/none/out.pl");
    FAIL();
  } catch (const CError& e) {
    EXPECT_STREQ(e.what(), "can't find the instance location file ./DATA/none/out.pl!");
    EXPECT_EQ(e.Stream(), ErrStream::Out);
    EXPECT_EQ(e.Status(), 1);
  }
}
