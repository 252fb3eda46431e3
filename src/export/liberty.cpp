/*
 * Produces a Liberty library by evaluating the analytic gate models at the nominal parameters in
 * ParaMean and tabulating the results. WriteLiberty checks the two index lists, writes the header,
 * then one cell for each gate kind and size and finally the flip-flop. Gate cells get their area
 * from the cell library, pin capacitance and leakage from the Nominal functions, and their delay
 * tables from CharacteriseArc, called for every pair of input transition and load. Values are
 * written in the units the models return, so the unit lines in the header must stay in step with
 * the models.
 */
#include "export/liberty.h"

#include <cmath>
#include <functional>
#include <ostream>
#include <sstream>

#include "common/define.h"
#include "common/error.h"
#include "device/gatemodel.h"
#include "forms/powerpc.h"
#include "forms/sensitivity.h"
#include "forms/timingdata.h"
#include "netlist/lib.h"

namespace {

// Every size listed here needs a cell of each gate kind in the library, since CellArea throws for
// one that is missing.
const int kSizes[] = {1, 2, 4, 8, 16};

// 0 ps is the ideal step the analyser gives primary inputs and flip-flop
// outputs; gate outputs in the shipped circuits range from about 5 ps to a few
// hundred. Loads from a single short wire (under 1 fF) to wide fanouts.
const float kDefaultSlews[] = {0, 2, 5, 10, 20, 40, 80, 160, 320};
// In fF, the unit declared in the library header. Each list becomes one axis of the tables, so a
// longer list multiplies the number of model evaluations.
const float kDefaultLoads[] = {0, 0.25f, 0.5f, 1, 2, 4, 8, 16, 32, 64};

// Placement units are 1/6 um: a footprint of w x h units covers w h / 36 um^2.
constexpr double kAreaPerUnit2 = 1.0 / 36.0;

// Six significant digits, not six decimals: 0.25 stays 0.25 and 1234567 becomes 1.23457e+06.
std::string Fmt(double v) {
  std::ostringstream os;
  os.precision(6);
  os << v;
  return os.str();
}

std::string IndexList(const std::vector<float>& index) {
  std::string s;
  for (size_t i = 0; i < index.size(); ++i) s += (i ? ", " : "") + Fmt(index[i]);
  return s;
}

// A table axis has to rise strictly, so 0, 2, 2 is rejected at the second 2. The conditions are
// written in negated form so that NaN fails too. A single value is accepted.
void CheckIndex(const std::vector<float>& index, const char* what) {
  if (index.empty()) throw CError(std::string("corvane-liberty: the ") + what + " index is empty");
  for (size_t i = 0; i < index.size(); ++i)
    if (!(index[i] >= 0.0f) || (i > 0 && !(index[i] > index[i - 1])))
      throw CError(std::string("corvane-liberty: the ") + what +
                   " index must be non-negative and strictly increasing, found " + IndexList(index));
}

// One NLDM table: rows over the input transitions, columns over the loads.
void Table(std::ostream& os, const char* group, const CLibertyOptions& opt,
           const std::function<float(float, float)>& value) {
  // The order of rows and columns must match index_1 and index_2 of delay_template, which are
  // written from the same two lists. The backslashes continue the statement over the line breaks.
  os << "        " << group << " (delay_template) {\n          values ( \\\n";
  for (size_t i = 0; i < opt.slews.size(); ++i) {
    os << "            \"";
    for (size_t j = 0; j < opt.loads.size(); ++j)
      os << (j ? ", " : "") << Fmt(value(opt.slews[i], opt.loads[j]));
    os << "\"" << (i + 1 < opt.slews.size() ? ", \\\n" : " \\\n");
  }
  os << "          );\n        }\n";
}

void ScalarTable(std::ostream& os, const char* group) {
  os << "        " << group << " (scalar) { values (\"0\"); }\n";
}

double CellArea(const CLib& lib, const std::string& cellName) {
  const CCell* cell = lib.FindCell(cellName);
  if (!cell)
    throw CError("corvane-liberty: the cell library has no cell " + cellName +
                 " (expected one for every gate kind and size and DFF)");
  // The conversion to double comes before the product. A footprint of 6 by 12 units gives 72 / 36
  // = 2 square microns.
  return static_cast<double>(cell->m_Size.width) * cell->m_Size.height * kAreaPerUnit2;
}

void InputPin(std::ostream& os, const std::string& name, float cap) {
  os << "    pin (" << name << ") {\n      direction : input;\n      capacitance : " << Fmt(cap)
     << ";\n      rise_capacitance : " << Fmt(cap) << ";\n      fall_capacitance : " << Fmt(cap)
     << ";\n    }\n";
}

// Writes one gate of a given kind and size. A kind other than NAND and NOR is written as a
// one-input inverter, which is how NOT is handled.
void CombinationalCell(std::ostream& os, const CLib& lib, const CLibertyOptions& opt,
                       const std::string& kind, int size) {
  // This name serves as the Liberty cell name and as the key for the area, so the cell library
  // must use the same naming.
  const std::string name = LibertyCellName(kind, size);
  const float T = opt.temperature;
  std::vector<std::string> inputs = {"in1"};
  std::string function = "!in1";
  if (kind == "NAND") {
    inputs.push_back("in2");
    function = "!(in1 & in2)";
  } else if (kind == "NOR") {
    inputs.push_back("in2");
    function = "!(in1 | in2)";
  }
  os << "  cell (" << name << ") {\n    area : " << Fmt(CellArea(lib, name)) << ";\n"
     << "    cell_leakage_power : " << Fmt(NominalLeakage(kind, size, T)) << ";\n";
  const float cap = NominalPinCap(kind, size, T);
  for (const std::string& in : inputs) InputPin(os, in, cap);
  os << "    pin (out) {\n      direction : output;\n      function : \"" << function << "\";\n";
  // The model has one arc per gate: every input pin sees the same delay.
  for (const std::string& in : inputs) {
    os << "      timing () {\n        related_pin : \"" << in
       << "\";\n        timing_sense : negative_unate;\n        timing_type : combinational;\n";
    // Each table evaluates the model again and keeps one of its four results. With the default
    // lists that is 90 points per table and 360 evaluations per input pin.
    auto arc = [&](float t, float c) { return CharacteriseArc(kind, size, T, t, c); };
    Table(os, "cell_rise", opt, [&](float t, float c) { return arc(t, c).riseDelay; });
    Table(os, "rise_transition", opt, [&](float t, float c) { return arc(t, c).riseTransition; });
    Table(os, "cell_fall", opt, [&](float t, float c) { return arc(t, c).fallDelay; });
    Table(os, "fall_transition", opt, [&](float t, float c) { return arc(t, c).fallTransition; });
    os << "      }\n";
  }
  os << "    }\n  }\n";
}

// Setup and clock-to-output times are written as zero. This matches Pert, where flip-flop outputs
// start at time 0 and data inputs are end points with no setup time added.
void FlipFlopCell(std::ostream& os, const CLib& lib, const CLibertyOptions& opt) {
  const float T = opt.temperature;
  // The model gives one input capacitance for the flip-flop, used for both the data and the clock
  // pin.
  const float cap = NominalPinCap("DFF", 1, T);
  os << "  cell (DFF) {\n    area : " << Fmt(CellArea(lib, "DFF")) << ";\n"
     << "    cell_leakage_power : " << Fmt(NominalLeakage("DFF", 1, T)) << ";\n"
     << "    ff (IQ, IQN) {\n      next_state : \"in1\";\n      clocked_on : \"ck\";\n    }\n";
  os << "    pin (in1) {\n      direction : input;\n      capacitance : " << Fmt(cap)
     << ";\n      rise_capacitance : " << Fmt(cap) << ";\n      fall_capacitance : " << Fmt(cap)
     << ";\n      timing () {\n        related_pin : \"ck\";\n        timing_type : setup_rising;\n";
  ScalarTable(os, "rise_constraint");
  ScalarTable(os, "fall_constraint");
  os << "      }\n    }\n";
  os << "    pin (ck) {\n      direction : input;\n      clock : true;\n      capacitance : " << Fmt(cap)
     << ";\n      rise_capacitance : " << Fmt(cap) << ";\n      fall_capacitance : " << Fmt(cap)
     << ";\n    }\n";
  os << "    pin (out) {\n      direction : output;\n      function : \"IQ\";\n"
     << "      timing () {\n        related_pin : \"ck\";\n        timing_type : rising_edge;\n"
     << "        timing_sense : non_unate;\n";
  ScalarTable(os, "cell_rise");
  ScalarTable(os, "rise_transition");
  ScalarTable(os, "cell_fall");
  ScalarTable(os, "fall_transition");
  os << "      }\n    }\n  }\n";
}

}  // namespace

