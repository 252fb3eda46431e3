#include "interconnect/spef.h"

#include <map>
#include <ostream>
#include <sstream>
#include <vector>

#include "common/version.h"
#include "interconnect/tree.h"
#include "interconnect/treelist.h"
#include "netlist/ckt.h"
#include "netlist/ckt_names.h"

namespace {

std::string Fmt(double v) {
  std::ostringstream os;
  os.precision(6);
  os << v;
  return os.str();
}

// Every instance, net and port name is written through the name map ("*7"),
// whose entries are quoted strings, so that any name reads back unchanged (an
// all-digit ISCAS signal name would otherwise read as an integer).
class CNameMap {
 public:
  std::string operator()(const std::string& name) {
    auto it = m_index.find(name);
    if (it == m_index.end()) {
      it = m_index.emplace(name, static_cast<int>(m_names.size()) + 1).first;
      m_names.push_back(name);
    }
    return "*" + std::to_string(it->second);
  }
  void Write(std::ostream& os) const {
    os << "\n*NAME_MAP\n";
    for (size_t i = 0; i < m_names.size(); ++i) os << "*" << i + 1 << " " << SpefQuote(m_names[i]) << "\n";
  }

 private:
  std::map<std::string, int> m_index;
  std::vector<std::string> m_names;
};

// Pin names map the instance and keep the cell pin name (in1, in2, out).
std::string PinId(const CPort& port, CNameMap& id) {
  if (port.m_Conn && port.m_Conn->m_ConnInst) return id(port.m_Conn->m_ConnInst->m_InstName) + ":" + port.m_PortName;
  return id(port.m_PortName);
}

void WriteNet(std::ostream& os, const CTree& tree, CNameMap& id) {
  const CNet& net = *tree.m_pNet;
  const std::string netId = id(StaNetName(net));
  // Node names and the capacitance at each node (C/2 of every segment it ends).
  std::map<const CTreeNode*, std::string> name;
  std::map<const CTreeNode*, double> cap;
  int internal = 0;
  double total = 0.0;
  for (const auto& kv : tree.m_NodeMap) {
    const CTreeNode* node = kv.second.get();
    name[node] = node->m_pConnPort ? PinId(*node->m_pConnPort, id) : netId + ":" + std::to_string(++internal);
  }
  for (const auto& kv : tree.m_NodeMap)
    for (const auto& ce : kv.second->m_lChild) {
      const CTreeEdge& e = ce.second;
      cap[e.m_pFromNode] += 0.5 * e.m_fCap;
      cap[e.m_pToNode] += 0.5 * e.m_fCap;
      total += e.m_fCap;
    }

  os << "\n*D_NET " << netId << " " << Fmt(total) << "\n*CONN\n";
  for (const auto& conn : net.GetNetConnList()) {
    const CPort& port = *conn->m_ConnPort;
    const bool isInput = port.IsInput();
    // A primary input drives the net (*P ... I); a primary output receives (*P ... O).
    os << (conn->m_ConnInst ? "*I " : "*P ") << PinId(port, id) << " " << (isInput ? "I" : "O") << "\n";
  }
  os << "*CAP\n";
  int n = 0;
  for (const auto& kv : tree.m_NodeMap) {
    const CTreeNode* node = kv.second.get();
    if (cap[node] != 0.0) os << ++n << " " << name[node] << " " << Fmt(cap[node]) << "\n";
  }
  os << "*RES\n";
  n = 0;
  for (const auto& kv : tree.m_NodeMap)
    for (const auto& ce : kv.second->m_lChild) {
      const CTreeEdge& e = ce.second;
      os << ++n << " " << name[e.m_pFromNode] << " " << name[e.m_pToNode] << " " << Fmt(e.m_fRes) << "\n";
    }
  os << "*END\n";
}

}  // namespace

std::string SpefQuote(const std::string& name) {
  std::string s = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') s += '\\';
    s += c;
  }
  return s + "\"";
}

void WriteSpef(std::ostream& os, const CCkt& ckt, const CTreeList& trees, const std::string& design) {
  os << "*SPEF \"IEEE 1481-1998\"\n"
     << "*DESIGN \"" << design << "\"\n"
     << "*DATE \"\"\n"
     << "*VENDOR \"Corvane\"\n"
     << "*PROGRAM \"corvane-sta-export\"\n"
     << "*VERSION \"" << CorvaneVersion() << "\"\n"
     << "*DESIGN_FLOW \"PIN_CAP NONE\"\n"
     << "*DIVIDER /\n*DELIMITER :\n*BUS_DELIMITER [ ]\n"
     << "*T_UNIT 1 PS\n*C_UNIT 1 FF\n*R_UNIT 1 KOHM\n*L_UNIT 1 HENRY\n";
  CNameMap id;
  std::ostringstream body;
  body << "\n*PORTS\n";
  for (const auto& kv : ckt.m_PIHash) body << id(kv.first) << " I\n";
  for (const auto& kv : ckt.m_POHash) body << id(kv.first) << " O\n";
  for (const auto& tree : trees.m_lTrees)
    if (tree->m_pNet && tree->m_pSrcNode) WriteNet(body, *tree, id);
  id.Write(os);
  os << body.str();
}
