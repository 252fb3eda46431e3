/*
 * Writes the cell library as LEF macros and a placed circuit as DEF, both as plain text to a
 * stream the caller owns. The two outputs meet in the macro names, which both pass through
 * UpperAscii, and in the shared number of database units per micron. LEF sizes go through Microns,
 * DEF positions through Dbu. WriteDef first collects every gate and pad with its lower-left
 * corner, growing the die box as it goes, and only then writes, so a missing cell raises CError
 * before any output appears.
 */
#include "export/lefdef.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <vector>

#include "common/error.h"
#include "netlist/ckt.h"
#include "netlist/lib.h"

namespace {

// Changes a to z only and does not depend on the locale; other bytes pass through unchanged.
std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Placement units as microns with 6 decimals.
std::string Microns(double pu) {
  // Six placement units make a micron. One unit prints as 0.166667, which times 6000 is 1000.002
  // and rounds back to exactly 1000 database units.
  std::ostringstream s;
  s << std::fixed << std::setprecision(6) << pu / 6.0;
  return s.str();
}

// Rounds to the nearest database unit, also for negative positions such as pads left of or below
// the die: -2.5 units become -2500.
long long Dbu(double pu) { return std::llround(pu * kDefUnitsPerPlacementUnit); }

const CCell& CellOf(const CLib& lib, const std::string& key, const std::string& what) {
  const CCell* cell = lib.FindCell(key);
  if (!cell) throw CError("DEF export: " + what + " has no cell " + key + " in the cell library");
  return *cell;
}

}  // namespace

void WriteLef(const CLib& lib, std::ostream& out) {
  // The site is as high as the tallest cell other than the pad. A library without such cells gives
  // a height of 0.
  float rowHeight = 0.0f;
  for (const auto& [key, cell] : lib.m_CellHash)
    if (key != "pad") rowHeight = std::max(rowHeight, cell->m_Size.height);
  out << "VERSION 5.8 ;\nBUSBITCHARS \"[]\" ;\nDIVIDERCHAR \"/\" ;\n\n"
      << "UNITS\n  DATABASE MICRONS " << kDefUnitsPerMicron << " ;\nEND UNITS\n\n"
      << "LAYER M1\n  TYPE ROUTING ;\n  DIRECTION VERTICAL ;\n  PITCH " << Microns(1.0) << " ;\n  WIDTH "
      << Microns(0.25) << " ;\nEND M1\n\n"
      << "LAYER M2\n  TYPE ROUTING ;\n  DIRECTION HORIZONTAL ;\n  PITCH " << Microns(1.0) << " ;\n  WIDTH "
      << Microns(0.25) << " ;\nEND M2\n\n"
      << "SITE core\n  CLASS CORE ;\n  SYMMETRY Y ;\n  SIZE " << Microns(1.0) << " BY " << Microns(rowHeight)
      << " ;\nEND core\n\n";
  for (const auto& [key, cell] : lib.m_CellHash) {
    if (key == "pad") continue;
    const std::string name = UpperAscii(key);
    const float w = cell->m_Size.width, h = cell->m_Size.height;
    out << "MACRO " << name << "\n  CLASS CORE ;\n  ORIGIN 0 0 ;\n  SIZE " << Microns(w) << " BY " << Microns(h)
        << " ;\n  SYMMETRY X Y ;\n  SITE core ;\n";
    // Pins in pin-number order, spread along the cell's middle.
    std::vector<std::pair<int, const CPort*>> pins;
    // The pin number is the second half of the map's value. The map is not ordered by it, hence
    // the sort.
    for (const auto& [pin, entry] : cell->m_PortHash) pins.emplace_back(entry.second, entry.first.get());
    std::sort(pins.begin(), pins.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t k = 0; k < pins.size(); ++k) {
      const CPort& p = *pins[k].second;
      // Divides the width into one more gap than there are pins, so none lies on the cell's edge:
      // three pins in a cell 8 wide sit at 2, 4 and 6.
      const double x = w * (k + 1.0) / (pins.size() + 1.0);
      out << "  PIN " << p.GetName() << "\n    DIRECTION " << (p.IsInput() ? "INPUT" : "OUTPUT")
          << " ;\n    USE SIGNAL ;\n    PORT\n      LAYER M1 ;\n        RECT " << Microns(x - 0.125) << ' '
          << Microns(h / 2.0 - 0.5) << ' ' << Microns(x + 0.125) << ' ' << Microns(h / 2.0 + 0.5)
          << " ;\n    END\n  END " << p.GetName() << '\n';
    }
    out << "END " << name << "\n\n";
  }
  out << "END LIBRARY\n";
}

