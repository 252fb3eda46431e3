#pragma once
// Base of the cell-library readers: helpers over the library being filled.
#include <string>

#include "netlist/lib.h"

class CReadLib {
 public:
  explicit CReadLib(CLib* lib) : m_lib(lib) {}
  virtual ~CReadLib() = default;

  // Reads a library file into m_lib. Returns true on success; a missing or
  // malformed file throws CError with the message the user sees.
  virtual bool ReadLib(const std::string& filename) = 0;

  CCell* AddCell(const std::string& name) { return m_lib->InsertCell(name); }
  CCell* FindCell(const std::string& name) const { return m_lib->FindCell(name); }
  void UdtSize(CCell* cell, int size, float width, float height) { m_lib->UdtSize(cell, size, width, height); }
  // Adds a pin to cell; false (and nothing added) when cell is null.
  bool AddCellPort(CCell* cell, const std::string& name, PinDir direction);

  CLib* m_lib;  // not owned
};
