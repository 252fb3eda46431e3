#pragma once
// The cell library: one CCell per cell with its footprint and its pins. Names of
// cells and pins are stored lower-cased and every lookup lower-cases its key
// (ASCII A-Z only), so lookups ignore letter case.
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "netlist/ckt.h"

// Placement footprint in placement units (1/6 um) and the size number parsed
// from the cell name as written (NAND_X4 -> 4).
struct SIZE {
  float width = 0.0f;
  float height = 0.0f;
  int size = 0;
};

// Lower-cases the ASCII letters A-Z and nothing else.
std::string LowerAscii(const std::string& text);

class CCell {
 public:
  explicit CCell(const std::string& name) : m_CellName(LowerAscii(name)) {}

  // Adds a pin named in lower case with the next pin number (pins stored so
  // far + 1); a repeated name replaces the earlier pin.
  void InsertPort(const std::string& name, PinDir direction);
  // Pin number of the named pin, or -1.
  int FindPortNum(const std::string& name) const;
  const std::string& GetName() const { return m_CellName; }

  std::map<std::string, std::pair<std::unique_ptr<CPort>, int>> m_PortHash;  // owned pins
  std::string m_CellName;
  SIZE m_Size;
};

class CLib {
 public:
  CCell* FindCell(const std::string& name) const;
  // Creates a cell under the lower-cased name, replacing an entry of that key.
  CCell* InsertCell(const std::string& name);
  void UdtSize(CCell* cell, int size, float width, float height);

  std::map<std::string, std::unique_ptr<CCell>> m_CellHash;  // owned cells
  std::map<std::string, std::string> m_CellMap;
};
