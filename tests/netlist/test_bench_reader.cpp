#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <vector>

#include "netlist/ckt.h"
#include "common/error.h"
#include "netlist/bench_reader.h"
#include "netlist/lib.h"
#include "support/testutil.h"

using testutil::TempDir;
using testutil::WriteFile;

namespace {

// How the netlist's lines are parsed: threads side by side, in runs of about
// pieceBytes bytes (0: the reader's own setting).
struct Parse {
  int threads = 0;
  std::size_t pieceBytes = 0;
};

// Reads a size file and a netlist given as text into ckt; returns what the
// reader printed on standard error.
std::string Load(CCkt& ckt, const std::string& bench, const std::string& gates = "", Parse parse = {}) {
  TempDir dir("readckt");
  WriteFile(dir / "t.bench", bench);
  WriteFile(dir / "t.bench.gates", gates);
  testing::internal::CaptureStderr();
  CReadCkt_1 reader(&ckt);
  if (parse.threads) reader.SetParseThreads(parse.threads, parse.pieceBytes);
  try {
    EXPECT_TRUE(reader.ReadGateSize(dir / "t.bench.gates"));
    reader.AddFilename(dir / "t.bench");
    EXPECT_TRUE(reader.ReadNetlist(dir / "t.bench"));
  } catch (...) {
    testing::internal::GetCapturedStderr();
    throw;
  }
  return testing::internal::GetCapturedStderr();
}

// The message of the CError a netlist/size pair raises, with the folder cut off.
std::string ErrorOf(const std::string& bench, const std::string& gates = "", Parse parse = {}) {
  CCkt ckt(nullptr);
  try {
    Load(ckt, bench, gates, parse);
  } catch (const CError& e) {
    EXPECT_EQ(e.Stream(), ErrStream::Err);
    EXPECT_EQ(e.Status(), 1);
    std::string msg = e.what();
    return msg.substr(msg.rfind('/', msg.find(':')) + 1);
  }
  return "no error";
}

// Lists a net's connections in stored order. A gate pin appears as "G22.in1"; a pad has a null
// m_ConnInst and appears by its port name alone.
std::vector<std::string> ConnNames(CNet* net) {
  std::vector<std::string> names;
  for (auto& c : net->m_NetConn)
    names.push_back((c->m_ConnInst ? c->m_ConnInst->m_InstName + "." : std::string()) + c->m_ConnPort->m_PortName);
  return names;
}

}  // namespace

TEST(ReadCkt, BuildsTheNamedStructure) {
  CCkt ckt(nullptr);
  Load(ckt, "INPUT(G1)\nINPUT(G3)\nOUTPUT(G22)\nG22 = NAND(G1, G3)\n", "G22 nand_x2\n");
  CInst* g22 = ckt.FindInst("G22");
  ASSERT_NE(g22, nullptr);
  EXPECT_EQ(g22->m_CellType, "NAND");
  EXPECT_EQ(g22->m_fGateSize, 2);
  EXPECT_EQ(g22->m_iInPinNum, 2);
  ASSERT_NE(g22->m_pDrvPort, nullptr);
  EXPECT_EQ(g22->m_pDrvPort->m_PortName, "out");
  EXPECT_EQ(ckt.FindNet("netG1")->GetNetDrv(), ckt.FindPI("G1"));
  EXPECT_EQ(ckt.FindNet("netG3")->GetNetDrv(), ckt.FindPI("G3"));
  EXPECT_EQ(ckt.FindNet("netG22")->GetNetDrv(), g22->FindPort("out"));
  // Connections are stored newest first, so POG22 in front shows that the pad joined the net after
  // the gate's output pin, although its OUTPUT line comes earlier.
  EXPECT_EQ(ConnNames(ckt.FindNet("netG22")), (std::vector<std::string>{"POG22", "G22.out"}));
  EXPECT_EQ(ConnNames(ckt.FindNet("netG1")), (std::vector<std::string>{"G22.in1", "G1"}));
  EXPECT_EQ(ConnNames(ckt.FindNet("netG3")), (std::vector<std::string>{"G22.in2", "G3"}));
  EXPECT_EQ(g22->FindPort("in1")->m_Conn->m_ConnNet, ckt.FindNet("netG1"));
  EXPECT_EQ(ckt.FindPO("POG22")->m_Direction, PinDir::Output);
  EXPECT_EQ(ckt.FindPI("G1")->m_Direction, PinDir::Input);
  EXPECT_EQ(g22->FindPort("in2")->m_Direction, PinDir::Input);
  EXPECT_EQ(g22->m_pDrvPort->m_Direction, PinDir::Output);
  // One net per signal: netG1, netG3 and netG22. The pad POG22 shares netG22 and adds none.
  EXPECT_EQ(ckt.m_NetHash.size(), 3u);
}

