#include "netlist/lib_reader.h"

bool CReadLib::AddCellPort(CCell* cell, const std::string& name, const std::string& direction) {
  if (!cell) return false;
  cell->InsertPort(name, direction);
  return true;
}