CLibertyOptions::CLibertyOptions()
    : slews(std::begin(kDefaultSlews), std::end(kDefaultSlews)),
      loads(std::begin(kDefaultLoads), std::end(kDefaultLoads)) {}

// Evaluates a single arc at the nominal parameters with a purely capacitive load: the load
// resistance passed is 0, since the tables have no axis for wire resistance.
CArcTiming CharacteriseArc(const std::string& kind, int size, float temperature, float tin,
                           float load) {
  CTimingData in;
  // Rising and falling inputs get the same transition, because a table row has only one input
  // value.
  in.Tr = in.Tf = tin;
  CStatSlope inDelayDerv, inSlopeDerv;
  CTimingDataCoef delay, outslp;
  FinDelay(kind, ParaMean[0], ParaMean[1], ParaMean[2], ParaMean[3], ParaMean[4], ParaMean[5],
           temperature, load, 0.0f, in, CStatSlope(), inDelayDerv, inSlopeDerv, size, delay, outslp);
  CArcTiming arc;
  arc.riseDelay = delay.Tr;
  arc.fallDelay = delay.Tf;
  arc.riseTransition = outslp.Tr;
  arc.fallTransition = outslp.Tf;
  return arc;
}

// Uses the same model call as MonteUdtPinCap, with the nominal parameters in place of a sample's.
float NominalPinCap(const std::string& kind, int size, float temperature) {
  return GetFinGateInCap(ParaMean[0], ParaMean[1], ParaMean[2], ParaMean[3], ParaMean[4],
                         ParaMean[5], temperature, kind, size);
}

