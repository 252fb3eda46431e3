/*
 * Turns a circuit into one structural Verilog module, written straight to a stream. The nets are
 * checked before anything is written; then the names of ports and wires are gathered, the header
 * and declarations come out, and the instances follow. Port, wire and instance names pass through
 * VerilogId as they are written, so a declaration and the pins that use it are spelled alike.
 */
#include "export/verilog.h"

#include <cctype>
#include <ostream>
#include <vector>

#include "common/error.h"
#include "netlist/ckt.h"
#include "netlist/ckt_names.h"

namespace {

// A flip-flop returns before the size and pin checks, so neither applies to it. A two-input NAND
// of size 4 gives NAND_X4; size 3 throws.
std::string CellOf(const CInst& inst) {
  const std::string& kind = inst.m_CellType;
  if (inst.IsFlipFlop()) return "DFF";
  const int s = inst.m_fGateSize;
  const bool sizeOk = s == 1 || s == 2 || s == 4 || s == 8 || s == 16;
  const int inputs = inst.Kind() == GateKind::Not ? 1 : 2;
  if (!inst.Kind() || !sizeOk || inst.m_iInPinNum != inputs)
    throw CError("gate " + inst.m_InstName + " (" + kind + ", size " + std::to_string(s) + ", " +
                 std::to_string(inst.m_iInPinNum) +
                 " inputs) has no cell in the Liberty library (NOT with one input, NAND and NOR "
                 "with two, sizes 1, 2, 4, 8, 16, and DFF)");
  return kind + "_X" + std::to_string(s);
}

void List(std::ostream& os, const char* keyword, const std::vector<std::string>& names) {
  for (const std::string& n : names) os << "  " << keyword << " " << VerilogId(n) << ";\n";
}

}  // namespace

std::string VerilogId(const std::string& name) {
  bool plain = !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
  for (char c : name) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$');
  // The closing space ends an escaped name: without it the comma or bracket written next would
  // become part of the name.
  return plain ? name : "\\" + name + " ";
}

void WriteVerilog(std::ostream& os, const CCkt& ckt, const std::string& module) {
  StaCheckNets(ckt);
  std::vector<std::string> inputs, outputs, wires;
  for (const auto& kv : ckt.m_PIHash) inputs.push_back(kv.first);
  const std::string clock = StaClockName(ckt);
  if (!clock.empty()) inputs.push_back(clock);
  for (const auto& kv : ckt.m_POHash) outputs.push_back(kv.first);
  for (const auto& kv : ckt.m_NetHash) {
    const std::string name = StaNetName(*kv.second);
    // A net that StaNetName gives another name gets no wire of its own; its pins are connected
    // under that other name.
    if (name == kv.second->m_NetName) wires.push_back(name);
  }

  os << "// Structural netlist of " << module << " over the corvane_finfet22 Liberty cells.\n";
  os << "module " << VerilogId(module) << " (";
  bool first = true;
  for (const auto* group : {&inputs, &outputs})
    for (const std::string& n : *group) {
      os << (first ? "" : ",") << "\n  " << VerilogId(n);
      first = false;
    }
  os << "\n);\n";
  List(os, "input", inputs);
  List(os, "output", outputs);
  List(os, "wire", wires);
  for (const auto& kv : ckt.m_InstHash) {
    const CInst& inst = *kv.second;
    os << "  " << CellOf(inst) << " " << VerilogId(inst.m_InstName) << " (";
    bool firstPin = true;
    for (const auto& pk : inst.m_PortHash) {
      const CPort& port = *pk.second;
      os << (firstPin ? "" : ", ") << "." << port.m_PortName << "(";
      // A pin without a connection keeps its empty brackets, which Verilog reads as left open.
      if (port.m_Conn) os << VerilogId(StaNetName(*port.m_Conn->m_ConnNet));
      os << ")";
      firstPin = false;
    }
    // The clock is not among the instance's ports, so it is added here; the leading comma relies
    // on at least one pin before it.
    if (inst.IsFlipFlop()) os << ", .ck(" << VerilogId(clock) << ")";
    os << ");\n";
  }
  os << "endmodule\n";
}