void WriteDef(const CCkt& ckt, const CLib& lib, const std::string& design, std::ostream& out) {
  const CCell& pad = CellOf(lib, "pad", "the pads");
  const float pw = pad.m_Size.width, ph = pad.m_Size.height;
  struct Placed {
    std::string name, cell;
    double x, y;  // lower-left, placement units
  };
  std::vector<Placed> gates, pins;
  // Starts inside out, so the first rectangle passed to box sets all four limits.
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  auto box = [&](double x, double y, double w, double h) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + w), y1 = std::max(y1, y + h);
  };
  for (const auto& [name, inst] : ckt.m_InstHash) {
    const CCell& cell = CellOf(lib, InstCellKey(*inst), "gate " + name);
    const float w = cell.m_Size.width, h = cell.m_Size.height;
    // The centre is lower-left + half the footprint (single precision); this is
    // exact for footprints and corners on the placer's grid.
    const Placed p{name, UpperAscii(cell.GetName()), inst->m_Loc.x - w / 2.0f, inst->m_Loc.y - h / 2.0f};
    box(p.x, p.y, w, h);
    gates.push_back(p);
  }
  // Pads have no macro in the LEF, so their cell name stays empty and they are written as pins
  // with their own rectangle.
  for (const auto* hash : {&ckt.m_PIHash, &ckt.m_POHash})
    for (const auto& [name, port] : *hash) {
      const Placed p{name, "", port->m_Loc.x - pw / 2.0f, port->m_Loc.y - ph / 2.0f};
      box(p.x, p.y, pw, ph);
      pins.push_back(p);
    }
  // With nothing placed the limits are still at 1e300, far beyond what llround can return, so the
  // die becomes a point at the origin.
  if (gates.empty() && pins.empty()) x0 = y0 = x1 = y1 = 0.0;

  out << "VERSION 5.8 ;\nDIVIDERCHAR \"/\" ;\nBUSBITCHARS \"[]\" ;\nDESIGN " << design << " ;\n"
      << "UNITS DISTANCE MICRONS " << kDefUnitsPerMicron << " ;\n\n"
      << "DIEAREA ( " << Dbu(x0) << ' ' << Dbu(y0) << " ) ( " << Dbu(x1) << ' ' << Dbu(y1) << " ) ;\n\n";
  out << "COMPONENTS " << gates.size() << " ;\n";
  for (const Placed& g : gates)
    out << "  - " << g.name << ' ' << g.cell << " + PLACED ( " << Dbu(g.x) << ' ' << Dbu(g.y) << " ) N ;\n";
  out << "END COMPONENTS\n\n";
  out << "PINS " << pins.size() << " ;\n";
  for (const Placed& p : pins) {
    // The name was taken from one of the two hashes, so at() finds it. A name present in both
    // would be treated as an input.
    const bool input = ckt.m_PIHash.count(p.name) != 0;
    const CPort& port = input ? *ckt.m_PIHash.at(p.name) : *ckt.m_POHash.at(p.name);
    // A pad without a net still needs a net name in its entry and uses its own.
    const std::string net = port.m_Conn && port.m_Conn->m_ConnNet ? port.m_Conn->m_ConnNet->GetName() : p.name;
    out << "  - " << p.name << " + NET " << net << " + DIRECTION " << (input ? "INPUT" : "OUTPUT")
        << " + USE SIGNAL\n    + LAYER M1 ( 0 0 ) ( " << Dbu(pw) << ' ' << Dbu(ph) << " )\n    + PLACED ( "
        << Dbu(p.x) << ' ' << Dbu(p.y) << " ) N ;\n";
  }
  out << "END PINS\n\n";
  out << "NETS " << ckt.m_NetHash.size() << " ;\n";
  for (const auto& [name, net] : ckt.m_NetHash) {
    out << "  - " << name;
    // Connections newest first in the net's list: written in reverse, driver first.
    const auto& conns = net->GetNetConnList();
    for (auto it = conns.rbegin(); it != conns.rend(); ++it) {
      const CConn& c = **it;
      // DEF marks a connection to a pad with the word PIN in place of a component name.
      if (c.m_ConnInst)
        out << " ( " << c.m_ConnInst->GetName() << ' ' << c.m_ConnPort->GetName() << " )";
      else
        out << " ( PIN " << c.m_ConnPort->GetName() << " )";
    }
    out << " ;\n";
  }
  out << "END NETS\n\nEND DESIGN\n";
}
