/*
 * Gathers what a run used and found into a CRunRecord and renders that record as JSON or as plain
 * text. RecordInputs starts the record from the arguments and the netlist, then RecordConversion
 * or RecordAnalysis sets its kind and copies in the results, so the mode must have run by then.
 * Both writers take the record as const and choose their sections by its kind. Summary powers are
 * turned into uW while recording, but optimiser figures stay in nW until JsonOptResults writes
 * them. The two Resolve functions work on the arguments instead and must run before the working
 * directory changes, because they resolve relative paths against it.
 */
#include "driver/run_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "common/error.h"
#include "common/jsonwriter.h"
#include "common/version.h"
#include "engine/timing.h"
#include "netlist/ckt.h"
#include "pathreport/pathreport.h"

namespace {

// Leaves probability at its default of -1, which JsonGate takes as "no value" and omits.
// RecordStat fills it in afterwards when there is a timing report.
CGateRecord GateOf(const CInst& inst) {
  CGateRecord g;
  g.gate = inst.m_InstName;
  g.cell = InstCellKey(inst);
  g.kind = inst.m_CellType;
  g.size = inst.m_fGateSize;
  g.arrival = {inst.m_fStatArrMean, inst.m_fStatArrSigma};
  g.criticality = inst.m_criticality;
  return g;
}

// "G22 (primary output)" or "G5 (flip-flop input)".
std::string EndPointName(const CPort* port) {
  // A null port gives an empty name, so the caller need not check what FindMaxDelayPort returned.
  if (!port) return std::string();
  // A port whose connection leads to an instance is named after that instance; one without a
  // connection or without an instance is named as a primary output.
  const CInst* inst = port->m_Conn ? port->m_Conn->m_ConnInst : nullptr;
  if (inst) return inst->m_InstName + " (flip-flop input)";
  const std::string& n = port->m_PortName;
  // Drops a leading "PO" from the port name: "POG22" becomes "G22 (primary output)", while a name
  // without that prefix is kept whole.
  return (n.compare(0, 2, "PO") == 0 ? n.substr(2) : n) + " (primary output)";
}

// Works in two stages. The first fills the summary, the path and a ranking by criticality from
// timing alone; the second runs when path records were kept, adds probabilities and replaces the
// ranking with the timing report's.
void RecordStat(CRunRecord& rec, CTiming& timing, const CCkt& ckt) {
  rec.kind = CRunRecord::Kind::Stat;
  rec.files = {"circuit.flp", "circuit.ptrace"};
  rec.area = timing.m_Area;
  // Units as printed: ps, and nW * 0.001 = uW.
  const CTiming::CStatResult& r = timing.m_StatResult;
  rec.delay = {r.delayMean_ps, r.delaySigma_ps};
  rec.dynamicPower = {r.dynamicMean_nW * 0.001, r.dynamicSigma_nW * 0.001};
  rec.leakagePower = {r.leakageMean_nW * 0.001, r.leakageSigma_nW * 0.001};
  rec.timingSeconds = timing.m_timing_compute_runtime / 1e6;  // processor ticks are microseconds
  rec.powerSeconds = timing.m_power_compute_runtime / 1e6;
  rec.endPoint = EndPointName(timing.FindMaxDelayPort());
  // The stored path runs from the end point backwards.
  for (auto it = timing.m_critical_gatelist.rbegin(); it != timing.m_critical_gatelist.rend(); ++it)
    if (const CInst* inst = ckt.FindInst(*it)) rec.path.push_back(GateOf(*inst));
  // Highest criticality first; equal ones in name order (names are unique, so
  // the first kRankedGates are the same whichever way they are picked).
  std::vector<const CInst*> order(timing.m_lInstSeq.begin(), timing.m_lInstSeq.end());
  // Capping at the list size keeps the middle iterator of partial_sort within the range: a netlist
  // of 7 gates gives 7, one of 500 gives 20.
  const size_t top = std::min(kRankedGates, order.size());
  // Orders just the first top elements and leaves the rest in unspecified order, so nothing past
  // top may be read from order afterwards.
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(top), order.end(),
                    [](const CInst* a, const CInst* b) {
                      // The name decides between equal criticalities, which keeps the ranking the
                      // same from run to run whatever order m_lInstSeq has.
                      return a->m_criticality != b->m_criticality ? a->m_criticality > b->m_criticality
                                                                  : a->m_InstName < b->m_InstName;
                    });
  for (size_t i = 0; i < top; ++i) rec.ranked.push_back(GateOf(*order[i]));
  // Stopping here leaves rec.timing null and the probabilities at -1. The writers then fall back
  // on the path and ranking filled above.
  if (!timing.IsPathRecord()) return;
  // The period handed over comes from the run's frequency, for example 1000 / 2 GHz = 500 ps, the
  // same value the writers use for the timing yield.
  auto rep = std::make_shared<CTimingReport>(
      BuildTimingReport(timing, ckt, {rec.args.reportPaths, rec.args.sigmaK, PeriodPs(rec.args.frequency)}));
  // The record shares ownership of the report and sees it as const, so copies of the record refer
  // to one report.
  rec.timing = rep;
  // The report's gates are in name order.
  auto probability = [&rep](const std::string& gate) {
    // The binary search depends on that name order; sorting the report's gates in another way
    // would make lookups miss.
    const auto it = std::lower_bound(rep->gates.begin(), rep->gates.end(), gate,
                                     [](const CGateTiming& g, const std::string& n) { return g.gate < n; });
    // lower_bound returns the first name not less than the one sought, which may be a different
    // gate, hence the equality test. A gate absent from the report gets 0 and not -1, so its
    // probability is still written.
    return it != rep->gates.end() && it->gate == gate ? it->probability : 0.0;
  };
  for (CGateRecord& g : rec.path) g.probability = probability(g.gate);
  // The criticality ranking is discarded because the report has its own order, held in rep->ranked
  // as indexes into rep->gates.
  rec.ranked.clear();
  // The limit counts entries of the report, not gates added: an entry whose gate FindInst does not
  // find uses up its place, so the list can end up shorter than kRankedGates.
  for (size_t i = 0; i < rep->ranked.size() && i < kRankedGates; ++i)
    if (const CInst* inst = ckt.FindInst(rep->gates[static_cast<size_t>(rep->ranked[i])].gate)) {
      rec.ranked.push_back(GateOf(*inst));
      rec.ranked.back().probability = rep->gates[static_cast<size_t>(rep->ranked[i])].probability;
    }
}

