#pragma once
// Reader of ISCAS ".bench" netlists and their ".bench.gates" size files.
#include <string>

#include "netlist/netlist_reader.h"

class CReadCkt_1 : public CReadCkt {
 public:
  explicit CReadCkt_1(CCkt* ckt) : CReadCkt(ckt) {}
  bool ReadNetlist(const std::string& filename) override;
  bool ReadGateSize(const std::string& filename) override;
  // Connects fan-in instName (position instNum) to gate drvName.
  void ReadGateLine(const std::string& drvName, const std::string& instName, int instNum);
};
