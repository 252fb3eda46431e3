#pragma once
// LEF of the cell library and DEF of a placed circuit, so that prepared circuits
// open in a layout viewer and go to other placers.
//
// Units: one placement unit (1/6 um) is 1000 database units, so the DEF writes
// UNITS DISTANCE MICRONS 6000 and every position on a 0.001-unit grid (the
// placer's integer sites among them) is an exact integer; a DEF written and read
// back gives the same placement to the last bit. The LEF states the same 6000
// database units per micron; cell sizes in microns are written to 6 decimals,
// which a reader rounds back to the exact database units.
#include <iosfwd>
#include <string>

class CCkt;
class CLib;

constexpr int kDefUnitsPerMicron = 6000;
constexpr double kDefUnitsPerPlacementUnit = kDefUnitsPerMicron / 6.0;

// The cells of the library as LEF macros (site "core" one placement unit wide and
// one row high, pins as small rectangles on layer M1); the pad cell is left out
// (pads are the DEF's pins).
void WriteLef(const CLib& lib, std::ostream& out);

// The placed circuit (gate centres and pad centres as the placement reader set
// them): DIEAREA over every gate and pad, COMPONENTS with PLACED lower-left
// corners, PINS under the analyser's pad names (primary inputs by name, outputs
// as "PO" + name) and NETS with every connection. Throws CError for a gate or
// pad whose cell is missing from the library.
void WriteDef(const CCkt& ckt, const CLib& lib, const std::string& design, std::ostream& out);
