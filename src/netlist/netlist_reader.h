#pragma once
// Base of the netlist readers: the gate-size table and thin helpers over the
// circuit being built.
#include <map>
#include <string>

#include "netlist/ckt.h"

class CReadCkt {
 public:
  explicit CReadCkt(CCkt* ckt) : m_pckt(ckt) {}
  virtual ~CReadCkt() = default;

  // Both return true on success; a missing or malformed file throws CError.
  virtual bool ReadNetlist(const std::string& filename) = 0;
  virtual bool ReadGateSize(const std::string& filename) = 0;

  CPort* AddPI(const std::string& name) { return m_pckt->InsertPI(name); }
  CPort* AddPO(const std::string& name) { return m_pckt->InsertPO(name); }
  CPort* FindPI(const std::string& name) const { return m_pckt->FindPI(name); }
  CPort* FindPO(const std::string& name) const { return m_pckt->FindPO(name); }
  // An instance without a kind, for a signal named before its gate's line.
  CInst* AddInst(const std::string& name) { return m_pckt->InsertInst(name); }
  CInst* FindInst(const std::string& name) const { return m_pckt->FindInst(name); }
  void AddFilename(const std::string& name) { m_pckt->InsertFilename(name); }
  CNet* AddNet(const std::string& name) { return m_pckt->InsertNet(name, external); }
  CNet* FindNet(const std::string& name) const { return m_pckt->FindNet(name); }
  // Sets kind (with its cell type name) and gate size; false if there is no such instance.
  bool UdtInstType(const std::string& name, GateKind kind, int size);
  // Adds a port; false (nothing added) if inst is null or already has that port.
  bool AddInstPort(CInst* inst, const std::string& name, PinDir direction);
  CPort* FindInstPort(CInst* inst, const std::string& name) const;
  // Connects to net netName the port portName of instance instName or, when no
  // such instance exists, the primary input (else output) named instName.
  CConn* AddConn(const std::string& netName, const std::string& instName, const std::string& portName,
                 bool isdrv);

  CCkt* m_pckt;                            // not owned
  std::map<std::string, int> gateMapping;  // gate name -> size from the size file
};
