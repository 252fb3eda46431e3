// Netlist exports: Bookshelf placer input (aux, nodes, nets, wts, scl, pl) and a
// global router's technology and net files.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <utility>
#include <vector>

#include "netlist/ckt.h"
#include "common/error.h"
#include "netlist/lib.h"

namespace {

// Cell of a gate, which every export needs; a missing one is an input error.
const CCell& NeedCell(const CCkt& ckt, const CInst& inst) {
  const CCell* cell = ckt.FindInstCell(inst);
  if (!cell)
    throw CError("gate " + inst.m_InstName + " needs library cell " + InstCellKey(inst) +
                 ", which is missing from the library");
  return *cell;
}

// A circuit without a library is reported in the same way as a library without the pad cell.
const CCell& NeedPad(const CCkt& ckt) {
  const CCell* pad = ckt.m_plib ? ckt.m_plib->FindCell("pad") : nullptr;
  if (!pad) throw CError("the library has no cell pad, which the pads of the circuit need");
  return *pad;
}

}  // namespace

// The data files are named from filename, but the aux file lists them as cktname plus ".bench" and
// the suffix. The two agree when filename ends in that same stem, for example out/c17.bench with
// cktname c17.
void CCkt::WriteGSRCFmt(const std::string& filename, const std::string& cktname) {
  // Everything that could fail is checked before any file is written.
  if (m_InstHash.empty()) throw CError("circuit " + cktname + " has no gates to place");
  for (auto& [name, inst] : m_InstHash) NeedCell(*this, *inst);
  const CCell& pad = NeedPad(*this);
  {
    // Trial run of the die sizing with the same ratio of 1 that OutPLCscl gets below, so the slots
    // counted here are the ones OutPLCpl will have.
    float chipW = 0.0f, cellHeight = 0.0f;
    int nRows = 0;
    // Only the first gate is tested because CalChipW takes the row height from it. The negated
    // comparison also rejects NaN.
    if (!(NeedCell(*this, *m_InstHash.begin()->second).m_Size.height > 0.0f))
      throw CError("cell " + InstCellKey(*m_InstHash.begin()->second) + " has no positive height to set the row height");
    if (!(pad.m_Size.width > 0.0f)) throw CError("cell pad has no positive width");
    CalChipW(1.0f, chipW, cellHeight, nRows);
    const float chipH = nRows * cellHeight;
    // Truncation per edge can lose slots that the perimeter test in CalChipW counts. With pads 6
    // wide on a 55 by 50 die, 17 pads need 204 of the 210 perimeter and pass there, yet each edge
    // holds only 4 slots, 16 in all.
    const int horinum = static_cast<int>(chipW / (2 * pad.m_Size.width));
    const int vertnum = static_cast<int>(chipH / (2 * pad.m_Size.width));
    if (GetTotalPads() > 2 * horinum + 2 * vertnum)
      throw CError("circuit " + cktname + " has " + std::to_string(GetTotalPads()) + " pads but the die edge has only " +
                   std::to_string(2 * horinum + 2 * vertnum) + " pad slots");
  }

  std::ofstream aux(filename + ".aux");
  aux << "RowBasedPlacement :";
  for (const char* suffix : {".bench.nodes", ".bench.nets", ".bench.wts", ".bench.scl", ".bench.pl"})
    aux << " " << cktname << suffix;
  std::cout << "Hello Wolrd A" << std::endl;

  // One stream serves all five data files in turn, so each must be closed before the next open,
  // which would fail on a stream that is still open.
  std::ofstream os;
  os.open(filename + ".nodes");
  OutPLCnodes(os);
  os.close();
  std::cout << "Hello Wolrd B" << std::endl;
  os.open(filename + ".nets");
  OutPLCnets(os);
  os.close();
  std::cout << "Hello Wolrd C" << std::endl;
  os.open(filename + ".wts");
  OutPLCwts(os);
  os.close();
  std::cout << "Hello Wolrd D" << std::endl;
  // OutPLCscl fills these two and OutPLCpl places the pads by them, so the scl file has to be
  // written before the pl file. Note that height comes first here, while CalChipW takes width
  // first.
  float chipH = 0.0f, chipW = 0.0f;
  os.open(filename + ".scl");
  OutPLCscl(os, 1.0f, chipH, chipW);
  os.close();
  std::cout << "Hello Wolrd E" << std::endl;
  os.open(filename + ".pl");
  OutPLCpl(os, chipH, chipW);
  os.close();
  aux.close();
}