// The sources have different units, so the factors differ: a dynamic power of 0.002 W becomes 2000
// uW, and a leakage of 5000 nW becomes 5 uW.
void RecordMonte(CRunRecord& rec, const CTiming& timing) {
  rec.kind = CRunRecord::Kind::Monte;
  // These are fixed names; nothing here checks that the files exist on disk.
  rec.files = {"monte.rst", "leakage.rst", "dynamic.rst"};
  // As printed: W * 1e6 and nW * 0.001 are uW.
  const CTiming::CSampleResult& r = timing.m_SampleResult;
  rec.delay = {r.delayMean_ps, r.delaySigma_ps};
  rec.dynamicPower = {r.dynamicMean_W * 1e6, r.dynamicSigma_W * 1e6};
  rec.leakagePower = {r.leakageMean_nW * 0.001, r.leakageSigma_nW * 0.001};
}

// Fills the same mean and sigma fields as the other summary modes, plus the extremes, which the
// writers show for this kind alone.
void RecordCorners(CRunRecord& rec, const CTiming& timing) {
  const CTiming::CCornerSummary& c = timing.m_CornerSummary;
  rec.kind = CRunRecord::Kind::Corners;
  // Leakage nW * 0.001 = uW; dynamic power W * 1e6 = uW; the float products are
  // the printed ones.
  rec.delay = {c.delayMean_ps, c.delaySigma_ps};
  rec.delayMax = c.delayMax_ps;
  rec.delayMin = c.delayMin_ps;
  rec.leakagePower = {c.leakMean_nW * 0.001, c.leakSigma_nW * 0.001};
  rec.leakageMax = c.leakMax_nW * 0.001;
  rec.leakageMin = c.leakMin_nW * 0.001;
  rec.dynamicPower = {c.dynMean_W * 1e6, c.dynSigma_W * 1e6};
  rec.dynamicMax = c.dynMax_W * 1e6;
  rec.dynamicMin = c.dynMin_W * 1e6;
}

