/*
 * Checks the in-memory circuit directly, building nets, gates and pads by hand instead of reading
 * a netlist. The smaller cases create objects through a circuit or on their own, join pins to nets
 * where the check needs it, and compare the derived state: drivers, pin counts, flip-flop tables,
 * cell keys and distances. The last case hands over ready-made objects in bulk and compares the
 * resulting name tables with a sorted, duplicate-free list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "netlist/ckt.h"
#include "netlist/lib.h"

TEST(Ckt, ConnectionsAreListedNewestFirst) {
  CCkt ckt(nullptr);
  CNet* net = ckt.InsertNet("netA", external);
  CPort* a = ckt.InsertPI("A");
  CInst* g1 = ckt.InsertInst("G1", GateKind::Not);
  CInst* g2 = ckt.InsertInst("G2", GateKind::Not);
  CPort* p1 = g1->Insert("in1", PinDir::Input);
  CPort* p2 = g2->Insert("in1", PinDir::Input);
  // A null instance marks the port as a pad rather than a gate pin; the final true makes it the
  // net's driver, which GetNetDrv then returns.
  net->InsertConn(net, nullptr, a, true);
  net->InsertConn(net, g1, p1, false);
  CConn* last = net->InsertConn(net, g2, p2, false);
  ASSERT_EQ(net->m_NetConn.size(), 3u);
  EXPECT_EQ(net->m_NetConn.front().get(), last);
  EXPECT_EQ(net->m_NetConn.back()->m_ConnPort, a);
  EXPECT_EQ(net->GetNetDrv(), a);
  EXPECT_EQ(p1->m_Conn->m_ConnInst, g1);
  EXPECT_EQ(net->GetDelay("G1-in1"), 0.0f);  // missing entries read as zero
}

TEST(Ckt, InstancePortsCountInputsAndTrackTheDriver) {
  CInst inst("G", GateKind::Nand);
  inst.Insert("in1", PinDir::Input);
  inst.Insert("in2", PinDir::Input);
  CPort* out = inst.Insert("out", PinDir::Output);
  EXPECT_EQ(inst.GetInPinNum(), 2);
  EXPECT_EQ(inst.m_pDrvPort, out);
  EXPECT_EQ(inst.m_fGateSize, 1);
  // Two input pins start the count at 2: the first call leaves 1 and returns true, the second
  // leaves 0 and returns false. The output pin is not counted.
  EXPECT_TRUE(inst.DecUncalcPinCnt());
  EXPECT_FALSE(inst.DecUncalcPinCnt());
  EXPECT_EQ(inst.GetActPInCnt(), 0);
}

TEST(Ckt, FlipFlopBreakPointsCleanUpAndOutputLoad) {
  CCkt ckt(nullptr);
  // S is a flip-flop: its pins become break points, N's do not.
  CInst* s = ckt.InsertInst("S", GateKind::Dff);
  CPort* sin = s->Insert("in1", PinDir::Input);
  CPort* sout = s->Insert("out", PinDir::Output);
  ckt.InsertInst("N", GateKind::Nand)->Insert("in1", PinDir::Input);
  CPort* used = ckt.InsertPI("A");
  ckt.InsertPI("B");  // unconnected
  CPort* po = ckt.InsertPO("POS");
  ckt.InsertPO("POX");  // unconnected
  CNet* ns = ckt.InsertNet("netS", external);
  ns->InsertConn(ns, s, sout, true);
  ns->InsertConn(ns, nullptr, po, false);
  CNet* na = ckt.InsertNet("netA", external);
  na->InsertConn(na, nullptr, used, true);
  na->InsertConn(na, s, sin, false);

  // Runs after the pins exist, since it collects them from the gates. A flip-flop's input ends a
  // path and so is filed with the outputs, while its output starts one and is filed with the
  // inputs.
  ckt.MakeUpDffHash();
  EXPECT_EQ(ckt.FindDffPO("S", "in1"), sin);
  EXPECT_EQ(ckt.FindDffPI("S", "out"), sout);
  EXPECT_EQ(ckt.FindDffPI("N", "in1"), nullptr);
  EXPECT_EQ(ckt.m_DffPIHash.size() + ckt.m_DffPOHash.size(), 2u);

  // Pads count as unconnected until InsertConn has joined them to a net, so this must follow the
  // wiring; B and POX go, and two of four pads stay.
  ckt.RemoveNoConnPIPO();
  EXPECT_EQ(ckt.FindPI("B"), nullptr);
  EXPECT_EQ(ckt.FindPO("POX"), nullptr);
  EXPECT_EQ(ckt.FindPI("A"), used);
  EXPECT_EQ(ckt.FindPO("POS"), po);
  EXPECT_EQ(ckt.GetTotalPads(), 2);
  // A value other than the output load shows that UdtPOPinCap leaves input pads alone.
  used->SetPinCap(0.5f);
  ckt.UdtPOPinCap();
  EXPECT_EQ(po->GetPinCap(), 2.0f);
  EXPECT_EQ(used->GetPinCap(), 0.5f);
}

TEST(Ckt, InstanceCellKey) {
  CInst nand("G", GateKind::Nand);
  nand.m_fGateSize = 2;
  CInst dff("F", GateKind::Dff);
  // Size 4 must not show up in the key, because flip-flops have a single cell.
  dff.m_fGateSize = 4;
  CInst undefined("X");  // a signal without a gate line
  EXPECT_EQ(InstCellKey(nand), "nand_x2");
  EXPECT_EQ(InstCellKey(dff), "dff");
  EXPECT_EQ(InstCellKey(undefined), "unknown_x1");
  EXPECT_FALSE(undefined.IsFlipFlop());
}

TEST(Ckt, LocationWriterAndDistance) {
  Loc a{1.5f, -2.0f}, b{4.0f, 2.0f};
  // Distance is the sum of both axis offsets: 2.5 + 4 = 6.5, not the straight line.
  EXPECT_FLOAT_EQ(a.Distance(b), 6.5f);
  std::ostringstream os;
  os << a;
  EXPECT_EQ(os.str(), " 1.5 -2 ");
}

// Adopted nets and gates are found by name and listed in byte order, also
// names that tie over their first 16 bytes, differ by a trailing zero byte or
// by bytes above 0x7f; a later object of a repeated name replaces the earlier
// one, on one thread, two, or four (each index filled behind its table, over
// more names than one run of entries).
TEST(Ckt, AdoptedTablesHoldEveryNameInByteOrder) {
  // The explicit lengths keep the zero bytes, which a plain literal would cut off.
  std::vector<std::string> names = {
      "netnew_n527__fo2301", "netnew_n527__fo2300", "netnew_n527__fo23", "netnew_n527__fo2",
      std::string("ab\0", 3), "ab", std::string("ab\0c", 4), "a\xff", "a\x7f", "b", "",
      "0123456789abcdef", "0123456789abcdeg", "0123456789abcdef0"};
  // 7919 and 6000 share no factor, so the first 6000 names are distinct and the other 3000 repeat
  // earlier ones.
  for (int i = 0; i < 9000; ++i) names.push_back("g" + std::to_string(i * 7919 % 6000));
  names.push_back("netnew_n527__fo2300");
  for (int threads : {1, 2, 4}) {
    CCkt ckt(nullptr);
    std::vector<std::unique_ptr<CNet>> nets;
    std::vector<std::unique_ptr<CInst>> insts;
    for (const std::string& n : names) {
      nets.push_back(std::make_unique<CNet>(n, external));
      insts.push_back(std::make_unique<CInst>(n));
    }
    // Taken before the move, which empties the vectors but leaves the objects at their addresses.
    CNet* lastNet = nets.back().get();
    CInst* lastInst = insts.back().get();
    ckt.Adopt(std::move(nets), std::move(insts), threads);

    std::vector<std::string> expected(names.begin(), names.end());
    // std::string compares bytes as unsigned, so 0x7f sorts before 0xff.
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    std::vector<std::string> netKeys, instKeys;
    for (const auto& kv : ckt.m_NetHash) netKeys.push_back(kv.first);
    for (const auto& kv : ckt.m_InstHash) instKeys.push_back(kv.first);
    EXPECT_EQ(netKeys, expected) << threads << " threads";
    EXPECT_EQ(instKeys, expected) << threads << " threads";
    for (const std::string& n : expected) {
      ASSERT_NE(ckt.FindNet(n), nullptr) << n;
      EXPECT_EQ(ckt.FindNet(n)->m_NetName, n);
      ASSERT_NE(ckt.FindInst(n), nullptr) << n;
      EXPECT_EQ(ckt.FindInst(n)->m_InstName, n);
    }
    EXPECT_EQ(ckt.FindNet("netnew_n527__fo2300"), lastNet);
    EXPECT_EQ(ckt.FindInst("netnew_n527__fo2300"), lastInst);
  }
}
