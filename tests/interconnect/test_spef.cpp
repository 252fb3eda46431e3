// SPEF of routed nets: names through the name map, pi sections per segment, and
// an Elmore delay computed from the file that equals the analyser's.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "interconnect/spef.h"
#include "interconnect/tree.h"
#include "interconnect/treelist.h"
#include "netlist/ckt.h"
#include "support/testutil.h"

namespace {

// Gate "12" drives net12 to 13.in1, to 14.in2 (a sink in the middle of the tree)
// and on to primary output PO12; a zero-length segment hangs 15.in1 at the
// Steiner point. Primary input "7" drives net7 to 12.in1 through one segment.
//
//   1 12.out --- 2 --- 3 13.in1
//                |`--- 4 14.in2 --- 5 PO12
//                `---- 6 15.in1 (same place as 2)
struct Fixture {
  CCkt ckt{nullptr};
  CTreeList list{&ckt};
  testutil::TempDir dir{"spef"};

  Fixture() {
    CNet* in = ckt.InsertNet("net7", external);
    CNet* net = ckt.InsertNet("net12", external);
    CInst* g12 = Gate("12", GateKind::Nand, net, true);
    in->InsertConn(in, g12, g12->Insert("in1", PinDir::Input), false);
    in->InsertConn(in, nullptr, ckt.InsertPI("7"), true);
    CPort* po = ckt.InsertPO("PO12");
    net->InsertConn(net, nullptr, po, false);
    po->SetPinCap(2.0f);
    for (const char* g : {"15", "14", "13"}) {
      CInst* inst = Gate(g, GateKind::Not, nullptr, false);
      CPort* pin = inst->Insert(std::string(g) == "14" ? "in2" : "in1", PinDir::Input);
      pin->SetPinCap(0.1f + 0.01f * std::stoi(g));
      net->InsertConn(net, inst, pin, false);
    }
    g12->FindPort("in1")->SetPinCap(0.5f);
    // Connection list of net12: 13, 14, 15, PO12, 12.out; sinks in that order.
    testutil::WriteFile(dir / "t.tre",
                        "TREE net12\nPin 1 source 0 0 0\nPin 2 steiner 10000 0 1\nPin 3 sink 20000 0 2\n"
                        "Pin 4 sink 10000 10000 2\nPin 6 sink 10000 0 2\nPin 5 sink 10000 30000 4\nENDTREE\n"
                        "TREE net7\nPin 1 source 0 0 0\nPin 2 sink 5000 0 1\nENDTREE\n");
    list.ReadTrees(dir / "t.tre");
    // Segment values that differ from each other; the zero-length one stays 0.
    for (const auto& tree : list.m_lTrees)
      for (const auto& kv : tree->m_NodeMap)
        for (auto& ce : kv.second->m_lChild) {
          if (ce.first == 6) continue;
          ce.second.m_fRes = 0.01f * ce.first;
          ce.second.m_fCap = 0.3f + 0.05f * ce.first;
        }
  }

  CInst* Gate(const std::string& name, GateKind kind, CNet* out, bool drives) {
    CInst* inst = ckt.InsertInst(name, kind);
    CPort* o = inst->Insert("out", PinDir::Output);
    if (drives) out->InsertConn(out, inst, o, true);
    return inst;
  }
};

// A parsed net: node capacitances, resistors, pins with directions.
struct SpefNet {
  double total = 0;
  std::map<std::string, double> cap;
  std::vector<std::tuple<std::string, std::string, double>> res;
  std::map<std::string, std::string> conn;
};

// Replaces "*n" by its name-map entry in a node name ("*3:in1" -> "13:in1").
std::string Unmap(const std::string& token, const std::map<std::string, std::string>& names) {
  const size_t colon = token.find(':');
  const std::string head = token.substr(0, colon);
  const std::string name = names.count(head) ? names.at(head) : head;
  return colon == std::string::npos ? name : name + token.substr(colon);
}

std::map<std::string, SpefNet> Parse(const std::string& text, std::map<std::string, std::string>& names) {
  std::map<std::string, SpefNet> nets;
  std::istringstream in(text);
  std::string line, section;
  SpefNet* cur = nullptr;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string a, b, c, d;
    ls >> a >> b >> c >> d;
    if (a.empty()) continue;
    for (const char* head : {"*NAME_MAP", "*PORTS", "*D_NET", "*CONN", "*CAP", "*RES", "*END"})
      if (a == head) section = a;
    if (section == "*NAME_MAP" && a != section) names[a] = b.substr(1, b.size() - 2);
    if (a == "*D_NET") {
      cur = &nets[Unmap(b, names)];
      cur->total = std::stod(c);
    } else if (cur && section == "*CONN" && (a == "*I" || a == "*P")) {
      cur->conn[Unmap(b, names)] = c;
    } else if (cur && section == "*CAP" && a != section) {
      cur->cap[Unmap(b, names)] += std::stod(c);
    } else if (cur && section == "*RES" && a != section) {
      cur->res.emplace_back(Unmap(b, names), Unmap(c, names), std::stod(d));
    }
  }
  return nets;
}