// ---- JSON ----

// -opt: the configuration as used, the seed and the time limit.
void JsonOptInputs(CJsonWriter& w, const COptRecord& r) {
  w.Open("optimiser", '{');
  w.Open("configuration", '{');
  for (const auto& kv : r.config) w.Str(kv.first, kv.second);
  w.Close('}');
  w.Int("gene_length", r.geneLength);
  // The "seed" value is a number for a seeded run and a string otherwise, so a reader of the JSON
  // has to accept both types.
  if (r.seeded)
    w.Int("seed", static_cast<long>(r.seed));
  else
    w.Str("seed", "unseeded");
  // A negative limit means that none was set and the key is left out; a limit of 0 is written.
  if (r.timeLimit_s >= 0.0) w.Num("time_limit_s", r.timeLimit_s);
  w.Int("costing_workers", r.workers);
  w.Close('}');
}

// -opt: every generation's best means and costing counters, and the archive.
// Delay in ps, powers in uW as "-stat" prints them.
void JsonOptResults(CJsonWriter& w, const COptRecord& r) {
  w.Int("generations", static_cast<long>(r.generations.size()));
  w.Str("stopped_by", r.stoppedByTime ? "time limit" : "configuration");
  // The guard is needed because back() on an empty vector is undefined. The three counters are
  // copied from the last generation, not summed over the generations, and are absent when there
  // was none.
  if (!r.generations.empty()) {
    const COptGenerationRecord& last = r.generations.back();
    w.Int("evaluations", last.evaluations);
    w.Int("distinct_size_vectors", last.distinct);
    w.Int("cache_hits", last.cacheHits);
  }
  w.Open("generation_best", '[');
  for (const COptGenerationRecord& g : r.generations) {
    w.Open("", '{');
    w.Int("generation", g.generation);
    w.Num("delay_mean_ps", g.bestDelay_ps);
    // Optimiser records hold nW, so the conversion happens here at writing time: 2500 nW is
    // written as 2.5.
    w.Num("dynamic_power_mean_uW", g.bestDynamic_nW * 0.001);
    w.Num("leakage_power_mean_uW", g.bestLeakage_nW * 0.001);
    w.Int("archive_added", g.added);
    w.Int("archive_size", g.archiveSize);
    w.Int("evaluations", g.evaluations);
    w.Int("distinct_size_vectors", g.distinct);
    w.Int("cache_hits", g.cacheHits);
    w.Num("elapsed_s", g.elapsed_s);
    w.Close('}');
  }
  w.Close(']');
  w.Open("archive", '[');
  for (const COptArchiveRecord& a : r.archive) {
    w.Open("", '{');
    w.Int("gene", a.gene);
    w.Pair("delay_ps", CMeanSigma{a.delayMean_ps, a.delaySigma_ps});
    w.Pair("dynamic_power_uW", CMeanSigma{a.dynamicMean_nW * 0.001, a.dynamicSigma_nW * 0.001});
    w.Pair("leakage_power_uW", CMeanSigma{a.leakageMean_nW * 0.001, a.leakageSigma_nW * 0.001});
    w.Int("rank", a.rank);
    w.Int("gates_resized", a.resized);
    // An archive entry without a gate file simply lacks this key.
    if (!a.gateFile.empty()) w.Str("gate_file", a.gateFile);
    w.Close('}');
  }
  w.Close(']');
}

