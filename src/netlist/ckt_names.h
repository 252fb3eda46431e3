#pragma once
// Names of a circuit's objects in the structural netlist and parasitics written
// for other tools (Verilog, SPEF), kept equal to the analyser's own names so that
// paths read the same in both: instances by their instance names, primary inputs
// by their signal names, primary outputs by their "PO" port names, and a net by
// the port on it (a primary input or output) or else by its net name
// ("net" + signal). The pin names are the analyser's (in1, in2, out) and the
// library's Liberty cells use the same.
#include <string>

class CCkt;
class CNet;
class CPort;

// The external name of a net: the primary input that drives it, else the first
// primary output on it (in connection order), else the net name.
std::string StaNetName(const CNet& net);

// The name of a pin node: "inst" + delim + "pin" for a gate pin, the port name
// for a primary input or output.
std::string StaPinName(const CPort& port, char delim);

// The clock port added for the flip-flops' clock pins: "clk", with underscores
// appended while a primary input or output has that name. Empty for a circuit
// without flip-flops.
std::string StaClockName(const CCkt& ckt);

// Throws CError when a net carries both a primary input and a primary output, or
// two primary outputs: a port names the net, so it cannot have two.
void StaCheckNets(const CCkt& ckt);