// Elmore delay from root to sink on the parsed RC tree, each node loaded by its
// capacitance plus the pin capacitance of the pin it stands for.
double Elmore(const SpefNet& net, const std::string& root, const std::string& sink,
              const std::map<std::string, double>& pinCap) {
  std::map<std::string, std::vector<std::pair<std::string, double>>> adj;
  for (const auto& r : net.res) {
    adj[std::get<0>(r)].push_back({std::get<1>(r), std::get<2>(r)});
    adj[std::get<1>(r)].push_back({std::get<0>(r), std::get<2>(r)});
  }
  auto nodeCap = [&](const std::string& n) {
    return (net.cap.count(n) ? net.cap.at(n) : 0.0) + (pinCap.count(n) ? pinCap.at(n) : 0.0);
  };
  std::function<double(const std::string&, const std::string&)> below = [&](const std::string& n,
                                                                            const std::string& from) {
    double c = nodeCap(n);
    for (const auto& e : adj[n])
      if (e.first != from) c += below(e.first, n);
    return c;
  };
  std::function<bool(const std::string&, const std::string&, double&)> walk =
      [&](const std::string& n, const std::string& from, double& d) {
        if (n == sink) return true;
        for (const auto& e : adj[n])
          if (e.first != from) {
            double sub = 0;
            if (walk(e.first, n, sub)) {
              d = sub + e.second * below(e.first, n);
              return true;
            }
          }
        return false;
      };
  double d = 0;
  EXPECT_TRUE(walk(root, "", d)) << sink;
  return d;
}

}  // namespace

TEST(Spef, NamesSectionsAndElmoreDelaysOfTheAnalyser) {
  Fixture f;
  std::ostringstream os;
  WriteSpef(os, f.ckt, f.list, "top");
  const std::string text = os.str();
  for (const char* head : {"*SPEF \"IEEE 1481-1998\"", "*DESIGN \"top\"", "*DESIGN_FLOW \"PIN_CAP NONE\"",
                           "*T_UNIT 1 PS", "*C_UNIT 1 FF", "*R_UNIT 1 KOHM", "*DIVIDER /", "*DELIMITER :"})
    EXPECT_NE(text.find(head), std::string::npos) << head;

  std::map<std::string, std::string> names;
  const auto nets = Parse(text, names);
  std::set<std::string> mapped;
  for (const auto& kv : names) mapped.insert(kv.second);
  EXPECT_EQ(mapped, (std::set<std::string>{"7", "PO12", "12", "13", "14", "15"}));

  // net7 is named after its primary input, net12 after the output on it.
  ASSERT_EQ(nets.count("7"), 1u);
  ASSERT_EQ(nets.count("PO12"), 1u);
  const SpefNet& n12 = nets.at("PO12");
  EXPECT_EQ(n12.conn, (std::map<std::string, std::string>{
                          {"12:out", "O"}, {"13:in1", "I"}, {"14:in2", "I"}, {"15:in1", "I"}, {"PO12", "O"}}));
  EXPECT_EQ(nets.at("7").conn, (std::map<std::string, std::string>{{"7", "I"}, {"12:in1", "I"}}));
  EXPECT_EQ(n12.res.size(), 5u);
  // Total capacitance: the four segments of net12 (ids 2, 3, 4, 5; 6 is zero length).
  EXPECT_NEAR(n12.total, 4 * 0.3 + 0.05 * (2 + 3 + 4 + 5), 1e-5);

  // The analyser's Elmore delays on the same trees.
  std::map<std::string, double> pinCap;
  for (const auto& kv : f.ckt.m_InstHash)
    for (const auto& pk : kv.second->m_PortHash)
      if (pk.second->IsInput()) pinCap[kv.first + ":" + pk.first] = pk.second->GetPinCap();
  pinCap["PO12"] = 2.0;
  for (const auto& tree : f.list.m_lTrees) tree->CalDelay();
  CNet* net12 = f.ckt.FindNet("net12");
  for (const char* sink : {"13:in1", "14:in2", "15:in1", "PO12"}) {
    std::string corvaneSink = sink;
    if (corvaneSink.find(':') != std::string::npos) corvaneSink[corvaneSink.find(':')] = '-';
    const double expect = net12->GetDelay(corvaneSink);
    EXPECT_GT(expect, 0.0) << sink;
    EXPECT_NEAR(Elmore(n12, "12:out", sink, pinCap), expect, 1e-5 * expect) << sink;
  }
  EXPECT_NEAR(Elmore(nets.at("7"), "7", "12:in1", pinCap), f.ckt.FindNet("net7")->GetDelay("12-in1"), 1e-7);
}

TEST(Spef, QuotesNamesForTheNameMap) {
  EXPECT_EQ(SpefQuote("108"), "\"108\"");
  EXPECT_EQ(SpefQuote("a\"b\\c"), "\"a\\\"b\\\\c\"");
}