TEST(ReadCkt, PlaceholdersRepeatedFaninsAndFlipFlops) {
  CCkt ckt(nullptr);
  const std::string err = Load(ckt,
                               "INPUT(A)\nOUTPUT(Q)\n"
                               "Q = DFF(N)\n"       // N is read before its own line
                               "N = NAND(A, A)\n"   // same signal twice
                               "M = NOT(Q)\n",
                               "Q dff_x8\nN nand_x4\nM not\n");
  // "M not" has a second word, so it counts as a size entry even without a number and brings no
  // warning. OUTPUT(Q) stands before Q's gate line, so there is no warning about a late output
  // either.
  EXPECT_EQ(err, "");
  CInst* n = ckt.FindInst("N");
  EXPECT_EQ(n->m_CellType, "NAND");
  EXPECT_EQ(n->m_fGateSize, 4);
  // NAND(A, A) must give two separate pins on one net, not one merged pin.
  EXPECT_EQ(n->FindPort("in1")->m_Conn->m_ConnNet, n->FindPort("in2")->m_Conn->m_ConnNet);
  // The input A plus in1 and in2 of N make three connections; the repeated fan-in is not dropped.
  EXPECT_EQ(ckt.FindNet("netA")->m_NetConn.size(), 3u);
  EXPECT_EQ(ckt.FindInst("Q")->m_fGateSize, 1);  // a flip-flop is always size 1
  EXPECT_EQ(ckt.FindInst("M")->m_fGateSize, 1);  // "not" carries no number
  // The names are from the view of the logic between flip-flops: a path ends at the flip-flop's
  // input, found as a DffPO, and starts again at its output, found as a DffPI.
  EXPECT_EQ(ckt.FindDffPO("Q", "in1"), ckt.FindInst("Q")->FindPort("in1"));
  EXPECT_EQ(ckt.FindDffPI("Q", "out"), ckt.FindInst("Q")->FindPort("out"));
  EXPECT_EQ(ckt.m_DffPIHash.size(), 1u);
  EXPECT_EQ(ckt.m_DffPOHash.size(), 1u);
}

TEST(ReadCkt, WhiteSpaceAnywhereReadsLikeTheWellFormedLine) {
  // The same circuit three times: plain, with blanks and tabs moved about, and with carriage
  // returns and a trailing comment.
  const char* forms[] = {
      "INPUT(G1)\nINPUT(G3)\nOUTPUT(G10)\nG10 = NAND(G1, G3)\n",
      "INPUT (G1)\n  INPUT( G3 )\t\nOUTPUT\t(G10)\nG10=NAND(G1,G3)\n",
      "INPUT(G1)\r\nINPUT(G3)\r\nOUTPUT(G10)\r\n G10 =NAND ( G1 ,G3 ) # trailing comment\r\n",
  };
  for (const char* bench : forms) {
    CCkt ckt(nullptr);
    Load(ckt, bench, "G10 nand_x1\n");
    // A blank, tab or carriage return left in the name would make this lookup return null. The
    // assertion stops the test here, before later lines use the pointers.
    ASSERT_NE(ckt.FindPI("G1"), nullptr) << bench;
    ASSERT_NE(ckt.FindPI("G3"), nullptr) << bench;
    EXPECT_EQ(ckt.m_InstHash.size(), 1u) << bench;
    CInst* g = ckt.FindInst("G10");
    ASSERT_NE(g, nullptr) << bench;
    EXPECT_EQ(g->m_CellType, "NAND");
    EXPECT_EQ(g->FindPort("in2")->m_Conn->m_ConnNet->GetNetDrv(), ckt.FindPI("G3")) << bench;
    // The pad POG10 and the pin G10.out. A name read differently on the OUTPUT line and the gate
    // line would split them over two nets.
    EXPECT_EQ(ckt.FindNet("netG10")->m_NetConn.size(), 2u) << bench;
  }
}

