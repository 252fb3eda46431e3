/*
 * Forwards a pin to its cell, refusing a null cell.
 */
#include "netlist/lib_reader.h"

bool CReadLib::AddCellPort(CCell* cell, const std::string& name, PinDir direction) {
  if (!cell) return false;
  cell->InsertPort(name, direction);
  return true;
}