const char* ModeKind(CRunRecord::Kind k) {
  // There is no default label, so a compiler that checks enum switches can point out a new Kind
  // that has no text here.
  switch (k) {
    case CRunRecord::Kind::Conversion: return "conversion";
    case CRunRecord::Kind::Stat: return "statistical timing and power";
    case CRunRecord::Kind::Monte: return "Monte Carlo";
    case CRunRecord::Kind::Corners: return "corners";
    case CRunRecord::Kind::Sweep: return "parameter sweep";
    case CRunRecord::Kind::SamplerTest: return "sampler test";
    case CRunRecord::Kind::Optimiser: return "gate-size optimisation";
    case CRunRecord::Kind::Other: break;
  }
  return "other";
}

// Matches two options and treats the rest as Sobol. That suffices because the writers call it for
// Kind::Monte, which RecordAnalysis sets just for "-mc", "-mc0" and "-qmc".
const char* SamplingScheme(const std::string& func) {
  if (func == "-mc") return "correlated per grid cell";
  if (func == "-mc0") return "independent per gate and wire";
  return "scrambled Sobol";
}

// A stage of 0 means the gate has no position to show and drops that key; path gates are passed
// stages from 1 upwards.
void JsonGate(CJsonWriter& w, const CGateRecord& g, int stage) {
  w.Open("", '{');
  if (stage > 0) w.Int("stage", stage);
  w.Str("gate", g.gate);
  w.Str("cell", g.cell);
  w.Str("kind", g.kind);
  w.Int("size", g.size);
  w.Pair("arrival_ps", g.arrival);
  if (g.probability >= 0.0) w.Num("criticality_probability", g.probability);
  w.Num("criticality_end_point_sum", g.criticality);
  w.Close('}');
}

// ---- Text report ----

std::string Num(double v) {
  // Default stream formatting keeps six significant digits, so 1234567.0 becomes "1.23457e+06".
  // WriteJson also uses this text for its quantile keys.
  std::ostringstream ss;
  ss << v;
  return ss.str();
}

// Makes two passes: the first finds the widest cell of each column, the second pads to that width.
// Rows may differ in length.
void Table(std::ostream& os, const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> width;
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c) {
      // c rises by one from 0, so it is at most one past the end of width and a single push_back
      // is enough.
      if (width.size() <= c) width.push_back(0);
      width[c] = std::max(width[c], row[c].size());
    }
  for (const auto& row : rows) {
    std::string line = " ";
    for (std::size_t c = 0; c < row.size(); ++c) {
      // Names left-aligned, numbers right-aligned: the first two columns of
      // text are the stage or rank and the gate.
      const bool left = c == 1 || c == 2;
      std::string cell = row[c];
      // The subtraction can't wrap below zero, since width[c] is the maximum over the same cells:
      // with a width of 5, "G7" gets 3 spaces.
      std::string pad(width[c] - cell.size(), ' ');
      line += ' ' + (left ? cell + pad : pad + cell);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    os << line << '\n';
  }
}

// One row per gate, numbered from 1 in the first column.
void GateTable(std::ostream& os, const char* numbering, const std::vector<CGateRecord>& gates) {
  // The heading is an ordinary first row, so its texts count towards the column widths too.
  std::vector<std::vector<std::string>> rows = {
      {numbering, "gate", "cell", "size", "arrival mean (ps)", "arrival sigma (ps)", "end-point sum"}};
  int n = 0;
  for (const CGateRecord& g : gates)
    rows.push_back({std::to_string(++n), g.gate, g.cell, std::to_string(g.size), Num(g.arrival.mean),
                    Num(g.arrival.sigma), Num(g.criticality)});
  Table(os, rows);
}

// Shared by both writers. The JSON keys are made from these values, so changing one also renames
// its key.
const double kQuantiles[] = {0.5, 0.9, 0.99, 0.999};

}  // namespace

