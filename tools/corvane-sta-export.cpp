// Writes a placed and routed circuit for an independent static timer, and prints
// the analyser's own nominal longest path to compare with it.
//
// Usage (from a folder holding LIB/ and DATA/, like corvane itself):
//   corvane-sta-export <ckt_name> <out dir> [--grid N] [--levels L] [--freq GHz] [--temp K]
// Writes, into <out dir>:
//   <ckt>.v     structural Verilog over the corvane-liberty cells;
//   <ckt>.spef  the routed nets' parasitics (each tree segment with the wire model's
//               nominal R and C, cut at the borders of an N x N grid, default 1);
//   <ckt>.sdc   constraints as the analysis assumes them: a clock of 1 / freq
//               (default 1 GHz; ideal, on the flip-flops' clock port or virtual),
//               inputs arriving at 0 with an ideal step, outputs loaded with the
//               2 fF the analyser gives them and required at the clock edge.
// Prints on standard output the nominal longest path (every process parameter at
// its mean, the corner analysis' nominal point) at temperature K (default 300):
//   delay <ps>
//   endpoint <pin>
//   then one line per path point, start first: pin, cell, increment, arrival
//   (tab-separated; pins written inst/pin; the increment of a gate input pin
//   is the wire delay, of a gate output pin the gate delay); a gate output also
//   carries the driven net's total wire resistance, which the gate model adds
//   to the drive resistance, and the gate delay the model gives without it.
// Exit status: 0 written, 1 bad or missing input, 2 usage.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/define.h"
#include "common/error.h"
#include "common/globals.h"
#include "device/gatemodel.h"
#include "engine/timing.h"
#include "forms/timingdata.h"
#include "variation/grid.h"
#include "export/liberty.h"
#include "export/verilog.h"
#include "interconnect/spef.h"
#include "interconnect/treelist.h"
#include "netlist/ckt.h"
#include "design/design.h"
#include "netlist/ckt_names.h"
#include "netlist/lib.h"
#include "variation/corrmodel.h"

namespace {

constexpr const char* kUsage =
    "usage: corvane-sta-export <ckt_name> <out dir> [--grid N] [--levels L] [--freq GHz] [--temp K]\n";

struct UsageError {
  std::string what;
};

double Number(const std::string& text, const std::string& option) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0') throw UsageError{option + ": expected a number, found \"" + text + "\""};
  return v;
}

// One point of the path. For a gate output also the wire resistance that the
// drive model adds to the gate's own (the total resistance of the driven net's
// tree) and the gate delay the same model gives without it, that is with the
// table-and-parasitics view of a Liberty timer.
struct Point {
  std::string pin, cell;
  float incr, arrival;
  float rload = 0.0f, incrNoWireRes = 0.0f;
  bool gate = false;
};

// Mean of rise and fall delay of the arc from pin `in` of inst at the nominal
// parameters of its cell, for wire resistance rload.
float ArcDelay(const CTiming& engine, const CInst& inst, const CPort& in, float rload) {
  const CGrid& cell = engine.m_pCorrModel->m_pGrid[inst.m_Grid.index];
  const CPort* drv = in.m_Conn ? in.m_Conn->m_ConnNet->m_pDrvPort : nullptr;
  const CTimingData step;
  CStatSlope inDelayDerv, inSlopeDerv;
  CTimingDataCoef delay, outslp;
  FinDelay(inst.m_CellType, cell.GetParaMean(0, 1), cell.GetParaMean(1, 1), cell.GetParaMean(2, 1),
           cell.GetParaMean(3, 1), cell.GetParaMean(4, 1), cell.GetParaMean(5, 1), engine.m_OptTemp,
           inst.m_pDrvPort->m_dLoad, rload, drv ? drv->m_OutSlope : step, CStatSlope(), inDelayDerv,
           inSlopeDerv, inst.m_fGateSize, delay, outslp);
  return delay.Delay;
}

// The nominal longest path, walked back from the latest end point along each
// gate's latest-arriving input.
std::vector<Point> LongestPath(const CTiming& engine) {
  std::vector<Point> back;
  const CPort* port = engine.m_MaxDelayPort;
  while (port && port->m_Conn) {
    CNet* net = port->m_Conn->m_ConnNet;
    const CPort* drv = net->m_pDrvPort;
    const float wire = net->GetDelay(SinkName(port));
    const CInst* sinkInst = port->m_Conn->m_ConnInst;
    back.push_back({StaPinName(*port, '/'), sinkInst ? LibertyCellName(sinkInst->m_CellType, sinkInst->m_fGateSize) : "-",
                    wire, port->m_dArrTime});
    if (!drv || !drv->m_Conn) break;
    CInst* inst = drv->m_Conn->m_ConnInst;
    const std::string cell = inst ? LibertyCellName(inst->m_CellType, inst->m_fGateSize) : "-";
    if (!inst || inst->IsFlipFlop() || !inst->m_pCrtPort) {
      back.push_back({StaPinName(*drv, '/'), cell, 0.0f, drv->m_dArrTime});
      break;
    }
    const float gate = inst->GetDelay(inst->m_pCrtPort->m_PortName)->Delay;
    Point p{StaPinName(*drv, '/'), cell, gate, drv->m_dArrTime};
    p.gate = true;
    p.rload = drv->m_dRLoad;
    p.incrNoWireRes = ArcDelay(engine, *inst, *inst->m_pCrtPort, 0.0f);
    back.push_back(p);
    port = inst->m_pCrtPort;
  }
  return std::vector<Point>(back.rbegin(), back.rend());
}

