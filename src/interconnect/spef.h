#pragma once
// Parasitics of the routed nets in SPEF (IEEE 1481): one *D_NET per net with a
// routing tree, its pins (*CONN), the capacitance of every node (*CAP) and the
// resistance of every segment (*RES) as the segmented tree holds them. Each
// segment of resistance R and capacitance C is a pi section, C/2 at either
// end, so an Elmore delay computed on the file equals the analyser's
// sum of R (C/2 + C below). Pin capacitances are not included (*DESIGN_FLOW
// "PIN_CAP NONE"): they come from the cell library. Units ps, fF, kOhm.
//
// Names: every instance, net and port name goes through the *NAME_MAP (so any
// name reads back as written); pins are "<instance>:<pin>" or the port, other
// tree nodes "<net>:<n>" numbered from 1 in increasing node id.
#include <iosfwd>
#include <string>

class CCkt;
class CTreeList;

// Writes the file; call after the trees are segmented and their R and C set
// (CTreeList::SetWireGrid, then CalRC). design names the *DESIGN.
void WriteSpef(std::ostream& os, const CCkt& ckt, const CTreeList& trees, const std::string& design);

// A quoted SPEF string: the name between double quotes, with '"' and '\\'
// escaped by a backslash.
std::string SpefQuote(const std::string& name);