// Copies the arguments, so changes made to args later do not reach the record.
CRunRecord RecordInputs(const CRunArgs& args, const CCkt& ckt) {
  CRunRecord rec;
  rec.args = args;
  std::error_code ec;
  // With an error code the call does not throw on failure but returns an empty path, which leaves
  // workDir empty. The directory is read at this moment, so a change of directory has to come
  // first.
  rec.workDir = std::filesystem::current_path(ec).string();
  rec.gates = static_cast<int>(ckt.m_InstHash.size());
  return rec;
}

void RecordConversion(CRunRecord& rec) {
  rec.kind = CRunRecord::Kind::Conversion;
  const std::string base = "DATA/" + rec.args.cktName + "/" + rec.args.cktName;
  // For a circuit "c17", "-gsrc" lists DATA/c17/c17.bench.aux and five siblings; another option
  // lists DATA/c17/c17.tech and DATA/c17/c17.net.
  if (rec.args.func == "-gsrc")
    for (const char* ext : {".aux", ".nodes", ".nets", ".wts", ".scl", ".pl"}) rec.files.push_back(base + ".bench" + ext);
  else
    rec.files = {base + ".tech", base + ".net"};
}

// Chooses the kind from the option text, and with it what the writers show. An option not listed
// becomes Other, which has no result figures of its own.
void RecordAnalysis(CRunRecord& rec, CTiming& timing, const CCkt& ckt) {
  const std::string& f = rec.args.func;
  if (f == "-stat")
    RecordStat(rec, timing, ckt);
  else if (f == "-mc" || f == "-mc0" || f == "-qmc")
    RecordMonte(rec, timing);
  else if (f == "-conv")
    RecordCorners(rec, timing);
  else if (f == "-v") {
    rec.kind = CRunRecord::Kind::Sweep;
    rec.files = {"logDistribution.txt"};
  } else if (f == "-mct")
    rec.kind = CRunRecord::Kind::SamplerTest;
  else if (f == "-opt") {
    rec.kind = CRunRecord::Kind::Optimiser;
    rec.files = {"circuit.flp", "circuit.ptrace"};
    // Reads rec.opt, so the caller must have stored the optimiser's record before this call or its
    // files will be missing from the list.
    rec.files.insert(rec.files.end(), rec.opt.files.begin(), rec.opt.files.end());
  }
  else
    rec.kind = CRunRecord::Kind::Other;
}

double TimingYield(const CMeanSigma& d, double periodPs) {
  // Without spread the delay is a single value and the yield a step: 1 when the mean meets the
  // period, equality included, else 0. The negated test also sends a NaN sigma this way and avoids
  // a division by zero below.
  if (!(d.sigma > 0.0)) return d.mean <= periodPs ? 1.0 : 0.0;
  // The normal distribution function written with erfc: mean 900, sigma 50 and period 1000 lie 2
  // sigma apart and give about 0.977; a period equal to the mean gives 0.5.
  return 0.5 * std::erfc(-(periodPs - d.mean) / (d.sigma * std::sqrt(2.0)));
}

// Inverse of TimingYield for a positive sigma: mean 900, sigma 50 and p = 0.99 give z of about
// 2.326 and so about 1016.3. A p of 0 or less ends at the lower bound, mean - 40 sigma, not at
// minus infinity.
double DelayQuantile(const CMeanSigma& d, double p) {
  // Standard normal quantile by bisection on the cumulative distribution; 200
  // halvings of [-40, 40] reach the resolution of a double.
  double lo = -40.0, hi = 40.0;
  for (int i = 0; i < 200 && hi - lo > 0.0; ++i) {
    const double mid = 0.5 * (lo + hi);
    // Once lo and hi are neighbouring doubles, their midpoint rounds to one of them and further
    // halving changes nothing.
    if (mid == lo || mid == hi) break;
    (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p ? lo : hi) = mid;
  }
  return d.mean + d.sigma * 0.5 * (lo + hi);
}

