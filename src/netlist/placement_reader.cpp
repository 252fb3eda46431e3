// Placement reader: gate and pad centres and the gates' bounding box from a
// Bookshelf .pl file (coordinates of lower-left corners, placement units).
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "netlist/ckt.h"
#include "common/error.h"
#include "netlist/lib.h"

namespace {

// Coordinates beyond this many placement units (1/6 um each, so about 170 m)
// are refused: adding a cell size to them or averaging two of them in single
// precision could overflow, and no die is that large.
constexpr float kMaxCoord = 1e9f;

bool ParseCoord(const std::string& text, float& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtof(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size() && std::fabs(value) <= kMaxCoord;
}

}  // namespace

void CCkt::ReadInstLoc(const std::string& filename) {
  std::ifstream in(filename);
  if (!in) throw CError("can't find the instance location file " + filename + "!", 1, ErrStream::Out, filename);

  std::string line;
  int lineNo = 0;
  // Four header lines, whatever they hold.
  while (lineNo < 4 && std::getline(in, line)) ++lineNo;

  std::vector<PlacedGate> placed;
  CCell* pad = nullptr;
  while (std::getline(in, line)) {
    ++lineNo;
    std::istringstream ss(line);
    std::string name, sx, sy, colon, orient;
    if (!(ss >> name) || name[0] == '#') continue;  // blank line or comment
    float lx = 0.0f, ly = 0.0f;
    ss >> sx >> sy >> colon >> orient;
    if (!ParseCoord(sx, lx) || !ParseCoord(sy, ly))
      ThrowAt(filename, lineNo,
              "expected \"name x y : orientation\" with numeric x and y of at most 1e9 in size, found " +
                  Excerpt(line));
    if (colon != ":" || orient.empty())
      ThrowAt(filename, lineNo, "expected \": orientation\" after the coordinates of " + name);

    if (CInst* inst = FindInst(name)) {
      // Checked here so that the first faulty line is the one reported.
      const std::string key = InstCellKey(*inst);
      if (!(m_plib && m_plib->FindCell(key)))
        ThrowAt(filename, lineNo, "gate " + name + " needs library cell " + key + ", which is missing");
      placed.push_back(PlacedGate{inst, lx, ly, lineNo});
      continue;
    }
    CPort* port = FindPI(name);
    if (!port) port = FindPO(name);
    if (!port) {
      std::cerr << "warning: " << filename << ":" << lineNo << ": " << name
                << " is neither a gate nor a pad of the circuit; skipped" << std::endl;
      continue;
    }
    if (!pad) pad = m_plib ? m_plib->FindCell("pad") : nullptr;
    if (!pad) ThrowAt(filename, lineNo, "pad " + name + " needs library cell pad, which is missing");
    const float rx = lx + pad->m_Size.width;
    const float ry = ly + pad->m_Size.height;
    port->UdtPortLoc((lx + rx) / 2, (ly + ry) / 2);
  }
  m_PlaceFile = filename;
  m_vPlacedGates = std::move(placed);
  UdtPlacedSizes();
}

void CCkt::UdtPlacedSizes() {
  // Centre of each gate from its corner and its cell's footprint (a gate named
  // twice takes its last line); the box spans every gate line.
  float xMin = 32767.0f, yMin = 32767.0f, xMax = 0.0f, yMax = 0.0f;
  for (const PlacedGate& g : m_vPlacedGates) {
    CInst* inst = g.inst;
    const std::string key = InstCellKey(*inst);
    CCell* cell = m_plib ? m_plib->FindCell(key) : nullptr;
    if (!cell)
      ThrowAt(m_PlaceFile, g.line, "gate " + inst->m_InstName + " needs library cell " + key + ", which is missing");
    const float rx = g.lx + cell->m_Size.width;
    const float ry = g.ly + cell->m_Size.height;
    inst->UdtInstLoc((g.lx + rx) / 2, (g.ly + ry) / 2);
    if (rx > xMax) xMax = rx;
    if (ry > yMax) yMax = ry;
    if (g.lx < xMin) xMin = g.lx;
    if (g.ly < yMin) yMin = g.ly;
  }
  m_LowLeft.x = xMin;
  m_LowLeft.y = yMin;
  m_UpRight.x = xMax;
  m_UpRight.y = yMax;
}
