/*
 * Derives export names from a net's connections, where a connection without an instance marks a
 * primary input or output. StaNetName returns one port's name even if the net has several, so
 * StaCheckNets must have passed for that name to stand for a single port.
 */
#include "netlist/ckt_names.h"

#include "common/error.h"
#include "netlist/ckt.h"

namespace {

// The ports (connections without an instance) on a net, in connection order.
int CountPorts(const CNet& net, const CPort** first) {
  int n = 0;
  for (const auto& conn : net.GetNetConnList())
    if (!conn->m_ConnInst) {
      if (n++ == 0 && first) *first = conn->m_ConnPort;
    }
  return n;
}

}  // namespace

std::string StaNetName(const CNet& net) {
  const CPort* port = nullptr;
  // A driver on an instance is a gate pin, so the net falls through to its ports or its own name.
  if (net.m_pDrvPort && net.m_pDrvPort->m_Conn && !net.m_pDrvPort->m_Conn->m_ConnInst)
    return net.m_pDrvPort->m_PortName;
  if (CountPorts(net, &port) > 0) return port->m_PortName;
  return net.m_NetName;
}

std::string StaPinName(const CPort& port, char delim) {
  if (port.m_Conn && port.m_Conn->m_ConnInst) return port.m_Conn->m_ConnInst->m_InstName + delim + port.m_PortName;
  return port.m_PortName;
}

std::string StaClockName(const CCkt& ckt) {
  bool anyDff = false;
  for (const auto& kv : ckt.m_InstHash) anyDff = anyDff || kv.second->IsFlipFlop();
  if (!anyDff) return "";
  // With an input clk and an output clk_, the result is clk__; instance names are avoided too.
  std::string name = "clk";
  while (ckt.m_PIHash.count(name) || ckt.m_POHash.count(name) || ckt.m_InstHash.count(name)) name += "_";
  return name;
}

void StaCheckNets(const CCkt& ckt) {
  for (const auto& kv : ckt.m_NetHash) {
    const CNet& net = *kv.second;
    if (CountPorts(net, nullptr) > 1)
      throw CError("net " + net.m_NetName +
                   " carries more than one primary input or output; a structural netlist names a "
                   "net after its one port (drive the output through a gate)");
  }
}