// Opens and closes must stay paired in nesting order, since sections are added by kind between
// them. Keys that do not apply to a kind are left out, not written as zero.
void WriteJson(std::ostream& os, const CRunRecord& rec) {
  const CRunArgs& a = rec.args;
  CJsonWriter w(os);
  w.Open("", '{');
  w.Str("program", "corvane");
  w.Str("version", CorvaneVersion());
  w.Open("inputs", '{');
  w.Str("circuit", a.cktName);
  w.Str("working_directory", rec.workDir);
  w.Str("option", a.option);
  w.Str("mode", a.func);
  w.Str("mode_kind", ModeKind(rec.kind));
  w.Int("gates", rec.gates);
  if (a.IsAnalysis()) {
    w.Int("grid_x", a.gridX);
    w.Int("grid_y", a.gridY);
    w.Int("levels", a.numLevel);
    w.Num("frequency_GHz", a.frequency);
    w.Num("temperature_K", a.temperature);
    if (rec.kind == CRunRecord::Kind::Monte || rec.kind == CRunRecord::Kind::SamplerTest)
      w.Int("samples", a.loopCount);
    // For a sweep, loopCount is no sample count but selects the wire model: 1 is nominal, another
    // value ideal.
    if (rec.kind == CRunRecord::Kind::Sweep) w.Str("wires", a.loopCount == 1 ? "nominal" : "ideal");
    if (rec.kind == CRunRecord::Kind::Monte) w.Str("sampling", SamplingScheme(a.func));
    if (rec.kind == CRunRecord::Kind::Optimiser) JsonOptInputs(w, rec.opt);
  }
  w.Close('}');

  w.Open("results", '{');
  // WriteTextReport repeats this test; a new kind with mean and sigma results has to be added in
  // both places.
  const bool summary = rec.kind == CRunRecord::Kind::Stat || rec.kind == CRunRecord::Kind::Monte ||
                       rec.kind == CRunRecord::Kind::Corners;
  if (rec.kind == CRunRecord::Kind::Stat) w.Num("area_um2", rec.area);
  if (summary) {
    w.Pair("delay_ps", rec.delay);
    w.Pair("dynamic_power_uW", rec.dynamicPower);
    w.Pair("leakage_power_uW", rec.leakagePower);
  }
  if (rec.kind == CRunRecord::Kind::Corners) {
    w.Open("extremes", '{');
    w.Num("delay_max_ps", rec.delayMax);
    w.Num("delay_min_ps", rec.delayMin);
    w.Num("dynamic_power_max_uW", rec.dynamicMax);
    w.Num("dynamic_power_min_uW", rec.dynamicMin);
    w.Num("leakage_power_max_uW", rec.leakageMax);
    w.Num("leakage_power_min_uW", rec.leakageMin);
    w.Close('}');
  }
  if (rec.kind == CRunRecord::Kind::Stat) {
    const double period = PeriodPs(a.frequency);
    w.Open("timing_yield", '{');
    w.Num("clock_period_ps", period);
    w.Num("probability", TimingYield(rec.delay, period));
    w.Num("mean_plus_3sigma_ps", rec.delay.mean + 3.0 * rec.delay.sigma);
    w.Open("delay_quantiles_ps", '{');
    for (double q : kQuantiles) w.Num(Num(q), DelayQuantile(rec.delay, q));
    w.Close('}');
    w.Close('}');
    w.Str("critical_path_end_point", rec.endPoint);
    w.Open("critical_path", '[');
    int stage = 0;
    // rec.path runs from the start point, so stage 1 is the first gate and the highest number lies
    // next to the end point.
    for (const CGateRecord& g : rec.path) JsonGate(w, g, ++stage);
    w.Close(']');
    w.Open("most_critical_gates", '[');
    for (const CGateRecord& g : rec.ranked) JsonGate(w, g, 0);
    w.Close(']');
    // The report's data is added to the path and ranking above, whereas the text report prints it
    // in their place.
    if (rec.timing) WriteTimingReportJson(w, *rec.timing);
  }
  if (rec.kind == CRunRecord::Kind::Optimiser) JsonOptResults(w, rec.opt);
  w.Open("files", '[');
  for (const std::string& f : rec.files) w.Str("", f);
  w.Close(']');
  w.Open("run_time_s", '{');
  if (rec.kind == CRunRecord::Kind::Stat) {
    w.Num("timing_processor", rec.timingSeconds);
    w.Num("power_processor", rec.powerSeconds);
  }
  // None of the Record functions sets wallSeconds, so the caller has to fill it before writing;
  // otherwise 0 appears.
  w.Num("mode_wall", rec.wallSeconds);
  w.Close('}');
  w.Close('}');
  w.Close('}');
  os << '\n';
}

