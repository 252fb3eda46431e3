#pragma once
// Liberty library of the FinFET cells, characterised from the analytic gate
// models (device/gatemodel.h) at the nominal process parameters (ParaMean) and
// one temperature, for static timers and synthesis tools that read NLDM tables.
//
// Units written: time ps, capacitance fF, resistance kOhm, leakage power nW,
// voltage V, area um^2 (placement footprints are in 1/6 um). Liberty takes
// temperatures in degrees Celsius: a temperature of T K is written T - 273.15.
//
// Cells: NOT_X<s>, NAND_X<s>, NOR_X<s> for s = 1, 2, 4, 8, 16, with the pin
// names the analyser uses (in1, in2, out), and DFF, a rising-edge flip-flop with
// data pin in1, clock pin ck and output out. No pad cell.
//
// Tables: cell_rise/rise_transition of an arc are the model's delay and output
// transition to a rising output for an input transition t on the opposite edge
// (every gate inverts), over the grid of input transitions (index_1, ps) and
// external loads (index_2, fF, added to the gate's own drain capacitance), with
// no wire resistance: the parasitics come separately (SPEF). Delays are measured
// at 50 % and transitions from 10 % to 90 %, as the model defines them.
//
// The flip-flop: the analyser starts paths at its output at time 0 with an ideal
// step and ends them at its data input with no setup time, so its clock-to-out
// delay and transition tables and its setup constraint are 0. Its pins take the
// input capacitance of the flip-flop model (the clock pin too, which the
// analyser does not model).
#include <iosfwd>
#include <string>
#include <vector>

class CLib;

struct CLibertyOptions {
  std::string name = "corvane_finfet22";
  float temperature = 300.0f;  // K
  std::vector<float> slews;    // input transitions, ps, increasing
  std::vector<float> loads;    // external loads, fF, increasing
  CLibertyOptions();
};

// Delay and output transition of one arc of a combinational cell (kind "NOT",
// "NAND" or "NOR") at the nominal parameters: rise (to a rising output, for an
// input fall of transition tin) and fall. ps.
struct CArcTiming {
  float riseDelay = 0.0f, fallDelay = 0.0f;
  float riseTransition = 0.0f, fallTransition = 0.0f;
};
CArcTiming CharacteriseArc(const std::string& kind, int size, float temperature, float tin,
                           float load);

// Input pin capacitance (fF) and leakage power (nW) of a cell at the nominal
// parameters ("DFF" for the flip-flop).
float NominalPinCap(const std::string& kind, int size, float temperature);
float NominalLeakage(const std::string& kind, int size, float temperature);

// Liberty cell name of a gate kind and size: "NAND_X2"; "DFF" for the flip-flop.
std::string LibertyCellName(const std::string& kind, int size);

// Writes the library. Cell areas come from the footprints in lib; a missing
// cell or an index that is empty or not increasing throws CError.
void WriteLiberty(std::ostream& os, const CLib& lib, const CLibertyOptions& opt);
