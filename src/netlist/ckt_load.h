#pragma once
// The loading order of every run, for the helper programs: the cell library
// "./LIB/finfet22.lib" and the gate-kind map of the models, then the gate sizes
// and the netlist of "./DATA/<name>/", the unconnected primary inputs and
// outputs removed and the outputs loaded with 2 fF.
#include <string>

class CLib;
class CCkt;

// ckt must have been built over lib. Throws CError when a file cannot be read.
void LoadLibAndCircuit(CLib& lib, CCkt& ckt, const std::string& name);
