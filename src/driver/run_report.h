#pragma once
// What a run used and found, kept for the --json and --report files: the inputs,
// the results of the mode with their units, and for a statistical run the timing
// yield at the clock period, the critical path and the most critical gates.
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "driver/cli.h"
#include "optimiser/opt_record.h"

class CCkt;
class CTiming;
struct CTimingReport;

struct CMeanSigma {
  double mean = 0.0;
  double sigma = 0.0;
};

// A gate of the critical path or of the criticality ranking.
struct CGateRecord {
  std::string gate;
  std::string cell;  // library cell ("nand_x2", "dff")
  std::string kind;  // "NAND", "NOR", "NOT", "DFF"
  int size = 1;
  CMeanSigma arrival;  // statistical arrival at the gate output, ps
  double criticality = 0.0;  // the optimiser's: the sum over the end points it reaches, each counting 1
  double probability = -1.0;  // P(on the critical path) when the run has a timing report, else -1
};

struct CRunRecord {
  enum class Kind { Conversion, Stat, Monte, Corners, Sweep, SamplerTest, Optimiser, Other };

  // Inputs.
  CRunArgs args;
  std::string workDir;  // absolute
  int gates = 0;        // gate instances, flip-flops included
  Kind kind = Kind::Other;
  std::vector<std::string> files;  // result files the mode wrote, relative to workDir

  // -stat: area um^2; delay ps; powers uW; processor seconds of propagation and power.
  double area = 0.0;
  CMeanSigma delay, dynamicPower, leakagePower;
  double timingSeconds = 0.0, powerSeconds = 0.0;
  std::string endPoint;             // end point of the critical path
  std::vector<CGateRecord> path;    // critical path, start point first
  // Highest criticality first (at most kRankedGates): by probability with a
  // timing report, else by the optimiser's criticality.
  std::vector<CGateRecord> ranked;
  // When the pass kept its path records (--report, --json): slack, the paths to
  // the end points most likely to fail, criticality as a probability.
  std::shared_ptr<const CTimingReport> timing;

  // -conv: extremes besides the means and sigmas above (delay ps, powers uW).
  double delayMax = 0.0, delayMin = 0.0, dynamicMax = 0.0, dynamicMin = 0.0, leakageMax = 0.0, leakageMin = 0.0;

  // -opt: configuration, generations, archive, files.
  COptRecord opt;

  double wallSeconds = 0.0;  // wall-clock time of the mode
};

constexpr std::size_t kRankedGates = 20;

// The inputs of a run whose netlist has been read.
CRunRecord RecordInputs(const CRunArgs& args, const CCkt& ckt);
// The results of a -C run (the files it wrote).
void RecordConversion(CRunRecord& rec);
// The results of the -T mode args.func after it has run on timing.
void RecordAnalysis(CRunRecord& rec, CTiming& timing, const CCkt& ckt);

// Timing yield: P(delay <= periodPs) for a normal delay, and its quantiles.
double TimingYield(const CMeanSigma& delay, double periodPs);
double DelayQuantile(const CMeanSigma& delay, double p);
// The clock period of frequency f (GHz) in ps.
inline double PeriodPs(double frequencyGHz) { return 1000.0 / frequencyGHz; }

void WriteJson(std::ostream& os, const CRunRecord& rec);
void WriteTextReport(std::ostream& os, const CRunRecord& rec);
// Makes the --json and --report paths absolute against the present working
// directory (they stay where the command was started when --workdir moves the
// run) and checks that their folders exist, so the run does not fail at its end.
void ResolveOutputPaths(CRunArgs& args);
// Makes the --opt-out folder absolute in the same way; refuses a path that is
// not a folder. The folder is made when the results are written.
void ResolveOptOutDir(CRunArgs& args);
// Writes the files asked for by --json and --report.
// Throws CError naming the path when one cannot be written.
void WriteRunFiles(const CRunRecord& rec);
