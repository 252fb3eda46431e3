/*
 * Edits the circuit by name for the concrete readers; a failed lookup comes back as false or null
 * and changes nothing, so callers must test the result.
 */
#include "netlist/netlist_reader.h"

bool CReadCkt::UdtInstType(const std::string& name, GateKind kind, int size) {
  CInst* inst = FindInst(name);
  if (!inst) return false;
  inst->SetKind(kind);
  inst->m_fGateSize = size;
  return true;
}

bool CReadCkt::AddInstPort(CInst* inst, const std::string& name, PinDir direction) {
  if (!inst || inst->FindPort(name)) return false;
  inst->Insert(name, direction);
  return true;
}

CPort* CReadCkt::FindInstPort(CInst* inst, const std::string& name) const {
  return inst ? inst->FindPort(name) : nullptr;
}

CConn* CReadCkt::AddConn(const std::string& netName, const std::string& instName, const std::string& portName,
                         bool isdrv) {
  CNet* net = FindNet(netName);
  if (!net) return nullptr;
  CInst* inst = FindInst(instName);
  CPort* port = nullptr;
  if (inst) {
    // An instance lacking the port gives null below; there is no fallback to a primary input or
    // output of that name.
    port = inst->FindPort(portName);
  } else {
    port = FindPI(instName);
    if (!port) port = FindPO(instName);
  }
  if (!port) return nullptr;
  return net->InsertConn(net, inst, port, isdrv);
}
