// The driver: command line, loading order and dispatch to the run modes. It is
// the only place that ends the process; everything below it reports failures
// by throwing CError.
//
// Exit status: 0 success (also -h, --help, --version), 1 unreadable or malformed
// input or a failed analysis, 2 a command-line error (after the usage text).
#include <algorithm>
#include <streambuf>
#include <cstdlib>
#include <sstream>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>

#include "common/phase_timer.h"
#include "common/rowcount.h"
#include "common/threads.h"
#include "common/error.h"
#include "common/version.h"
#include "design/design.h"
#include "design/workdir.h"
#include "driver/cli.h"
#include "driver/heap_pages.h"
#include "driver/run_report.h"
#include "engine/timing.h"
#include "netlist/ckt.h"
#include "optimiser/ga.h"
#include "cluster/cluster.h"
#include "variation/corrmodel.h"

namespace {

constexpr int kStatusUsage = 2;
constexpr int kStatusUnavailable = 1;

// Everything a run mode gets from the driver: the checked command line (read
// only from here on), the loaded design and the record of the run.
struct RunContext {
  RunContext(const CRunArgs& a, CDesign& d) : args(a), design(d) {}
  const CRunArgs& args;
  CDesign& design;
  CRunRecord record;  // inputs and results for --json and --report

  CTiming& Timing() { return design.Timing(); }
};

using ModeFn = void (*)(RunContext&);

// The design at the end of a successful run: the process is about to end and
// hands all its memory back at once, so the design is not taken apart object
// by object (for a million-gate circuit that is seconds of freeing on one
// core). Builds with AddressSanitizer free it, so that its leak check still
// sees every object.
void LeaveForExit(std::unique_ptr<CDesign> design) {
  CPhaseTimer t("release design");
  design->DropReadAhead();
#if defined(__SANITIZE_ADDRESS__)
  design.reset();
#else
  // Reachable, never destroyed, until the process ends.
  [[maybe_unused]] static const CDesign* const kept = design.release();
#endif
}

// -stat: statistical timing and power analysis, gate criticalities and the report.
void RunStat(RunContext& ctx) {
  // Gates the models cannot time and a circuit without end points are refused
  // before the placement and trees are read.
  ctx.Timing().CheckAnalysable();
  {
    CPhaseTimer t("read layout");
    ctx.design.ReadLayout();
  }
  // The timing report of --report and --json reads what the pass records at the pins.
  if (!ctx.args.jsonPath.empty() || !ctx.args.reportPath.empty()) ctx.Timing().SetPathRecord(true);
  // One pass, then the report and the end of the process (LeaveForExit).
  ctx.Timing().SetTreesLeftForExit(true);
  // The gate criticalities are computed by the pass, beside its power sums.
  ctx.Timing().SetCriticalityInPass(true);
  ctx.Timing().StatTiming();
  ctx.Timing().Report();
  std::cout << "===============================" << std::endl;
  CORVANE_ROWCOUNT_PRINT(stderr, ctx.Timing().m_lInstSeq.size());
}

// -conv: deterministic timing and power at every combination of +/-3 sigma corners.
void RunConv(RunContext& ctx) {
  ctx.Timing().CheckAnalysable();
  ctx.design.ReadLayout();
  ctx.Timing().RunConvTiming();
}

// -mc, -mc0, -qmc: sampled deterministic runs with sampling scheme type.
void RunSampling(RunContext& ctx, int type) {
  const CRunArgs& a = ctx.args;
  CTiming& t = ctx.Timing();
  t.CheckAnalysable();
  ctx.design.ReadLayout();
  t.m_sCheckpoint = a.checkpointPath;
  t.m_bResume = a.resume;
  if (a.qmcSeed >= 0) t.m_lQuasiSeed = a.qmcSeed;
  // What identifies the run in its checkpoint: a checkpoint resumes only the
  // run that wrote it.
  std::ostringstream sig;
  sig << a.cktName << ' ' << a.func << ' ' << a.gridX << ' ' << a.gridY << ' ' << a.numLevel << ' '
      << a.frequency << ' ' << a.temperature << ' ' << a.loopCount;
  t.m_sRunSignature = sig.str();
  if (const char* stop = std::getenv("CORVANE_STOP_AFTER")) t.m_lStopAfter = std::atol(stop);
  t.RunMonte(a.loopCount, type);
}
void RunMc(RunContext& ctx) { RunSampling(ctx, 0); }
void RunMc0(RunContext& ctx) { RunSampling(ctx, 1); }
void RunQmc(RunContext& ctx) { RunSampling(ctx, 2); }

// -mct: sample statistics of the correlated sampler for two cells read from
// standard input.
void RunMct(RunContext& ctx) {
  ctx.design.ReadLayout();
  ctx.Timing().TestMonte(ctx.args.loopCount);
}

// -v (also -V): each device parameter swept alone over its range into
// "logDistribution.txt"; argument 9 is 1 for nominal wires, 0 for ideal wires.
void RunValidate(RunContext& ctx) {
  ctx.Timing().CheckAnalysable();
  ctx.design.ReadLayout();
  ctx.Timing().validateTiming(ctx.args.loopCount);
}

// -opt: the gate-size optimiser, over designs of its own; argument 9 is the path
// of its configuration file.
void RunOpt(RunContext& ctx) {
  const CRunArgs& a = ctx.args;
  GA ga(ctx.design.Files(), a.loopArg, ctx.design.Setup());
  ga.Init();
  ga.m_options.reuse = !a.optRebuild;
  ga.m_options.seeded = a.optSeeded;
  ga.m_options.seed = a.optSeed;
  ga.m_options.timeLimit_s = a.optTime_s;
  ga.m_options.outDir = a.optOutDir;
  ctx.design.RequireLayout(true);
  ga.Start();
  ga.Report();
  if (!a.optOutDir.empty() && CCluster::Instance().IsRoot()) ga.WriteResults(a.optOutDir);
  ctx.record.opt = ga.m_record;
}

// A mode of option -T; the parser has checked its arguments. A null run function
// marks a mode this build does not provide. readsTrees: the run reads the
// design's placement and routing trees (ReadLayout).
struct TMode {
  const char* func;
  ModeFn run;
  bool readsTrees;
};

const TMode kTModes[] = {
    {"-stat", RunStat, true},
    {"-opt", RunOpt, false},
    {"-conv", RunConv, true},
    {"-mc", RunMc, true},
    {"-mc0", RunMc0, true},
    {"-mct", RunMct, true},
    {"-qmc", RunQmc, true},
    {"-v", RunValidate, true},
};

// Whether the run reads the design's routing trees, which can then be read
// while the netlist is.
bool ReadsTrees(const CRunArgs& args) {
  if (!args.IsAnalysis()) return false;
  for (const TMode& mode : kTModes)
    if (args.func == mode.func) return mode.run && mode.readsTrees;
  return false;
}

const TMode& FindTMode(const std::string& func) {
  for (const TMode& mode : kTModes)
    if (func == mode.func) return mode;
  throw CError("corvane: internal error: no run function for mode " + func);
}

CAnalysisSetup SetupOf(const CRunArgs& args) {
  CAnalysisSetup setup;
  setup.gridX = args.gridX;
  setup.gridY = args.gridY;
  setup.numLevel = args.numLevel;
  setup.frequency_GHz = args.frequency;
  setup.temperature_K = args.temperature;
  return setup;
}

// Analysis run of option -T, after the inputs are loaded and the netlist cleaned.
int RunAnalysis(RunContext& ctx) {
  const TMode& mode = FindTMode(ctx.args.func);
  {
    CPhaseTimer t("set up analysis");
    ctx.design.SetUpAnalysis(SetupOf(ctx.args));
  }
  if (!mode.run) {
    std::cout << "corvane: mode " << ctx.args.func << " is not available yet in this build" << std::endl;
    return kStatusUnavailable;
  }
  const auto start = std::chrono::steady_clock::now();
  mode.run(ctx);
  ctx.record.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  CPhaseTimer t("run record");
  RecordAnalysis(ctx.record, ctx.Timing(), ctx.design.Ckt());
  return 0;
}

// The command line with the output paths resolved: fixed from here on.
CRunArgs ResolvedArgs(int argc, char** argv) {
  CRunArgs args = ParseCmdLine(argc, argv);
  if (args.action == CRunArgs::Action::Run) {
    // A grid whose correlation model cannot fit in memory is refused before any
    // file is read or anything allocated, with the largest grid that fits.
    if (args.IsAnalysis()) CCorrModel::CheckFits(args.gridX, args.gridY, args.numLevel, kStatusUsage);
    CheckWorkDir(args);
    ResolveOutputPaths(args);
    ResolveOptOutDir(args);
  }
  return args;
}

int Run(int argc, char** argv) {
  const CRunArgs args = ResolvedArgs(argc, argv);
  switch (args.action) {
    case CRunArgs::Action::Help:
      std::cout << HelpText();
      return 0;
    case CRunArgs::Action::Version:
      std::cout << "corvane " << CorvaneVersion() << std::endl;
      return 0;
    case CRunArgs::Action::Run:
      break;
  }
  EnterWorkDir(args.workDir);

  std::unique_ptr<CDesign> design = [&] {
    CPhaseTimer t("load design");
    return CDesign::Load(CDesignFiles::ForCircuit(args.cktName), ReadsTrees(args));
  }();
  RunContext ctx(args, *design);
  ctx.record = RecordInputs(args, design->Ckt());

  if (args.option == "-C") {
    const CDesignFiles& f = design->Files();
    if (!CCluster::Instance().IsRoot()) {
      // Rank 0 alone writes the conversions.
    } else if (args.func == "-gsrc") {
      design->Ckt().WriteGSRCFmt(f.netlist, f.name);
    } else {
      design->RequireLayout(false);
      design->Ckt().WriteRouteFmt(f.placement, CktPath + f.name + "/" + f.name);
    }
    RecordConversion(ctx.record);
  } else {
    const int status = RunAnalysis(ctx);
    if (status != 0) return status;
  }

  if (CCluster::Instance().IsRoot()) WriteRunFiles(ctx.record);
  std::cout << "Corvane ends." << std::endl;
  LeaveForExit(std::move(design));
  return 0;
}

}  // namespace