void CCkt::OutPLCnodes(std::ofstream& os) {
  const CCell& pad = NeedPad(*this);
  os << "UCLA nodes   1.0\n";
  // Terminals are counted in NumNodes as well as on their own line.
  os << "NumNodes :\t" << GetTotalNodes() + GetTotalPads() << "\n";
  os << "NumTerminals :\t" << GetTotalPads() << "\n";
  for (auto& [name, inst] : m_InstHash) {
    const CCell& cell = NeedCell(*this, *inst);
    std::cout << name << std::endl;
    os << "\t" << name << "\t" << cell.m_Size.width << "\t" << cell.m_Size.height << "\n";
  }
  // Pads are written under m_PortName, not the hash key. The nets, wts and pl writers do the same,
  // which keeps the names consistent across the files.
  for (const auto* pads : {&m_PIHash, &m_POHash})
    for (auto& [name, port] : *pads)
      os << "\t" << port->m_PortName << "\t" << pad.m_Size.width << "\t" << pad.m_Size.height << "\tterminal\n";
}

void CCkt::OutPLCnets(std::ofstream& os) {
  os << "UCLA nets 1.0\n";
  os << "NumNets :       " << m_NetHash.size() << "\n";
  size_t pins = 0;
  for (auto& [name, inst] : m_InstHash) pins += inst->m_PortHash.size();
  os << "NumPins :       " << pins << "\n";
  for (auto& [name, net] : m_NetHash) {
    // The degree must equal the number of pin lines that follow, so both come from the same
    // connection list.
    os << "NetDegree : " << net->m_NetConn.size() << "\n";
    for (auto& conn : net->m_NetConn) {
      const CPort* port = conn->m_ConnPort;
      const bool input = port->IsInput();
      if (conn->m_ConnInst)
        os << "        " << conn->m_ConnInst->m_InstName << "\t\t" << (input ? "I" : "O") << " : 0.5 0.5\n";
      else  // a primary input drives its net, a primary output reads it
        os << "        " << port->m_PortName << "\t\t" << (input ? "O" : "I") << " : 0.5 0.5\n";
    }
  }
}

// Every node gets the same weight, so none is favoured.
void CCkt::OutPLCwts(std::ofstream& os) {
  os << "UCLA wts 1.0\n";
  for (auto& [name, inst] : m_InstHash) os << name << "\t1\n";
  for (auto& [name, port] : m_PIHash) os << port->m_PortName << "\t1\n";
  for (auto& [name, port] : m_POHash) os << port->m_PortName << "\t1\n";
}

