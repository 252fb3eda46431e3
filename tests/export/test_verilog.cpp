// Structural Verilog of a circuit over the Liberty cells.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "common/error.h"
#include "export/verilog.h"
#include "netlist/ckt.h"
#include "support/design_fixture.h"
#include "support/testutil.h"

namespace {

struct Circuit {
  // Declared before design, so the folder exists before loading and is removed only after the
  // design is destroyed.
  testutil::TempDir dir{"verilog"};
  std::unique_ptr<CDesign> design;
  Circuit(const std::string& bench, const std::string& gates) {
    testutil::WriteFile(dir / "t.bench", bench);
    testutil::WriteFile(dir / "t.bench.gates", gates);
    // Both files must be on disk by now, because the design is loaded from the folder.
    design = CDesign::Load(testdesign::InFolder(dir.path().string(), "t"));
  }
  std::string Write() {
    std::ostringstream os;
    WriteVerilog(os, design->Ckt(), "top");
    return os.str();
  }
};

}  // namespace

// The expected lines cover the naming rules together. Input 1 isn't a plain Verilog identifier and
// is escaped, and clk appears as a port although the bench text declares none. Outputs are listed
// as POq, POz, the reverse of their declaration. Gate w reads the flip-flop through the port name
// POq, and v, which drives nothing, has no .out connection.
TEST(Verilog, CellsPinsPortsAndTheFlipFlopClock) {
  Circuit c("INPUT(1)\nINPUT(b)\nOUTPUT(z)\nOUTPUT(q)\nn1 = NAND(1, b)\nz = NOT(n1)\nq = DFF(n1)\n"
            "w = NOR(q, b)\nv = NOT(w)\n",
            "n1 nand_x4\nz not_x2\nw nor_x16\nv not_x1\n");
  const std::string v = c.Write();
  for (const char* line : {"module top (\n  \\1 ,\n  b,\n  clk,\n  POq,\n  POz\n);\n", "  input \\1 ;\n",
                           "  input clk;\n", "  output POq;\n", "  output POz;\n", "  wire netn1;\n",
                           "  wire netw;\n", "  NAND_X4 n1 (.in1(\\1 ), .in2(b), .out(netn1));\n",
                           "  NOT_X2 z (.in1(netn1), .out(POz));\n",
                           "  DFF q (.in1(netn1), .out(POq), .ck(clk));\n",
                           "  NOR_X16 w (.in1(POq), .in2(b), .out(netw));\n",
                           "  NOT_X1 v (.in1(netw));\n", "endmodule\n"})
    EXPECT_NE(v.find(line), std::string::npos) << line << "\n" << v;
  // A net that carries a port is that port, not a wire of its own.
  EXPECT_EQ(v.find("wire netz"), std::string::npos);
  EXPECT_EQ(v.find("wire netq"), std::string::npos);
}

TEST(Verilog, ClockPortAvoidsTakenNamesAndIdentifiersAreEscaped) {
  // The primary input already holds the name clk, so the clock port becomes clk_. The gates text
  // can be empty here, as the only gate is the flip-flop.
  Circuit c("INPUT(clk)\nOUTPUT(q)\nq = DFF(clk)\n", "");
  EXPECT_NE(c.Write().find("DFF q (.in1(clk), .out(POq), .ck(clk_));"), std::string::npos) << c.Write();
  EXPECT_EQ(VerilogId("G10"), "G10");
  EXPECT_EQ(VerilogId("_a$1"), "_a$1");
  // An escaped identifier runs up to the next white space, so the trailing blank is part of the
  // result and must be kept.
  EXPECT_EQ(VerilogId("10"), "\\10 ");
  EXPECT_EQ(VerilogId("a.b"), "\\a.b ");
}

TEST(Verilog, RefusesWhatTheCellsCannotExpress) {
  // A one-input NAND; then a net carrying both a primary input and a primary
  // output (the bench reader never makes one, the circuit model allows it).
  Circuit nand1("INPUT(a)\nOUTPUT(z)\nz = NAND(a)\n", "z nand_x1\n");
  Circuit shared("INPUT(a)\nOUTPUT(z)\nz = NOT(a)\n", "z not_x1\n");
  CNet* net = shared.design->Ckt().FindNet("neta");
  // The net of input a now carries the output port POa as well, so no single port name can stand
  // for it.
  net->InsertConn(net, nullptr, shared.design->Ckt().InsertPO("POa"), false);
  // Each message must name the offending gate or net, not merely report a failure.
  const std::pair<Circuit*, const char*> cases[] = {{&nand1, "gate z"}, {&shared, "net neta"}};
  for (const auto& k : cases) {
    try {
      k.first->Write();
      // Unlike FAIL, this doesn't leave the test, so the second case still runs when the first one
      // isn't refused.
      ADD_FAILURE() << k.second;
    } catch (const CError& e) {
      EXPECT_NE(std::string(e.what()).find(k.second), std::string::npos) << e.what();
    }
  }
}
