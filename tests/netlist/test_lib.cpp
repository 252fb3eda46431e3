/*
 * Checks the cell library reader on short texts written to a temporary file, and then on the
 * shipped library. ReadLibText fills a library that the test inspects, while ErrorOf returns the
 * message of a refused text without its path. Between them the tests cover how names are folded,
 * how a size is taken from a name, how pins are numbered and which line an error names.
 */
#include <gtest/gtest.h>

#include "common/error.h"
#include "netlist/lib.h"
#include "netlist/module_lib_reader.h"
#include "support/testutil.h"

using testutil::TempDir;
using testutil::WriteFile;

namespace {

void ReadLibText(CLib& lib, const TempDir& dir, const std::string& text) {
  WriteFile(dir / "x.lib", text);
  CReadLib_1 reader(&lib);
  EXPECT_TRUE(reader.ReadLib(dir / "x.lib"));
}

std::string ErrorOf(const std::string& text) {
  TempDir dir("lib");
  WriteFile(dir / "x.lib", text);
  CLib lib;
  CReadLib_1 reader(&lib);
  try {
    reader.ReadLib(dir / "x.lib");
  } catch (const CError& e) {
    EXPECT_EQ(e.Status(), 1);
    // The message starts with the path, so cutting that many characters leaves text that begins
    // with ":line:".
    return std::string(e.what()).substr((dir / "x.lib").size());
  }
  return "no error";
}

}  // namespace

TEST(Lib, NamesFoldCaseAndSizeComesFromUpperCaseX) {
  TempDir dir("lib");
  CLib lib;
  // Blocks may share lines, tokens outside blocks are skipped, later blocks
  // replace earlier ones with the same key.
  ReadLibText(lib, dir,
              "junk MODULE NAND_X2 4 5 in1 input ENDMODULE stray\n"
              "MODULE nand_X4 6 5 ENDMODULE\n"
              "MODULE Nand_x8\n 10\t5\n ENDMODULE\n"
              "MODULE XOR_X4 7 5 ENDMODULE MODULE DFF 11 5 ENDMODULE MODULE PAD 2 2 ENDMODULE\n"
              "MODULE NOR_XA 3 5 ENDMODULE MODULE AB_X16 19 5 ENDMODULE\n");
  // The size depends on the name as written, not as looked up: nand_X4 gives 4, but Nand_x8 has a
  // small x and gives 1. XOR_X4, with two capital X, gives 1, and NOR_XA, with no digit after the
  // X, gives 0.
  struct Case {
    const char* lookup;
    int size;
    float width;
  } cases[] = {{"nand_x2", 2, 4},  {"NAND_X4", 4, 6}, {"nand_x8", 1, 10}, {"xor_x4", 1, 7},
               {"dff", 1, 11},     {"Pad", 1, 2},     {"nor_xa", 0, 3},   {"ab_x16", 16, 19}};
  for (const Case& c : cases) {
    CCell* cell = lib.FindCell(c.lookup);
    ASSERT_NE(cell, nullptr) << c.lookup;
    EXPECT_EQ(cell->m_Size.size, c.size) << c.lookup;
    EXPECT_FLOAT_EQ(cell->m_Size.width, c.width) << c.lookup;
    // The stored name is lower-cased too, whatever the file used.
    EXPECT_EQ(cell->m_CellName, LowerAscii(c.lookup));
  }
  // Eight blocks with eight different keys; "junk" and "stray" outside them add nothing.
  EXPECT_EQ(lib.m_CellHash.size(), 8u);
  // A block with no pins is valid and leaves an empty table.
  EXPECT_TRUE(lib.FindCell("nand_x4")->m_PortHash.empty());
}

TEST(Lib, PinsAreNumberedInOrderAndLookedUpIgnoringCase) {
  TempDir dir("lib");
  CLib lib;
  ReadLibText(lib, dir, "MODULE NAND_X1 3 5 in1 INPUT In2 input OUT Output ENDMODULE\n");
  CCell* cell = lib.FindCell("nand_x1");
  ASSERT_NE(cell, nullptr);
  // Pin numbers start at 1, so -1 for an unknown pin cannot be mistaken for one.
  EXPECT_EQ(cell->FindPortNum("in1"), 1);
  EXPECT_EQ(cell->FindPortNum("IN2"), 2);
  EXPECT_EQ(cell->FindPortNum("OUT"), 3);
  EXPECT_EQ(cell->FindPortNum("in3"), -1);
  // Direction words are read in any letter case.
  EXPECT_EQ(cell->m_PortHash.at("in1").first->m_Direction, PinDir::Input);
  EXPECT_EQ(cell->m_PortHash.at("in2").first->m_Direction, PinDir::Input);
  EXPECT_EQ(cell->m_PortHash.at("out").first->m_Direction, PinDir::Output);
  EXPECT_EQ(cell->m_PortHash.at("in2").first->m_PortName, "in2");
}

