// The driver: command line, loading order and dispatch to the run modes. It is
// the only place that ends the process; everything below it reports failures
// by throwing CError.
//
// Exit status: 0 success (also -h, --help, --version), 1 unreadable or malformed
// input or a failed analysis, 2 a command-line error (after the usage text).
#include <chrono>
#include <iostream>
#include <memory>
#include <string>

#include "forms/cdfnorm.h"
#include "netlist/ckt.h"
#include "variation/corrmodel.h"
#include "common/define.h"
#include "common/error.h"
#include "device/finfetlibrary.h"
#include "common/globals.h"
#include "netlist/lib.h"
#include "netlist/bench_reader.h"
#include "netlist/module_lib_reader.h"
#include "engine/timing.h"
#include "interconnect/treelist.h"
#include "common/version.h"
#include "driver/cli.h"
#include "driver/run_report.h"
#include "driver/workdir.h"
#include "optimiser/ga.h"

namespace {

constexpr int kStatusUsage = 2;
constexpr int kStatusUnavailable = 1;

// Everything a run mode gets from the driver.
struct RunContext {
  CRunArgs args;  // the checked command line
  CRunRecord record;  // inputs and results for --json and --report
  std::string cktName;
  CLib* lib = nullptr;
  CCkt* ckt = nullptr;
  // Analysis objects of option -T, owned by RunAnalysis for the mode only; the
  // engine and the tree list point at ckt and corrModel without owning them.
  CCorrModel* corrModel = nullptr;
  CTreeList* treeList = nullptr;
  CTiming* timing = nullptr;