namespace {

// Where standard output goes on the ranks other than 0 of an MPI job.
struct CNullBuf : std::streambuf {
  int overflow(int c) override { return traits_type::not_eof(c); }
};

// The run, with every failure printed on standard error (in an MPI job named
// with the rank); returns the exit status.
int RunAndReport(int argc, char** argv) {
  const CCluster& cluster = CCluster::Instance();
  const std::string who = cluster.Distributed() ? "rank " + std::to_string(cluster.Rank()) + ": " : "";
  try {
    return Run(argc, argv);
  } catch (const CCmdLineError& e) {
    std::cerr << who << e.what() << std::endl;
    std::cout << UsageText() << std::flush;
    return kStatusUsage;
  } catch (const CError& e) {
    // Every fatal error goes to standard error, after what the run has printed.
    std::cout.flush();
    std::cerr << who << WithFullPaths(e.what()) << std::endl;
    return e.Status();
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "corvane: " << who << e.what() << std::endl;
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CCluster& cluster = CCluster::Instance();
  try {
    cluster.Start(&argc, &argv);
  } catch (const CError& e) {
    std::cerr << e.what() << std::endl;
    return e.Status();
  }
  // With three worker threads or more, all but two fault the heap's memory in
  // ahead of its use (at most 16): while one thread loads the circuit and
  // another reads its trees ahead, the rest would wait.
  const int workers = WorkerThreadsOrOne();
  CHeapPrefault prefault(std::min(16, std::max(0, workers - 2)));
  // Rank 0 alone writes standard output.
  CNullBuf nothing;
  std::streambuf* out = std::cout.rdbuf();
  if (!cluster.IsRoot()) std::cout.rdbuf(&nothing);
  const int status = RunAndReport(argc, argv);
  std::cout.flush();
  std::cout.rdbuf(out);
  // A rank that fails ends the whole job: the others may wait for it.
  if (status != 0 && cluster.Distributed()) cluster.Abort(status);
  cluster.Stop();
  return status;
}