// Frequency and load are passed as 0 because only the leakage result is used; the dynamic part is
// discarded.
float NominalLeakage(const std::string& kind, int size, float temperature) {
  CPowerLeakageDataCoef leak;
  // FinPower also needs a per-grid coefficient argument. There is no gate instance here to supply
  // one, so a local object and grid index 0 take its place.
  CGridPowerCoef dynamic, noLoad;
  FinPower(kind, ParaMean[0], ParaMean[1], ParaMean[2], ParaMean[3], ParaMean[4], ParaMean[5],
           temperature, 0.0f, 0.0f, size, leak, dynamic, noLoad, 0);
  // The model returns the logarithm of the leakage, as in MontePower, while the library needs
  // plain nW.
  return static_cast<float>(std::exp(static_cast<double>(leak.power)));
}

// The flip-flop exists in one size, so its size argument is ignored. NAND with size 4 gives
// NAND_X4.
std::string LibertyCellName(const std::string& kind, int size) {
  if (kind == "DFF") return "DFF";
  return kind + "_X" + std::to_string(size);
}

void WriteLiberty(std::ostream& os, const CLib& lib, const CLibertyOptions& opt) {
  // Both lists are checked before the first character is written, so a bad index leaves the stream
  // untouched.
  CheckIndex(opt.slews, "input transition");
  CheckIndex(opt.loads, "load");
  // The options hold kelvin while the header states degrees Celsius: 300 K is written as 26.85.
  const double celsius = static_cast<double>(opt.temperature) - 273.15;
  os << "/* FinFET cells characterised from the analytic gate models at the nominal process\n"
     << "   parameters and " << Fmt(opt.temperature) << " K (written by corvane-liberty). */\n"
     << "library (" << opt.name << ") {\n"
     << "  delay_model : table_lookup;\n"
     << "  time_unit : \"1ps\";\n"
     << "  voltage_unit : \"1V\";\n"
     << "  current_unit : \"1uA\";\n"
     << "  pulling_resistance_unit : \"1kohm\";\n"
     << "  leakage_power_unit : \"1nW\";\n"
     << "  capacitive_load_unit (1, ff);\n"
     << "  nom_process : 1;\n"
     << "  nom_temperature : " << Fmt(celsius) << ";\n"
     << "  nom_voltage : " << Fmt(ParaMean[5]) << ";\n"
     << "  operating_conditions (nominal) {\n    process : 1;\n    temperature : " << Fmt(celsius)
     << ";\n    voltage : " << Fmt(ParaMean[5]) << ";\n  }\n"
     << "  default_operating_conditions : nominal;\n"
     << "  input_threshold_pct_rise : 50;\n  input_threshold_pct_fall : 50;\n"
     << "  output_threshold_pct_rise : 50;\n  output_threshold_pct_fall : 50;\n"
     << "  slew_lower_threshold_pct_rise : 10;\n  slew_lower_threshold_pct_fall : 10;\n"
     << "  slew_upper_threshold_pct_rise : 90;\n  slew_upper_threshold_pct_fall : 90;\n"
     << "  slew_derate_from_library : 1;\n"
     << "  default_cell_leakage_power : 0;\n"
     << "  default_fanout_load : 1;\n"
     << "  default_inout_pin_cap : 0;\n  default_input_pin_cap : 0;\n  default_output_pin_cap : 0;\n"
     << "  default_leakage_power_density : 0;\n"
     << "  lu_table_template (delay_template) {\n"
     << "    variable_1 : input_net_transition;\n"
     << "    variable_2 : total_output_net_capacitance;\n"
     << "    index_1 (\"" << IndexList(opt.slews) << "\");\n"
     << "    index_2 (\"" << IndexList(opt.loads) << "\");\n  }\n";
  // Three kinds in five sizes make 15 gate cells; with the flip-flop the library has 16.
  for (const char* kind : {"NOT", "NAND", "NOR"})
    for (int size : kSizes) CombinationalCell(os, lib, opt, kind, size);
  FlipFlopCell(os, lib, opt);
  os << "}\n";
}