// Sizes the die from the total cell width and returns width, row height and row count through the
// references. The ratio is die height over row width before rounding. Throws when there are no
// gates, which also keeps the divisions below from running on empty totals.
void CCkt::CalChipW(float ratio, float& chipW, float& cellHeight, int& nRows) {
  if (m_InstHash.empty()) throw CError("the circuit has no gates to size a die for");
  float totalW = 0.0f, maxW = 0.0f;
  bool first = true;
  for (auto& [name, inst] : m_InstHash) {
    const CCell& cell = NeedCell(*this, *inst);
    // The first gate in hash order fixes the row height for the whole die, so the cells are taken
    // to share one height.
    if (first) {
      cellHeight = cell.m_Size.height;
      maxW = cell.m_Size.width;
      first = false;
    } else if (cell.m_Size.width > maxW) {
      maxW = cell.m_Size.width;
    }
    totalW += cell.m_Size.width;
  }
  // Rows as near square as the total cell width allows.
  const float rowsSq = ratio * totalW / cellHeight;
  // Setting rows * height = ratio * totalW / rows gives rows squared = ratio * totalW / height. A
  // total width of 400 with height 4 and ratio 1 gives 100, hence 10 rows of 40 each.
  nRows = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(rowsSq))));
  const float perRow = totalW / nRows;
  // The widest cell is added as slack, so rows need not be filled evenly. In the example above a
  // widest cell of 5 makes the die 45 wide.
  chipW = static_cast<float>(std::ceil(static_cast<double>(maxW)) + std::ceil(static_cast<double>(perRow)));

  // Enlarge to a square when the pads (each taking twice its width) do not fit
  // around the edge.
  const CCell& pad = NeedPad(*this);
  const int padnum = GetTotalPads();
  const float perimeter = 2 * (nRows * cellHeight + chipW);
  const float padsize = 2 * pad.m_Size.width;
  const float needed = padnum * padsize;
  if (needed > perimeter) {
    const float quarter = padnum / 4.0f;
    // Each edge must hold a quarter of the pads, rounded up, and the row count is rounded up again
    // so the slots still fit. For 41 pads of width 6 and rows of 4, the quarter is 10.25, so 11
    // slots of 12 need 132, which gives 33 rows and a 132 by 132 die with 44 slots.
    nRows = static_cast<int>(
        std::ceil(std::ceil(static_cast<double>(quarter)) * static_cast<double>(padsize) / static_cast<double>(cellHeight)));
    chipW = nRows * cellHeight;
  }
}

// Besides writing the rows, this hands the die height and width back to the caller for the pad
// placement.
void CCkt::OutPLCscl(std::ofstream& os, float ratio, float& chipH, float& chipW) {
  float cellHeight = 0.0f;
  int nRows = 0;
  CalChipW(ratio, chipW, cellHeight, nRows);
  chipH = nRows * cellHeight;
  os << "UCLA scl 1.0\n\n";
  os << "NumRows :       " << nRows << "\n\n";
  for (int i = 0; i < nRows; ++i) {
    os << "CoreRow Horizontal\n";
    // Rows are stacked without gaps from y = 0: with height 4, row 3 starts at 12.
    os << "Coordinate   : " << i * cellHeight << "\n";
    os << "Height       : " << cellHeight << "\n";
    os << "Sitewidth    : 1\n";
    os << "Sitespacing  : 1\n";
    os << "Siteorient   : 1\n";
    os << "Sitesymmetry : 1\n";
    // Sites are 1 unit wide, so the number of sites in a row equals the die width.
    os << "SubrowOrigin : 0  NumSites :   " << chipW << "\n";
    os << "End\n";
  }
}

// Writes a starting placement: gates all at the origin, pads at randomly drawn slots around the
// die. The die size must be the one from OutPLCscl, or the pads would not line up with the rows.
void CCkt::OutPLCpl(std::ofstream& os, float& chipH, float& chipW) {
  os << "UCLA pl 1.0\n";
  for (auto& [name, inst] : m_InstHash) os << "\t" << name << "\t\t0\t\t0 : N\n";
  const CCell& pad = NeedPad(*this);
  const float padW = pad.m_Size.width, padH = pad.m_Size.height;
  // The same slot count as in the check of WriteGSRCFmt; change both together.
  const int horinum = static_cast<int>(chipW / (2 * padW));
  const int vertnum = static_cast<int>(chipH / (2 * padW));
  // Pad slots: top, bottom, left and right edge, each from its low end.
  std::vector<std::pair<float, float>> slots;
  // The coordinates are lower-left corners, so a top pad sits directly on the die's upper edge and
  // a bottom pad starts one pad height below zero.
  for (int i = 0; i < horinum; ++i) slots.emplace_back(2 * padW * i, chipH);
  for (int i = 0; i < horinum; ++i) slots.emplace_back(2 * padW * i, -padH);
  for (int i = 0; i < vertnum; ++i) slots.emplace_back(-padH, 2 * padW * i);
  for (int i = 0; i < vertnum; ++i) slots.emplace_back(chipW, 2 * padW * i);
  // Index of the last free slot, kept equal to slots.size() - 1; it reaches -1 when no slot is
  // left.
  int last = static_cast<int>(slots.size()) - 1;
  for (const auto* pads : {&m_PIHash, &m_POHash}) {
    for (auto& [name, port] : *pads) {
      if (last < 0) throw CError("more pads than pad slots on the die edge");
      // The drawn slot is erased after use, so no two pads share one. Inputs draw before outputs,
      // and changing that order changes the placement obtained from the same random sequence.
      const int k = myrandint(last);
      os << "\t" << port->m_PortName << "\t\t" << slots[k].first << "\t\t" << slots[k].second << " : N\n";
      slots.erase(slots.begin() + k);
      --last;
    }
  }
}