TEST(ReadCkt, GateSizes) {
  CCkt ckt(nullptr);
  // The extra words after D's first entry and the empty line raise no error.
  const std::string err = Load(ckt, "INPUT(I)\nA = NOT(I)\nB = NOT(I)\nC = NOT(I)\nD = NOT(I)\nE = NOT(I)\nF = NOT(I)\n",
                               "A not_x16\nB x0\nC\n\nD not_x8 extra words\nE nand_xq\nD not_x2\nF\tnot_x4\n");
  EXPECT_EQ(ckt.FindInst("A")->m_fGateSize, 16);
  // x0 falls back to size 1 without a warning, whereas x3 and x32 are refused in the error cases
  // below.
  EXPECT_EQ(ckt.FindInst("B")->m_fGateSize, 1);
  EXPECT_EQ(ckt.FindInst("D")->m_fGateSize, 2);  // the last entry wins
  // The same silent fallback applies when no number follows the x, as in "nand_xq".
  EXPECT_EQ(ckt.FindInst("E")->m_fGateSize, 1);
  // C has a one-word line and F's line is the single word "F\tnot_x4": both take size 1 with a warning.
  EXPECT_EQ(ckt.FindInst("C")->m_fGateSize, 1);
  EXPECT_EQ(ckt.FindInst("F")->m_fGateSize, 1);
  // Comparing the whole text also proves that B, D and E bring no warning.
  EXPECT_EQ(err,
            "warning: gate C has no size in the gate-size file; it takes size 1\n"
            "warning: gate F has no size in the gate-size file; it takes size 1\n");
}

TEST(ReadCkt, ErrorsNameFileLineAndWhat) {
  struct Case {
    const char* bench;
    const char* gates;
    const char* message;
  } cases[] = {
      {"INPUT(A)\nB = NOT(A)\n", "B not_x3\n", "t.bench.gates:1: gate B has size 3; expected 1, 2, 4, 8 or 16 (\"not_x3\")"},
      {"INPUT(A)\nB = NOT(A)\n", "\nB not_x32\n", "t.bench.gates:2: gate B has size 32; expected 1, 2, 4, 8 or 16 (\"not_x32\")"},
      {"INPUT(A)\nB = NOT(A)\n", " B not_x2\n", "t.bench.gates:1: expected a gate name at the start of the line"},
      {"# c\n\nINPUT(A)\nB NOT(A)\n", "", "t.bench:4: expected INPUT(name), OUTPUT(name) or name = GATE(fan-in, ...), found \"B NOT(A)\""},
      {"INPUT(A)\nINPUT(A, B)\n", "", "t.bench:2: expected INPUT(name), OUTPUT(name) or name = GATE(fan-in, ...), found \"INPUT(A, B)\""},
      {"INPUT(A)\nB = NOT(A) junk\n", "", "t.bench:2: expected INPUT(name), OUTPUT(name) or name = GATE(fan-in, ...), found \"B = NOT(A) junk\""},
      {"INPUT(A)\nB = NOT()\n", "", "t.bench:2: expected INPUT(name), OUTPUT(name) or name = GATE(fan-in, ...), found \"B = NOT()\""},
      {"INPUT(A)\nB = NAND(A, \n", "", "t.bench:2: expected INPUT(name), OUTPUT(name) or name = GATE(fan-in, ...), found \"B = NAND(A, \""},
      {"input(A)\n", "", "t.bench:1: expected INPUT(name), OUTPUT(name) or name = GATE(fan-in, ...), found \"input(A)\""},
      {"INPUT(A)\nB = NOT(A)\nB = NOT(A)\n", "", "t.bench:3: gate B is defined twice"},
      {"INPUT(A)\nA = NOT(A)\n", "", "t.bench:2: gate A drives a primary input"},
      {"B = NOT(A)\nINPUT(A)\n", "", "t.bench:2: primary input A is declared after a gate that reads it"},
      {"B = NOT(C)\nC = NOT(B)\nINPUT(B)\n", "", "t.bench:3: primary input B is also driven by a gate"},
      // Gates, inputs and output pads ("PO" + signal) share one name space.
      {"INPUT(POa)\nINPUT(b)\nOUTPUT(a)\na = NOT(b)\n", "",
       "t.bench:3: primary output a (pad POa) clashes with primary input POa on line 1"},
      {"OUTPUT(a)\nINPUT(POa)\n", "", "t.bench:2: primary input POa clashes with primary output a (pad POa) on line 1"},
      {"INPUT(b)\nPOa = NOT(b)\nOUTPUT(a)\n", "",
       "t.bench:3: primary output a (pad POa) clashes with signal POa on line 2"},
      {"INPUT(b)\nOUTPUT(a)\nPOa = NOT(b)\n", "",
       "t.bench:3: gate POa clashes with primary output a (pad POa) on line 2"},
      {"INPUT(b)\nOUTPUT(a)\nc = NAND(b, POa)\n", "",
       "t.bench:3: signal POa clashes with primary output a (pad POa) on line 2"},
      // Kinds and fan-ins the models do not cover are refused at their line.
      {"INPUT(11)\nINPUT(7)\n\n19 = AND(11, 7)\n", "",
       "t.bench:4: gate 19 is of kind AND; the gate kinds are NAND, NOR, NOT and DFF: tools/prepare-circuit "
       "maps a circuit onto them"},
      {"INPUT(a)\nb = nand(a, a)\n", "",
       "t.bench:2: gate b is of kind nand; the gate kinds are NAND, NOR, NOT and DFF: tools/prepare-circuit "
       "maps a circuit onto them"},
      {"INPUT(a)\nINPUT(b)\nINPUT(c)\nd = NAND(a, b, c)\n", "",
       "t.bench:4: gate d (NAND) has 3 inputs; the gates have one or two: tools/prepare-circuit maps a "
       "circuit onto them"},
      // An undriven signal is named at the first line that reads it.
      {"INPUT(A)\nOUTPUT(B)\nC = NOT(A)\nB = NAND(A, X)\nD = NOT(X)\n", "",
       "t.bench:4: signal X is read by gate B but neither a primary input nor driven by a gate; expected INPUT(X) "
       "or a gate line driving it"},
      // Three new names a line outgrow the name table sized by the line count:
      // names met before it grew are still found (h1 is driven at the end).
      {"g1 = NAND(h1, k1)\ng2 = NAND(h2, k2)\ng3 = NAND(h3, k3)\ng4 = NAND(h4, k4)\ng5 = NAND(h5, k5)\n"
       "h1 = NOT(g5)",
       "", "t.bench:1: signal k1 is read by gate g1 but neither a primary input nor driven by a gate; expected "
           "INPUT(k1) or a gate line driving it"},
  };
  // Lines parsed side by side in runs of a line or two: the same first fault.
  for (const Parse& parse : {Parse{}, Parse{1, 1}, Parse{4, 12}})
    for (const Case& c : cases)
      EXPECT_EQ(ErrorOf(c.bench, c.gates, parse), c.message) << c.bench << " threads " << parse.threads;
}

