#pragma once
// A source netlist as read, before any mapping: primary inputs and outputs and
// gates of any kind, each with the line it came from. The readers of .bench,
// BLIF and AIGER fill it; CheckSource decides whether it is a circuit at all.
#include <iosfwd>
#include <string>
#include <vector>

enum class SourceGateKind { And, Nand, Or, Nor, Not, Buf, Xor, Xnor, Dff, Zero, One, Cover };

struct CSourceGate {
  std::string out;
  SourceGateKind kind = SourceGateKind::And;
  std::vector<std::string> in;
  // Cover only: the on-set (or off-set) cubes as BLIF rows "<one character per
  // input of 0, 1 or -> <output bit>", every row with the same output bit.
  std::vector<std::string> cover;
  int line = 0;  // 0 where the format has no lines (binary AIGER)
};

struct CSourceSignal {
  std::string name;
  int line = 0;
};

struct CSourceNetlist {
  std::string file;   // the name messages give
  std::string model;  // the circuit's name in the BLIF written for it
  std::vector<CSourceSignal> inputs;
  std::vector<CSourceSignal> outputs;  // an output may be a primary input
  std::vector<CSourceGate> gates;      // flip-flops are gates of kind Dff
};

// Reads a .bench, .blif, .aag or .aig file, chosen by its extension. Throws
// CError naming the file, the line and what was expected.
CSourceNetlist ReadSourceNetlist(const std::string& path);
CSourceNetlist ReadBenchSource(const std::string& path);
CSourceNetlist ReadBlifSource(const std::string& path);
CSourceNetlist ReadAigerSource(const std::string& path);
// The same readers over text already in memory; file is the name messages give.
CSourceNetlist ParseBenchSource(const std::string& text, const std::string& file);
CSourceNetlist ParseBlifSource(const std::string& text, const std::string& file);
CSourceNetlist ParseAigerSource(const std::string& bytes, const std::string& file);

// The checks every source meets. Throws CError (status 1) at the line of the
// first fault in line order: a net used but never declared or driven, a net
// driven twice, a primary input that is also a gate output, a combinational
// loop, a circuit without gates or outputs. Returns the warnings, one per gate
// whose output reaches nothing and per unused input, as "file:line: warning: ...".
std::vector<std::string> CheckSource(const CSourceNetlist& src);

// The checked circuit as one flat BLIF model: flip-flops as ".latch d q 0"
// (rising edge, starting at 0, as the analyser's DFF), every gate as a ".names"
// cover of its function.
void WriteSourceBlif(const CSourceNetlist& src, std::ostream& out);

// Counts for a summary line.
struct CSourceCounts {
  std::size_t inputs = 0, outputs = 0, flipFlops = 0, gates = 0;
};
CSourceCounts CountSource(const CSourceNetlist& src);
