#pragma once
// A placement from another tool in DEF: what the reader takes from the file
// (UNITS, DIEAREA, COMPONENTS, PINS; other sections are skipped), then its check
// against the circuit it was made for, giving the lower-left corners of every
// gate and pad in placement units (1/6 um), as a Bookshelf placement holds them.
#include <string>
#include <vector>

class CCkt;
class CLib;

struct CDefObject {
  std::string name;
  std::string cell;       // components: the macro; pins: empty
  std::string direction;  // pins: INPUT, OUTPUT or empty
  bool placed = false;    // + PLACED or + FIXED ( x y ) seen
  long long x = 0, y = 0;  // database units
  std::string orient;
  int line = 0;
};

struct CDefPlacement {
  std::string file;
  long long unitsPerMicron = 0;  // UNITS DISTANCE MICRONS; 0 when missing
  bool dieArea = false;
  int componentsLine = 0, pinsLine = 0;  // the section headers
  std::vector<CDefObject> components, pins;
};

// Throws CError (status 1) naming the file and line of a malformed statement.
CDefPlacement ParseDef(const std::string& text, const std::string& file);
CDefPlacement ReadDef(const std::string& path);

struct CPlacedRecord {
  std::string name;  // gate, primary input, or "PO" + output
  double x = 0.0, y = 0.0;  // lower-left corner, placement units
};

// Every gate and pad of the circuit from the DEF, in the circuit's name order
// (gates, then inputs, then outputs). Refused, naming the DEF line: no UNITS or
// DIEAREA, a component that is not a gate of the netlist, a cell that is not in
// the library or not the gate's kind and size, a component or pin without a
// location, a rotated cell, a gate or pad with no entry at all.
std::vector<CPlacedRecord> PlaceFromDef(const CDefPlacement& def, const CCkt& ckt, const CLib& lib);