// Follows the same kinds as WriteJson but shows less: the optimiser's configuration, generations
// and archive are in the JSON alone, and here such a run gets its inputs, files and run time.
void WriteTextReport(std::ostream& os, const CRunRecord& rec) {
  const CRunArgs& a = rec.args;
  os << "Corvane " << CorvaneVersion() << " report\n\n";
  os << "Inputs\n";
  os << "  circuit       " << a.cktName << " (" << rec.gates << " gates) in " << rec.workDir << '\n';
  os << "  mode          " << a.option << ' ' << a.func << " (" << ModeKind(rec.kind) << ")\n";
  if (a.IsAnalysis()) {
    os << "  grid          " << a.gridX << " x " << a.gridY << ", " << a.numLevel << " covariance levels\n";
    os << "  frequency     " << a.frequency << " GHz (clock period " << PeriodPs(a.frequency) << " ps)\n";
    os << "  temperature   " << a.temperature << " K\n";
    if (rec.kind == CRunRecord::Kind::Monte)
      os << "  samples       " << a.loopCount << " (" << SamplingScheme(a.func) << ")\n";
  }

  const bool summary = rec.kind == CRunRecord::Kind::Stat || rec.kind == CRunRecord::Kind::Monte ||
                       rec.kind == CRunRecord::Kind::Corners;
  if (summary) {
    // The heading's width of 22 equals the two-space indent plus the 20-wide name of the rows
    // below, which keeps the columns in line.
    os << "\n" << std::left << std::setw(22) << "Summary" << std::right << std::setw(10) << "mean" << "  "
       << std::setw(10) << "sigma" << '\n';
    // setw holds for one item, while left and right persist, so the alignment is switched back
    // before the numbers.
    auto line = [&os](const char* name, const CMeanSigma& v, const char* unit) {
      os << "  " << std::left << std::setw(20) << name << std::right << std::setw(10) << v.mean << "  "
         << std::setw(10) << v.sigma << "  " << unit << '\n';
    };
    line("delay", rec.delay, "ps");
    line("dynamic power", rec.dynamicPower, "uW");
    line("leakage power", rec.leakagePower, "uW");
    if (rec.kind == CRunRecord::Kind::Stat) os << "  area                  " << rec.area << " um^2\n";
    if (rec.kind == CRunRecord::Kind::Corners) {
      os << "  corner extremes: delay " << rec.delayMax << " / " << rec.delayMin << " ps, dynamic power "
         << rec.dynamicMax << " / " << rec.dynamicMin << " uW, leakage power " << rec.leakageMax << " / "
         << rec.leakageMin << " uW (max / min)\n";
    }
  }

  if (rec.kind == CRunRecord::Kind::Stat) {
    const double period = PeriodPs(a.frequency);
    os << "\nTiming yield (delay taken as normal)\n";
    os << "  P(delay <= " << period << " ps)    " << TimingYield(rec.delay, period) << '\n';
    os << "  mean + 3 sigma         " << rec.delay.mean + 3.0 * rec.delay.sigma << " ps\n";
    os << "  delay quantiles        ";
    // Empty for the first quantile and ", " from then on, so the list has no trailing comma.
    const char* sep = "";
    for (double q : kQuantiles) {
      os << sep << q * 100.0 << "%: " << DelayQuantile(rec.delay, q) << " ps";
      sep = ", ";
    }
    os << '\n';

    // The timing report's own text replaces both tables, so rec.path and rec.ranked are printed
    // here just for runs without one.
    if (rec.timing) {
      WriteTimingReportText(os, *rec.timing);
    } else {
      os << "\nCritical path to " << rec.endPoint << ", " << rec.path.size() << " stages\n";
      GateTable(os, "stage", rec.path);
      os << "\nMost critical gates (" << rec.ranked.size() << " of " << rec.gates << ")\n";
      GateTable(os, "rank", rec.ranked);
    }
  }

  if (!rec.files.empty()) {
    os << "\nFiles written (in " << rec.workDir << ")\n";
    for (const std::string& f : rec.files) os << "  " << f << '\n';
  }
  os << "\nRun time\n";
  if (rec.kind == CRunRecord::Kind::Stat)
    os << "  propagation " << rec.timingSeconds << " s, power " << rec.powerSeconds << " s (processor)\n";
  os << "  mode " << rec.wallSeconds << " s (wall clock)\n";
}

