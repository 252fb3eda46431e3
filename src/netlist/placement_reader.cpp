// Placement reader: gate and pad centres and the gates' bounding box from a
// Bookshelf .pl file (coordinates of lower-left corners, placement units).
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/ckt.h"
#include "common/error.h"
#include "common/text_file.h"
#include "common/line_pieces.h"
#include "common/threads.h"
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

// White space as ">>" of the "C" locale skips it.
bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The first up to n white-space separated words of line into words (the
// others left empty).
void SplitWords(std::string_view line, std::string_view* words, int n) {
  size_t i = 0;
  for (int k = 0; k < n; ++k) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !IsSpace(line[i])) ++i;
    words[k] = line.substr(start, i - start);
  }
}

// The library cell of each gate (InstCellKey), remembered per cell type and
// size: a placement names every gate, the circuit has a handful of cells.
class CellOfGate {
 public:
  explicit CellOfGate(const CLib* lib) : m_pLib(lib) {}
  CCell* Find(const CInst& inst) {
    for (const Entry& e : m_vSeen)
      if (e.size == inst.m_fGateSize && e.flipFlop == inst.IsFlipFlop() && e.type == inst.m_CellType) return e.cell;
    CCell* cell = m_pLib ? m_pLib->FindCell(InstCellKey(inst)) : nullptr;
    m_vSeen.push_back({inst.m_fGateSize, inst.IsFlipFlop(), inst.m_CellType, cell});
    return cell;
  }

 private:
  struct Entry {
    int size;
    bool flipFlop;
    std::string type;
    CCell* cell;
  };
  const CLib* m_pLib;
  std::vector<Entry> m_vSeen;
};

}  // namespace

void CCkt::ReadInstLoc(const std::string& filename) { ReadInstLoc(filename, std::cerr, WorkerThreadsOrOne()); }

namespace {

// One record line as parsed off the building thread.
struct PlacementLine {
  std::string_view line, name;
  bool coords = false;       // x and y are numbers of at most kMaxCoord in size
  bool orientation = false;  // ": orientation" follows them
  float lx = 0.0f, ly = 0.0f;
  CInst* inst = nullptr;     // the gate of that name, if any
};

}  // namespace

void CCkt::ReadInstLoc(const std::string& filename, std::ostream& warnings, int threads, std::size_t pieceBytes) {
  std::ifstream in(filename);
  if (!in) throw CError("can't find the instance location file " + filename + "!", 1, ErrStream::Out, filename);
  const std::string text = ReadWholeFile(in, filename, "gate and pad placements");
  in.close();

  std::vector<PlacedGate> placed;
  CellOfGate cells(m_plib);
  CCell* pad = nullptr;
  // Lines are parsed (words, numbers, the gate looked up) side by side, then
  // used in line order here: the same warnings and first fault.
  auto parse = [this](std::string_view line, PlacementLine& rec) {
    std::string_view words[5];
    SplitWords(line, words, 5);
    rec.line = line;
    rec.name = words[0];
    if (rec.name.empty() || rec.name[0] == '#') return true;  // blank line or comment; header lines too
    rec.coords = ParseCoord(std::string(words[1]), rec.lx) && ParseCoord(std::string(words[2]), rec.ly);
    rec.orientation = words[3] == ":" && !words[4].empty();
    if (rec.coords && rec.orientation) rec.inst = FindInst(std::string(rec.name));
    return true;
  };
  auto build = [&](const PlacementLine& rec, int lineNo) {
    // Four header lines, whatever they hold.
    if (lineNo <= 4) return;
    const std::string_view name = rec.name;
    if (name.empty() || name[0] == '#') return;
    if (!rec.coords)
      ThrowAt(filename, lineNo,
              "expected \"name x y : orientation\" with numeric x and y of at most 1e9 in size, found " +
                  Excerpt(std::string(rec.line)));
    if (!rec.orientation)
      ThrowAt(filename, lineNo, "expected \": orientation\" after the coordinates of " + std::string(name));
    const float lx = rec.lx, ly = rec.ly;
    if (CInst* inst = rec.inst) {
      // Checked here so that the first faulty line is the one reported.
      if (!cells.Find(*inst))
        ThrowAt(filename, lineNo,
                "gate " + std::string(name) + " needs library cell " + InstCellKey(*inst) + ", which is missing");
      placed.push_back(PlacedGate{inst, lx, ly, lineNo});
      return;
    }
    const std::string nameStr(name);
    CPort* port = FindPI(nameStr);
    if (!port) port = FindPO(nameStr);
    if (!port) {
      warnings << "warning: " << filename << ":" << lineNo << ": " << name
               << " is neither a gate nor a pad of the circuit; skipped" << std::endl;
      return;
    }
    if (!pad) pad = m_plib ? m_plib->FindCell("pad") : nullptr;
    if (!pad) ThrowAt(filename, lineNo, "pad " + nameStr + " needs library cell pad, which is missing");
    const float rx = lx + pad->m_Size.width;
    const float ry = ly + pad->m_Size.height;
    port->UdtPortLoc((lx + rx) / 2, (ly + ry) / 2);
  };
  linepieces::ParseThenBuild<PlacementLine>(text, false, threads, pieceBytes, parse, build);
  m_PlaceFile = filename;
  m_vPlacedGates = std::move(placed);
  UdtPlacedSizes();
}

void CCkt::UdtPlacedSizes() {
  // Centre of each gate from its corner and its cell's footprint (a gate named
  // twice takes its last line); the box spans every gate line.
  float xMin = 32767.0f, yMin = 32767.0f, xMax = 0.0f, yMax = 0.0f;
  CellOfGate cells(m_plib);
  for (const PlacedGate& g : m_vPlacedGates) {
    CInst* inst = g.inst;
    CCell* cell = cells.Find(*inst);
    if (!cell)
      ThrowAt(m_PlaceFile, g.line,
              "gate " + inst->m_InstName + " needs library cell " + InstCellKey(*inst) + ", which is missing");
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