// The circuit as text: every gate with its kind, size, pin counts, driving pin
// and pins, every pin with the connections of its net in their order; every
// net with its driver.
std::string Dump(const CCkt& ckt) {
  std::string out;
  for (const auto& [name, inst] : ckt.m_InstHash) {
    out += name + " " + inst->m_CellType + " " + std::to_string(inst->m_fGateSize) + " " +
           std::to_string(inst->m_iInPinNum) + "/" + std::to_string(inst->m_iUnActPInCnt) + " " +
           (inst->m_pDrvPort ? inst->m_pDrvPort->m_PortName : "-") + ":";
    for (const auto& [pin, port] : inst->GetPortHash()) {
      out += " " + pin + "[";
      if (port->m_Conn)
        for (const std::string& c : ConnNames(port->m_Conn->m_ConnNet)) out += c + " ";
      out += "]";
    }
    out += "\n";
  }
  for (const auto& [name, net] : ckt.m_NetHash) {
    const CPort* drv = net->GetNetDrv();
    out += name + " <- " + (drv ? drv->m_PortName : "-") + (drv && drv->m_Conn ? "" : " unjoined") + "\n";
  }
  return out;
}

TEST(ReadCkt, LinesParsedSideBySideBuildTheSameCircuit) {
  // A few thousand lines: chains that read signals defined pieces later,
  // outputs declared before and after their gates, gates reading their own
  // output, comments, blank lines and CRLF endings, gates without a size
  // entry, flip-flops. One thread builds line by line; three threads or more
  // plan the objects and make them side by side.
  std::string bench = "# generated\nINPUT(i0)\nINPUT(i1)\n";
  std::string gates;
  for (int k = 0; k < 3000; ++k) {
    const std::string g = "g" + std::to_string(k);
    const std::string a = k < 2 ? "i" + std::to_string(k) : "g" + std::to_string(k - 2);
    const std::string b = "g" + std::to_string((k * 7 + 11) % 3000);
    if (k % 97 == 0) bench += "OUTPUT(" + g + ")\n";
    if (k % 13 == 0) bench += "\n  # comment " + g + "\r\n";
    if (k % 50 == 7)
      bench += g + " = DFF(" + a + ")\n";
    else if (k % 500 == 3)
      bench += g + " = NAND(" + g + ", " + a + ")\n";  // reads its own output
    else if (k % 500 == 9)
      bench += g + " = NOR(" + a + ", " + g + ")\n";
    else if (k % 3 == 0)
      bench += g + " = NOT(" + a + ")\r\n";
    else
      bench += g + " =  " + (k % 2 ? "NAND" : "NOR") + "(" + a + ", " + b + ")\n";
    if (k % 89 == 5) bench += "OUTPUT(" + g + ")\n";
    if (k % 11 != 4) gates += g + " x" + std::to_string(1 << (k % 5)) + "\n";
  }
  // The warnings without the temporary folder, which differs between reads.
  auto warnings = [&](CCkt& ckt, Parse parse) {
    return std::regex_replace(Load(ckt, bench, gates, parse), std::regex("[^ ]*/t\\.bench"), "t.bench");
  };
  CCkt one(nullptr);
  const std::string warnOne = warnings(one, Parse{1, 1 << 20});
  ASSERT_NE(warnOne.find("warning: gate g4 has no size"), std::string::npos);
  ASSERT_NE(warnOne.find("primary output g5 is declared after"), std::string::npos);
  for (const Parse& parse : {Parse{4, 64}, Parse{3, 1000}, Parse{2, 1}}) {
    CCkt many(nullptr);
    EXPECT_EQ(warnings(many, parse), warnOne) << parse.pieceBytes;
    EXPECT_EQ(Dump(many), Dump(one)) << parse.pieceBytes;
  }
}

