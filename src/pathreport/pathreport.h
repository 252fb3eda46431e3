#pragma once
// Statistical timing reports after a "-stat" pass: the slack of every end point
// and of the circuit at the clock period, the paths to the end points most
// likely to fail with one row per point (pin), and the probability that each
// gate lies on the circuit's critical path. Everything is computed once into a
// CTimingReport from the means and sigmas that the pass records at the pins
// (CTiming::SetPathRecord) and from the end points' arrival forms; the writers
// only format it.
//
// Times in ps, capacitances in fF, lengths in um (placement units / 6).
#include <iosfwd>
#include <string>
#include <vector>

class CCkt;
class CTiming;
class CJsonWriter;

struct CPathReportOptions {
  int paths = 1;           // end points whose paths are reported
  double sigmaK = 3.0;     // k of mean + k sigma and mean - k sigma
  double period_ps = 0.0;  // clock period, 1/f
};

struct CStatValue {
  double mean = 0.0;
  double sigma = 0.0;
};

// One row of a path: a point (pin) and what the step to it adds.
struct CPathRow {
  // start: the start point (a primary input, or a flip-flop output with its
  // clock-to-output time as increment); wire: the net from the previous point
  // to a gate input pin or to the end point; gate: the arc from the gate's
  // input pin on the path to its output; max: the statistical maximum over the
  // gate's inputs (output arrival minus the candidate through the path's pin),
  // folded into the gate row when below 0.0005 ps in mean and sigma.
  enum class Kind { Start, Wire, Gate, Max };
  Kind kind = Kind::Wire;
  std::string point;  // "G10/in1", "G10/out", or a primary port's signal ("G1")
  std::string cell;   // library cell ("nand_x1", "dff"); empty for a primary port
  int fanout = -1;              // sinks of the net the point drives; -1 where it drives none
  double load_fF = 0.0;         // total capacitance of that net (wire and pins)
  bool hasTransition = false;   // gate input pins
  double transRise_ps = 0.0, transFall_ps = 0.0;  // input transition means
  CStatValue increment;
  CStatValue arrival;  // cumulative: the arrival form at the point after this step
  double x_um = 0.0, y_um = 0.0;  // where the point is (gate centre or pad centre)
};

struct CEndPointSlack {
  std::string name;   // "G22" (primary output) or "G5/in1" (flip-flop data pin)
  std::string kind;   // "primary output" or "flip-flop input"
  CStatValue arrival;
  double required_ps = 0.0;
  CStatValue slack;   // required - arrival
  double pFail = 0.0;    // P(slack < 0)
  double pLatest = 0.0;  // probability that it decides the circuit delay
};

struct CTimingPath {
  int endPoint = -1;  // index into CTimingReport::endPoints
  std::string start, startKind;  // "G1", "primary input" / "flip-flop output" / "none"
  std::vector<CPathRow> rows;    // start point first
};

struct CGateTiming {
  std::string gate, cell, kind;
  int size = 1;
  CStatValue arrival;             // at the output
  double probability = 0.0;       // P(on the critical path), in [0, 1]
  double endPointSum = 0.0;       // the optimiser's criticality: each end point counts 1
  double x_um = 0.0, y_um = 0.0;  // gate centre
  int gridCell = 0;               // variation grid cell index (column + X row)
};

struct CTimingReport {
  CPathReportOptions options;
  // Flip-flop timing that the cell models do not give, taken as 0.
  double setup_ps = 0.0, clockToOutput_ps = 0.0;
  int flipFlops = 0;
  CStatValue circuitDelay;  // the statistical maximum over the end points
  CStatValue circuitSlack;  // period - circuit delay (every end point has the period as required time)
  double circuitPFail = 0.0;
  double weightSum = 0.0;   // of the end points' pLatest: 1 up to rounding
  std::vector<CEndPointSlack> endPoints;  // in the engine's end-point order
  std::vector<int> failOrder;             // end points, most likely to fail first
  std::vector<CTimingPath> paths;         // of failOrder's first options.paths
  std::vector<CGateTiming> gates;         // every gate, name order
  std::vector<int> ranked;                // indices into gates, highest probability first
  // Die box (the placed gates' bounding box) and the variation grid over it.
  double dieLowX_um = 0.0, dieLowY_um = 0.0, dieHighX_um = 0.0, dieHighY_um = 0.0;
  int gridX = 0, gridY = 0;
};

// P(X < 0) for a normal X of the given mean and sigma (sigma 0: 1 when mean < 0).
double ProbBelowZero(const CStatValue& x);

// The report of the last statistical pass of timing, which must have kept its
// path records. Throws CError otherwise.
CTimingReport BuildTimingReport(const CTiming& timing, const CCkt& ckt, const CPathReportOptions& options);

// Its text (sections of the --report file) and its JSON (members of the
// object the writer has open).
void WriteTimingReportText(std::ostream& os, const CTimingReport& rep);
void WriteTimingReportJson(CJsonWriter& w, const CTimingReport& rep);

// The most critical gates the reports list.
constexpr std::size_t kReportedGates = 20;
