/*
 * Keeps cells and pins in maps that own them; a failed lookup yields null for a cell and -1 for a
 * pin, which numbering from 1 never produces.
 */
#include "netlist/lib.h"

std::string LowerAscii(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void CCell::InsertPort(const std::string& name, PinDir direction) {
  const std::string key = LowerAscii(name);
  // Counted before the insertion, so the first pin gets 1.
  const int number = static_cast<int>(m_PortHash.size()) + 1;
  m_PortHash[key] = std::make_pair(std::make_unique<CPort>(key, direction), number);
}

int CCell::FindPortNum(const std::string& name) const {
  auto it = m_PortHash.find(LowerAscii(name));
  return it == m_PortHash.end() ? -1 : it->second.second;
}

CCell* CLib::FindCell(const std::string& name) const {
  auto it = m_CellHash.find(LowerAscii(name));
  return it == m_CellHash.end() ? nullptr : it->second.get();
}

CCell* CLib::InsertCell(const std::string& name) {
  auto& slot = m_CellHash[LowerAscii(name)];
  // Replacing an entry destroys the old cell, so pointers to it from earlier calls dangle.
  slot = std::make_unique<CCell>(name);
  return slot.get();
}

void CLib::UdtSize(CCell* cell, int size, float width, float height) {
  cell->m_Size.size = size;
  cell->m_Size.width = width;
  cell->m_Size.height = height;
}