TEST(ReadCkt, MissingFilesAreReportedOnStandardError) {
  CCkt ckt(nullptr);
  CReadCkt_1 reader(&ckt);
  try {
    reader.ReadGateSize("nowhere/x.bench.gates");
    // Reached only if the call returns. FAIL leaves the test body, so the netlist half is then
    // skipped.
    FAIL();
  } catch (const CError& e) {
    EXPECT_STREQ(e.what(), "unable to open gate file nowhere/x.bench.gates");
    EXPECT_EQ(e.Stream(), ErrStream::Err);
  }
  try {
    // The same reader is used again, so a failed size read must leave it able to report the
    // missing netlist as well.
    reader.ReadNetlist("nowhere/x.bench");
    FAIL();
  } catch (const CError& e) {
    EXPECT_STREQ(e.what(), "unable to open ckt file nowhere/x.bench");
    EXPECT_EQ(e.Stream(), ErrStream::Err);
  }
}

TEST(ReadCkt, LateOutputIsKeptAndWarned) {
  CCkt ckt(nullptr);
  // B's gate line comes before both OUTPUT lines, and the second OUTPUT(B) repeats the first.
  // Neither is an error.
  const std::string err = Load(ckt, "INPUT(A)\nB = NAND(A, A)\nOUTPUT(B)\nOUTPUT(B)\n", "B nand_x1\n");
  EXPECT_NE(err.find("primary output B is declared after the gate that drives it"), std::string::npos) << err;
  // The late pad exists but is tied to no net, which is why the clean-up below removes it.
  EXPECT_EQ(ckt.FindPO("POB")->m_Conn, nullptr);
  ckt.RemoveNoConnPIPO();
  EXPECT_EQ(ckt.FindPO("POB"), nullptr);
}