TEST(Lib, FileWithoutBlocksGivesEmptyLibrary) {
  TempDir dir("lib");
  CLib lib;
  ReadLibText(lib, dir, "nothing here\n");
  EXPECT_TRUE(lib.m_CellHash.empty());
}

TEST(Lib, MalformedBlocksNameTheLine) {
  EXPECT_EQ(ErrorOf("MODULE A_X1 3 5 ENDMODULE\nMODULE B_X1\n 3x 5\nENDMODULE\n"),
            ":3: expected the width of cell B_X1, found \"3x\"");
  EXPECT_EQ(ErrorOf("MODULE B_X1 3 high ENDMODULE\n"), ":1: expected the height of cell B_X1, found \"high\"");
  // A missing ENDMODULE is reported at the line of the block's MODULE instead, even though the
  // text runs out further down.
  EXPECT_EQ(ErrorOf("\nMODULE B_X1 3 5\n in1 input\n"),
            ":2: cell B_X1 has no ENDMODULE (expected a pin name or ENDMODULE)");
  EXPECT_EQ(ErrorOf("MODULE B_X1 3 5 in1\n"), ":1: cell B_X1 has no ENDMODULE (expected the direction of pin in1)");
  EXPECT_EQ(ErrorOf("MODULE B_X1 3 5 in1 input\nMODULE C_X1 3 5 ENDMODULE\n"),
            ":1: cell B_X1 has no ENDMODULE before the next MODULE");
  EXPECT_EQ(ErrorOf("MODULE B_X1"), ":1: cell B_X1 has no ENDMODULE (expected a cell width)");
  // A pin's direction is input or output; the line is the direction word's.
  for (const char* word : {"inout", "in", "outputs", "ENDMODULE"})
    EXPECT_EQ(ErrorOf("MODULE B_X1 3 5\n in1 input\n out\n " + std::string(word) + "\nENDMODULE\n"),
              ":4: expected the direction of pin out of cell B_X1, input or output, found \"" + std::string(word) + "\"");
}

TEST(Lib, MissingFileMessage) {
  CLib lib;
  CReadLib_1 reader(&lib);
  try {
    reader.ReadLib("./no/such.lib");
    FAIL();
  } catch (const CError& e) {
    EXPECT_STREQ(e.what(), "can't open file ./no/such.lib");
    // This error goes to standard output, unlike those of the netlist reader, which carry
    // ErrStream::Err.
    EXPECT_EQ(e.Stream(), ErrStream::Out);
    EXPECT_EQ(e.Status(), 1);
  }
}

// The shipped library: every kind and size the netlists use, one row height,
// and footprints that grow with drive strength.
TEST(Lib, ShippedFinfetLibraryIsComplete) {
  CLib lib;
  CReadLib_1 reader(&lib);
  ASSERT_TRUE(reader.ReadLib(testutil::SourcePath("examples/LIB/finfet22.lib")));
  // The flip-flop's height serves as the row height that the sized gates must match exactly.
  const float row = lib.FindCell("dff")->m_Size.height;
  for (const char* kind : {"nand", "nor", "not"}) {
    // Reset for each kind, so widths must grow from size 1 to 16 within a kind but are not
    // compared between kinds.
    float prev = 0;
    for (int size : {1, 2, 4, 8, 16}) {
      const std::string key = std::string(kind) + "_x" + std::to_string(size);
      CCell* cell = lib.FindCell(key);
      ASSERT_NE(cell, nullptr) << key;
      EXPECT_EQ(cell->m_Size.size, size);
      EXPECT_EQ(cell->m_Size.height, row) << key;
      EXPECT_GT(cell->m_Size.width, prev) << key;
      prev = cell->m_Size.width;
      EXPECT_EQ(cell->FindPortNum("in1"), 1);
      // The output is numbered after the inputs: a NOT has one input, so out is 2; NAND and NOR
      // have two, so it is 3.
      EXPECT_EQ(cell->FindPortNum("out"), std::string(kind) == "not" ? 2 : 3);
    }
  }
  EXPECT_EQ(lib.FindCell("dff")->FindPortNum("out"), 2);
  ASSERT_NE(lib.FindCell("pad"), nullptr);
}