void ResolveOutputPaths(CRunArgs& args) {
  namespace fs = std::filesystem;
  // Iterates over pointers so that the members of args themselves are rewritten. The checkpoint
  // path gets the same treatment as the two report paths.
  for (std::string* path : {&args.jsonPath, &args.reportPath, &args.checkpointPath}) {
    if (path->empty()) continue;
    std::error_code ec;
    // Normalising is purely textual: "/a/b/../r.json" becomes "/a/r.json" without following links.
    const fs::path full = fs::absolute(*path, ec).lexically_normal();
    // Tested before *path is overwritten, so this message still shows the path as it was given;
    // the later ones show the absolute form.
    if (ec) throw CError("can't write " + *path + ": " + ec.message(), 1, ErrStream::Err, *path);
    *path = full.string();
    // Because full is absolute, a bare "r.json" has the working directory as its parent and not an
    // empty path. If the folder can't be queried, is_directory returns false and the path is
    // refused here as well.
    if (!fs::is_directory(full.parent_path(), ec))
      throw CError("can't write " + *path + ": no folder " + full.parent_path().string(), 1, ErrStream::Err, *path);
    // A file that does not exist yet gives false and passes, which is the usual case for a new
    // report.
    if (fs::is_directory(full, ec)) throw CError("can't write " + *path + ": it is a folder", 1, ErrStream::Err, *path);
  }
}

void ResolveOptOutDir(CRunArgs& args) {
  namespace fs = std::filesystem;
  if (args.optOutDir.empty()) return;
  std::error_code ec;
  const fs::path full = fs::absolute(args.optOutDir, ec).lexically_normal();
  if (ec) throw CError("can't write into " + args.optOutDir + ": " + ec.message(), 1, ErrStream::Err, args.optOutDir);
  args.optOutDir = full.string();
  // A path that does not exist is accepted, since the folder may be created later; what is refused
  // is an existing file or other non-folder.
  if (fs::exists(full, ec) && !fs::is_directory(full, ec))
    throw CError("can't write into " + args.optOutDir + ": it is not a folder", 1, ErrStream::Err, args.optOutDir);
}

void WriteRunFiles(const CRunRecord& rec) {
  // Both writers share one signature, so a plain function pointer lets them use the same opening
  // and error checks. An empty path means the file was not asked for.
  auto write = [&rec](const std::string& path, void (*writer)(std::ostream&, const CRunRecord&)) {
    if (path.empty()) return;
    // Truncation replaces the content of an earlier report at the same path.
    std::ofstream os(path, std::ios::trunc);
    if (!os) throw CError("can't write " + path, 1, ErrStream::Err, path);
    writer(os, rec);
    // Closing flushes the buffered text, so a failure such as a full disk shows in the stream
    // state tested next. Left to the destructor, it would go unnoticed.
    os.close();
    if (!os) throw CError("can't write " + path + " (write failed)", 1, ErrStream::Err, path);
  };
  // The JSON goes first; if it throws, the text report is not written.
  write(rec.args.jsonPath, WriteJson);
  write(rec.args.reportPath, WriteTextReport);
}
