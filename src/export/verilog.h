#pragma once
// Structural Verilog of a circuit over the Liberty cells of liberty.h: one
// module named after the circuit, its primary inputs and outputs as ports
// (plus a clock port for the flip-flops), one wire per internal net and one
// cell instance per gate, connected by pin name (.in1, .in2, .out; .ck for the
// flip-flop clock). Names follow netlist/ckt_names.h; a name that is not a plain
// Verilog identifier is written escaped ("\1 ").
#include <iosfwd>
#include <string>

class CCkt;

// Verilog identifier for a name: as it is when it is a plain identifier, else
// escaped with a backslash and ended by a space.
std::string VerilogId(const std::string& name);

// Writes the module. Throws CError for a gate without a Liberty cell (a kind
// other than NOT, NAND, NOR, DFF or a size other than 1, 2, 4, 8, 16, or a
// NAND or NOR with one input) and for the nets StaCheckNets refuses.
void WriteVerilog(std::ostream& os, const CCkt& ckt, const std::string& module);