// The order matters: gate locations are read first, then copied to the pins, and the net file
// prints the pin locations.
void CCkt::WriteRouteFmt(const std::string& plcfname, const std::string& netfname) {
  ReadInstLoc(plcfname);
  UdtPortLoc();
  OutRouteNetFile(netfname);
}

// All pins of a gate get the gate's own location, without any offset within the cell. Ports of
// pads are not touched.
void CCkt::UdtPortLoc() {
  for (auto& [name, inst] : m_InstHash)
    for (auto& [pname, port] : inst->m_PortHash) port->m_Loc = inst->m_Loc;
}

void CCkt::OutRouteNetFile(const std::string& netfname) {
  std::ofstream os;
  // The format flags belong to the stream and survive close and open, so the coordinates in the
  // net file also get two decimals.
  os.setf(std::ios::fixed, std::ios::floatfield);
  os.precision(2);
  os.open(netfname + ".tech");
  os << "0 0\n"
     << "10 10\n"
     << "10 10\n"
     << "1.0\n"
     << "12.0\n"
     << "# technology file. format:\n"
     << "# horiTrackWidth vertiTrackWidth\n"
     << "# horiWireCapacity vertiWireCapacity\n"
     << "# numTileRows numTileCols\n"
     << "# density objective\n"
     << "# power wire inflation\n";
  os.close();

  os.open(netfname + ".net");
  os << "Circuit " << netfname << "  bounding box " << m_LowLeft << " " << m_UpRight << "\n";
  os << "#sink format: name x y RAT cell name\n";
  for (auto& [name, net] : m_NetHash) {
    os << "NET " << net->m_NetName << "\n";
    const CConn* source = nullptr;
    for (auto& conn : net->m_NetConn) {
      const CPort* port = conn->m_ConnPort;
      // A primary input drives its net without having direction Output, so it is recognised by
      // name. If several connections match, the last one in the list becomes the source.
      if (port->m_Direction == PinDir::Output || FindPI(port->m_PortName)) source = conn.get();
    }
    // Stays null for a net without a driver; no Source line is written then and every connection
    // is listed as a sink.
    const CPort* srcPort = source ? source->m_ConnPort : nullptr;
    if (source) {
      os << "  Source ";
      if (source->m_ConnInst)
        os << source->m_ConnInst->m_InstName << "_" << srcPort->m_PortName << "\t" << srcPort->m_Loc << "    cell "
           << source->m_ConnInst->m_CellType;
      else
        os << srcPort->m_PortName << "\t" << srcPort->m_Loc << "    cell PAD";
      os << "\n";
    }
    for (auto& conn : net->m_NetConn) {
      const CPort* port = conn->m_ConnPort;
      if (port == srcPort) continue;
      os << "  Sink   ";
      // The -1 fills the RAT column named in the header line, so no sink carries a required time
      // of its own.
      if (conn->m_ConnInst)
        os << conn->m_ConnInst->m_InstName << "_" << port->m_PortName << "\t" << port->m_Loc << " -1 cell "
           << conn->m_ConnInst->m_CellType;
      else
        os << port->m_PortName << "\t" << port->m_Loc << "    -1 cell PAD";
      os << "\n";
    }
    os << "ENDNET\n";
  }
}