// A gate's kind is resolved from its exact name when its line is read. DFF alone
// is a flip-flop (its pins become break points); a name that only contains DFF,
// or a kind in another letter case, is no kind and is refused at its line.
TEST(ReadCkt, GateKindsResolveByExactNameAndOnlyDffIsAFlipFlop) {
  // An empty kind marks a name that must be refused.
  const struct {
    const char* name;
    std::optional<GateKind> kind;
  } cases[] = {{"NAND", GateKind::Nand}, {"NOR", GateKind::Nor}, {"NOT", GateKind::Not},
               {"DFF", GateKind::Dff},   {"SDFF", std::nullopt},  {"DFFX", std::nullopt},
               {"dff", std::nullopt},    {"Dff", std::nullopt}};
  for (const auto& c : cases) {
    const std::string kind = c.name;
    const std::string bench = "INPUT(a)\nOUTPUT(q)\n\nq = " + kind + "(a)\n";
    if (!c.kind) {
      EXPECT_EQ(ErrorOf(bench), "t.bench:4: gate q is of kind " + kind +
                                    "; the gate kinds are NAND, NOR, NOT and DFF: tools/prepare-circuit maps a "
                                    "circuit onto them");
      continue;
    }
    CCkt ckt(nullptr);
    // The size entry "x1" names no kind, so the same text serves for each accepted kind.
    Load(ckt, bench, "q x1\n");
    const CInst* q = ckt.FindInst("q");
    ASSERT_NE(q, nullptr) << kind;
    EXPECT_EQ(q->Kind(), c.kind) << kind;
    EXPECT_EQ(q->m_CellType, kind);
    const bool flipFlop = *c.kind == GateKind::Dff;
    EXPECT_EQ(q->IsFlipFlop(), flipFlop) << kind;
    EXPECT_EQ(ckt.FindDffPO("q", "in1") != nullptr, flipFlop) << kind;
    EXPECT_EQ(ckt.FindDffPI("q", "out") != nullptr, flipFlop) << kind;
    // A flip-flop's key carries no size. For the others the kind is lower-cased and the size
    // added: NAND with size 1 gives "nand_x1".
    EXPECT_EQ(InstCellKey(*q), flipFlop ? "dff" : LowerAscii(kind) + "_x1");
  }
}

// The shipped sequential example: flip-flops break every path, and an output
// driven by a flip-flop stays connected.
TEST(ReadCkt, SequentialExampleBreaksPathsAtFlipFlops) {
  CCkt ckt(nullptr);
  CReadCkt_1 reader(&ckt);
  testing::internal::CaptureStderr();
  reader.ReadGateSize(testutil::SourcePath("examples/DATA/cnt2/cnt2.bench.gates"));
  reader.ReadNetlist(testutil::SourcePath("examples/DATA/cnt2/cnt2.bench"));
  // Both shipped files must read without a warning, so each gate has a size entry and no output is
  // declared late.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ckt.RemoveNoConnPIPO();
  // std::map iterates in key order, so the expected lists are written sorted and need no sorting
  // here.
  auto keys = [](const std::map<std::string, CPort*>& m) {
    std::vector<std::string> k;
    for (auto& e : m) k.push_back(e.first);
    return k;
  };
  // A key is the gate name followed directly by the pin name: Q0 and out give "Q0out".
  EXPECT_EQ(keys(ckt.m_DffPIHash), (std::vector<std::string>{"Q0out", "Q1out"}));
  EXPECT_EQ(keys(ckt.m_DffPOHash), (std::vector<std::string>{"Q0in1", "Q1in1"}));
  EXPECT_EQ(ckt.GetTotalPads(), 5);
  // Checked after RemoveNoConnPIPO, so the pad of the flip-flop's output Q0 has survived the
  // clean-up with its net.
  EXPECT_EQ(ckt.FindPO("POQ0")->m_Conn->m_ConnNet, ckt.FindNet("netQ0"));
  EXPECT_EQ(ckt.FindInst("CO")->m_fGateSize, 4);
  EXPECT_EQ(ckt.FindInst("D0")->m_CellType, "NOR");
  EXPECT_EQ(ckt.GetTotalNodes(), 16);
}

// A name that merely starts with "PO" is an ordinary name as long as no output
// pad has it.
TEST(ReadCkt, NamesStartingWithPOWithoutAClash) {
  CCkt ckt(nullptr);
  // The one output pad is POb. POa and POc would clash only if a or c were declared as outputs.
  Load(ckt, "INPUT(POa)\nOUTPUT(b)\nb = NOT(POa)\nPOc = NOT(b)\n", "b not_x1\nPOc not_x1\n");
  // In order of joining: b's own output pin, then the pad, then POc's input when the next line
  // reads b. Newest first reverses this.
  EXPECT_EQ(ConnNames(ckt.FindNet("netb")), (std::vector<std::string>{"POc.in1", "POb", "b.out"}));
  EXPECT_EQ(ckt.FindNet("netPOa")->GetNetDrv(), ckt.FindPI("POa"));
}