  std::string CktDir() const { return CktPath + cktName + "/"; }
  std::string NetlistPath() const { return CktDir() + cktName + ".bench"; }
  std::string GateSizePath() const { return CktDir() + cktName + ".bench.gates"; }
  std::string PlacementPath() const { return CktDir() + "out.pl"; }
  std::string TreePath() const { return CktDir() + cktName + ".tre"; }
  // Count or loop argument of the sampling modes and -v (checked by the parser).
  int LoopCount() const { return args.loopCount; }
};

using ModeFn = void (*)(RunContext&);

// Missing inputs end the run with their full path and what to do about them.
void RequireCircuitFile(const RunContext& ctx, const std::string& path, const std::string& what) {
  RequireInput(path, what, CircuitHint(ctx.cktName));
}

void RequireLayout(const RunContext& ctx, bool trees) {
  RequireInput(ctx.PlacementPath(), "the placement", LayoutHint(ctx.cktName));
  if (trees) RequireInput(ctx.TreePath(), "the routing trees", LayoutHint(ctx.cktName));
}

// Placement, then routing trees: what every analysis mode reads first.
void ReadPlacementAndTrees(RunContext& ctx) {
  RequireLayout(ctx, true);
  ctx.ckt->ReadInstLoc(ctx.PlacementPath());
  ctx.treeList->ReadTrees(ctx.TreePath());
}

// -stat: statistical timing and power analysis, gate criticalities and the report.
void RunStat(RunContext& ctx) {
  // Gates the models cannot time and a circuit without end points are refused
  // before the placement and trees are read.
  ctx.timing->CheckAnalysable();
  ReadPlacementAndTrees(ctx);
  ctx.timing->StatTiming();
  ctx.timing->ComputeCriticality();
  ctx.timing->Report();
  std::cout << "===============================" << std::endl;
}

// -conv: deterministic timing and power at every combination of +/-3 sigma corners.
void RunConv(RunContext& ctx) {
  ctx.timing->CheckAnalysable();
  ReadPlacementAndTrees(ctx);
  ctx.timing->RunConvTiming();
}

// -mc, -mc0, -qmc: sampled deterministic runs with sampling scheme type.
void RunSampling(RunContext& ctx, int type) {
  const int n = ctx.LoopCount();
  ctx.timing->CheckAnalysable();
  ReadPlacementAndTrees(ctx);
  ctx.timing->RunMonte(n, type);
}
void RunMc(RunContext& ctx) { RunSampling(ctx, 0); }
void RunMc0(RunContext& ctx) { RunSampling(ctx, 1); }
void RunQmc(RunContext& ctx) { RunSampling(ctx, 2); }

// -mct: sample statistics of the correlated sampler for two cells read from
// standard input.
void RunMct(RunContext& ctx) {
  ReadPlacementAndTrees(ctx);
  ctx.timing->TestMonte(ctx.LoopCount());
}

// -v (also -V): each device parameter swept alone over its range into
// "logDistribution.txt"; argument 9 is 1 for nominal wires, 0 for ideal wires.
void RunValidate(RunContext& ctx) {
  ctx.timing->CheckAnalysable();
  ReadPlacementAndTrees(ctx);
  ctx.timing->validateTiming(ctx.LoopCount());
}

// -opt: the gate-size optimiser, over its own copy of the circuit; argument 9 is
// the path of its configuration file.
void RunOpt(RunContext& ctx) {
  const CRunArgs& a = ctx.args;
  GA ga(CktPath, ctx.cktName, a.loopArg, a.gridX, a.gridY, a.numLevel, a.frequency, a.temperature);
  ga.Init();
  ga.m_bReuse = !a.optRebuild;
  RequireLayout(ctx, true);
  ga.Start();
  ga.Report();
}

// A mode of option -T; the parser has checked its arguments. A null run function
// marks a mode this build does not provide.
struct TMode {
  const char* func;
  ModeFn run;
};

// Connect a mode by putting its run function here. "Placement and trees" for the
// analysis modes means ckt->ReadInstLoc(ctx.PlacementPath()) and then reading the
// routing trees from ctx.TreePath().
const TMode kTModes[] = {
    {"-stat", RunStat},
    {"-opt", RunOpt},
    {"-conv", RunConv},
    {"-mc", RunMc},
    {"-mc0", RunMc0},
    {"-mct", RunMct},
    {"-qmc", RunQmc},
    {"-v", RunValidate},
};

const TMode& FindTMode(const std::string& func) {
  for (const TMode& mode : kTModes)
    if (func == mode.func) return mode;
  throw CError("corvane: internal error: no run function for mode " + func);
}

// Every correlated process parameter at its mean before anything is loaded.
void SetMeanCorners() {
  for (int p = 0; p < NUMPARA; ++p) ParaType[p] = PARATYPE_MEAN;
}

// Analysis run of option -T, after the inputs are loaded and the netlist cleaned.
int RunAnalysis(RunContext& ctx) {
  const CRunArgs& args = ctx.args;
  const TMode& mode = FindTMode(args.func);
  // numlevel 0: the single-level model, without neighbour correlation.
  if (args.numLevel == 0) RHO1 = 0.0f;
  RequireInput(NormPath + "norm01.table", "the normal table", kNormTableHint);
  RequireInput(NormPath + "pdfnorm01.table", "the normal table", kNormTableHint);
  readCdfN01(NormPath);
  readPdfN01(NormPath);

  // Analysis objects, in this order: correlation model (refuses a negative
  // numlevel), tree list, timing engine. Destroyed in reverse order after the mode.
  auto corrModel = std::make_unique<CCorrModel>(args.gridX, args.gridY, args.numLevel);
  ctx.corrModel = corrModel.get();
  auto treeList = std::make_unique<CTreeList>(ctx.ckt);
  treeList->SetPtCorrModel(ctx.corrModel);
  ctx.treeList = treeList.get();
  auto timing = std::make_unique<CTiming>(ctx.ckt, ctx.corrModel, ctx.treeList, args.frequency,
                                          args.temperature);
  timing->Levelize();
  timing->InitNoRmFPath();
  ctx.timing = timing.get();

  if (!mode.run) {
    std::cout << "corvane: mode " << args.func << " is not available yet in this build" << std::endl;
    return kStatusUnavailable;
  }
  const auto start = std::chrono::steady_clock::now();
  mode.run(ctx);
  ctx.record.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  RecordAnalysis(ctx.record, *ctx.timing, *ctx.ckt);
  ctx.timing = nullptr;
  timing.reset();
  ctx.treeList = nullptr;
  treeList.reset();
  ctx.corrModel = nullptr;
  corrModel.reset();
  return 0;
}

int Run(int argc, char** argv) {
  RunContext ctx;
  ctx.args = ParseCmdLine(argc, argv);
  const CRunArgs& args = ctx.args;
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
  // A grid whose correlation model cannot fit in memory is refused before any
  // file is read or anything allocated, with the largest grid that fits.
  if (args.IsAnalysis()) CCorrModel::CheckFits(args.gridX, args.gridY, args.numLevel, kStatusUsage);
  ResolveOutputPaths(ctx.args);
  ctx.cktName = args.cktName;
  EnterWorkDir(args.workDir);

  SetMeanCorners();

  auto lib = std::make_unique<CLib>();
  {
    RequireInput(LibPath + "finfet22.lib", "the cell library", kWorkDirHint);
    CReadLib_1 reader(lib.get());
    reader.ReadLib(LibPath + "finfet22.lib");
    // The reader skips text outside cell blocks, so an empty file or one that
    // is not a library at all reads as a library without cells.
    if (lib->m_CellHash.empty())
      throw CError(FormatLoc(LibPath + "finfet22.lib", 0,
                             "no cell block (MODULE <name> <width> <height> <pin> <direction> ... ENDMODULE); "
                             "expected a cell for every gate kind and size in use, DFF and PAD"),
                   1, ErrStream::Err, LibPath + "finfet22.lib");
    InitLibDelayTbl();  // gate-kind map of the FinFET models
  }

  auto ckt = std::make_unique<CCkt>(lib.get());
  {
    RequireCircuitFile(ctx, ctx.GateSizePath(), "the gate sizes");
    RequireCircuitFile(ctx, ctx.NetlistPath(), "the netlist");
    CReadCkt_1 reader(ckt.get());
    reader.ReadGateSize(ctx.GateSizePath());
    reader.AddFilename(ctx.NetlistPath());
    reader.ReadNetlist(ctx.NetlistPath());
  }
  ckt->RemoveNoConnPIPO();
  ckt->UdtPOPinCap();
  ctx.lib = lib.get();
  ctx.ckt = ckt.get();
  ctx.record = RecordInputs(args, *ckt);

  if (args.option == "-C") {
    if (args.func == "-gsrc")
      ckt->WriteGSRCFmt(ctx.NetlistPath(), ctx.cktName);
    else {
      RequireLayout(ctx, false);
      ckt->WriteRouteFmt(ctx.PlacementPath(), ctx.CktDir() + ctx.cktName);
    }
    RecordConversion(ctx.record);
  } else {
    const int status = RunAnalysis(ctx);
    if (status != 0) return status;
  }

  WriteRunFiles(ctx.record);
  std::cout << "Corvane ends." << std::endl;
  ckt.reset();
  lib.reset();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const CCmdLineError& e) {
    std::cerr << e.what() << std::endl;
    std::cout << UsageText() << std::flush;
    return kStatusUsage;
  } catch (const CError& e) {
    // Every fatal error goes to standard error, after what the run has printed.
    std::cout.flush();
    std::cerr << WithFullPaths(e.what()) << std::endl;
    return e.Status();
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "corvane: " << e.what() << std::endl;
    return 1;
  }
}