std::string PortList(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : " ") + n;
  return "[get_ports {" + s + "}]";
}

void WriteSdc(std::ostream& os, const CCkt& ckt, double freq) {
  const std::string clock = StaClockName(ckt);
  const double period = 1000.0 / freq;  // ps
  std::vector<std::string> in, out;
  for (const auto& kv : ckt.m_PIHash) in.push_back(kv.first);
  for (const auto& kv : ckt.m_POHash) out.push_back(kv.first);
  os << "# Timing as the analyser assumes it: ideal clock, inputs at 0 with a step, 2 fF per output.\n";
  if (clock.empty())
    os << "create_clock -name clk -period " << period << "\n";
  else
    os << "create_clock -name clk -period " << period << " [get_ports {" << clock << "}]\n";
  if (!in.empty())
    os << "set_input_delay 0 -clock clk " << PortList(in) << "\n"
       << "set_input_transition 0 " << PortList(in) << "\n";
  if (!out.empty())
    os << "set_output_delay 0 -clock clk " << PortList(out) << "\n"
       << "set_load -pin_load 2 " << PortList(out) << "\n";
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream os(path);
  os << text;
  if (!os) throw CError(path + ": cannot write the file");
}

}  // namespace

int main(int argc, char** argv) {
  std::string name, outDir;
  int grid = 1, levels = 1;
  double freq = 1.0, temp = 300.0;
  try {
    std::vector<std::string> pos;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "-h" || arg == "--help") {
        std::cout << kUsage;
        return 0;
      }
      if (arg.rfind("--", 0) != 0) {
        pos.push_back(arg);
        continue;
      }
      if (i + 1 >= argc) throw UsageError{arg + ": expected a value"};
      const double v = Number(argv[++i], arg);
      if (arg == "--grid")
        grid = static_cast<int>(v);
      else if (arg == "--levels")
        levels = static_cast<int>(v);
      else if (arg == "--freq")
        freq = v;
      else if (arg == "--temp")
        temp = v;
      else
        throw UsageError{"unknown option " + arg};
    }
    if (pos.size() != 2) throw UsageError{"expected a circuit name and an output folder"};
    name = pos[0];
    outDir = pos[1];
    if (grid < 1 || (grid & (grid - 1)) != 0) throw UsageError{"--grid: expected a power of two"};
    if (levels < 0) throw UsageError{"--levels: expected a level count of 0 or more"};
    if (!(freq > 0.0) || !(temp > 0.0)) throw UsageError{"--freq and --temp must be positive"};
  } catch (const UsageError& e) {
    std::cerr << "corvane-sta-export: " << e.what << "\n" << kUsage;
    return 2;
  }

  try {
    auto design = CDesign::Load(CDesignFiles::ForCircuit(name));
    CCkt& ckt = design->Ckt();

    // The structural files first: they refuse what they cannot write before
    // anything is analysed.
    std::ostringstream verilog, sdc;
    WriteVerilog(verilog, ckt, name);
    WriteSdc(sdc, ckt, freq);

    CAnalysisSetup setup;
    setup.gridX = setup.gridY = grid;
    setup.numLevel = levels;
    setup.frequency_GHz = static_cast<float>(freq);
    setup.temperature_K = static_cast<float>(temp);
    setup.normalTables = false;  // a deterministic pass only
    design->SetUpAnalysis(setup);
    CCorrModel& model = design->CorrModel();
    CTreeList& trees = design->Trees();
    CTiming& engine = design->Timing();
    engine.CheckAnalysable();
    design->ReadLayout();
    trees.CheckTrees();
    model.Init(&ckt);
    trees.SetWireGrid();
    // Nominal point: pin capacitances, wire R and C at the mean geometry, Elmore
    // delays, gate arcs and the longest arrival.
    engine.ConvTiming(-1);

    std::ostringstream spef;
    WriteSpef(spef, ckt, trees, name);
    WriteFile(outDir + "/" + name + ".v", verilog.str());
    WriteFile(outDir + "/" + name + ".spef", spef.str());
    WriteFile(outDir + "/" + name + ".sdc", sdc.str());

    std::cout << "delay " << engine.m_fMaxDelay << "\n";
    std::cout << "endpoint " << (engine.m_MaxDelayPort ? StaPinName(*engine.m_MaxDelayPort, '/') : "-") << "\n";
    std::cout << "pin\tcell\tincr\tarrival\twire_res\tincr_without_wire_res\n";
    for (const Point& p : LongestPath(engine)) {
      std::cout << p.pin << "\t" << p.cell << "\t" << p.incr << "\t" << p.arrival;
      if (p.gate) std::cout << "\t" << p.rload << "\t" << p.incrNoWireRes;
      std::cout << "\n";
    }
    return 0;
  } catch (const CError& e) {
    std::cerr << e.what() << std::endl;
    return e.Status();
  }
}
