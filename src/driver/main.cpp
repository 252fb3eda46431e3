// The driver: command line, loading order and dispatch to the run modes. It is
// the only place that ends the process; everything below it reports failures
// by throwing CError.
//
// Exit status: 0 success (also -h, --help, --version), 1 unreadable or malformed
// input or a failed analysis, 2 a command-line error (after the usage text).
#include <cmath>
#include <cstdlib>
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

namespace {

constexpr int kStatusUsage = 2;
constexpr int kStatusUnavailable = 1;

void dumpUsage() {
  std::cout << "Usage: corvane <ckt_name> -C <func>\n"
            << "       corvane <ckt_name> -T <func> <gridsizeX> <gridsizeY> <numlevel> <frequency(GHz)> "
               "<temperature(K)> <loop/monte>\n"
            << "<option>:\n"
            << "-C: format conversion\n"
            << "\t<func> -gsrc   -- to GSRC format for placer\n"
            << "\t<func> -router -- to format for router\n"
            << "-T: statistical timing analysis\n"
            << "\t<func> -stat   -- statistical timing analysis\n"
            << "\t       -conv   -- conventional static timing analysis (multi-process corners)\n"
            << "\t       -mc     -- monte-carlo timing analysis ignoring spatial correlations\n"
            << "\t       -mc0    -- monte-carlo timing analysis with zero correlation among gates\n"
            << "\t       -V      -- impacts of parameter variation on circuit\n"
            << "\t<gridsizeX>    -- #grids along X direction (2^b). Curretly gridsizeX MUST equal gridsizeY\n"
            << "\t<gridsizeY>    -- $grids along Y direction (2^b). Curretly gridsizeX MUST equal gridsizeY\n"
            << "\t<numlevel>     -- levels of covariance. No larger than b+1. (model2)\n"
            << "\t<frequency>    -- operating frequency of the circuit in GHz\n"
            << "\t<temperature>  -- operating temperature of the circuit in K\n"
            << "\t<loop/monte>   -- used for monte carlo simulation only\n"
            << "\t<option/v>     -- 1 interconnect on; 0 interconnect off\n";
}

// Thrown for every command-line error; main prints the usage text and ends with 2.
struct UsageExit {};

// Everything a run mode gets from the driver.
struct RunContext {
  int argc = 0;
  char** argv = nullptr;
  std::string cktName;
  CLib* lib = nullptr;
  CCkt* ckt = nullptr;
  int gridX = 0, gridY = 0, numLevel = 0;
  float frequency = 0.0f;    // GHz
  float temperature = 0.0f;  // K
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
  // Count or loop argument of the sampling modes.
  int LoopCount() const { return std::atoi(argv[9]); }
};

using ModeFn = void (*)(RunContext&);

// Placement, then routing trees: what every analysis mode reads first.
void ReadPlacementAndTrees(RunContext& ctx) {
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

// -mc, -mc0, -qmc: sampled deterministic runs with sampling scheme type. A sample
// count below 1 is refused before anything is read.
void RunSampling(RunContext& ctx, const char* func, int type) {
  const int n = ctx.LoopCount();
  CTiming::CheckSampleCount(func, n);
  ctx.timing->CheckAnalysable();
  ReadPlacementAndTrees(ctx);
  ctx.timing->RunMonte(n, type);
}
void RunMc(RunContext& ctx) { RunSampling(ctx, "-mc", 0); }
void RunMc0(RunContext& ctx) { RunSampling(ctx, "-mc0", 1); }
void RunQmc(RunContext& ctx) { RunSampling(ctx, "-qmc", 2); }

// -mct: sample statistics of the correlated sampler for two cells read from
// standard input.
void RunMct(RunContext& ctx) {
  CTiming::CheckSampleCount("-mct", ctx.LoopCount());
  ReadPlacementAndTrees(ctx);
  ctx.timing->TestMonte(ctx.LoopCount());
}

// -v: each device parameter swept alone over its range into "logDistribution.txt";
// argument 9 is 1 for nominal wires, 0 for ideal wires.
void RunValidate(RunContext& ctx) {
  ctx.timing->CheckAnalysable();
  ReadPlacementAndTrees(ctx);
  ctx.timing->validateTiming(ctx.LoopCount());
}

// A mode of option -T. Modes are tested in table order; the first whose func
// matches runs. A mode with needsTenArgs requires exactly 10 arguments (program
// name included). A null run function marks a mode this build does not provide.
struct TMode {
  const char* func;
  bool needsTenArgs;
  ModeFn run;
};

// Connect a mode by putting its run function here. "Placement and trees" for the
// analysis modes means ckt->ReadInstLoc(ctx.PlacementPath()) and then reading the
// routing trees from ctx.TreePath().
const TMode kTModes[] = {
    {"-stat", false, RunStat},
    {"-opt", true, nullptr},    // GA(CktPath, ckt, argv[9], gridX, gridY, numLevel, freq, temp)
    {"-conv", false, RunConv},
    {"-mc", true, RunMc},
    {"-mc0", true, RunMc0},
    {"-mct", true, RunMct},
    {"-qmc", true, RunQmc},
    {"-v", true, RunValidate},
};

const TMode* FindTMode(const std::string& func) {
  for (const TMode& mode : kTModes)
    if (func == mode.func) return &mode;
  return nullptr;
}

// Every correlated process parameter at its mean before anything is loaded.
void SetMeanCorners() {
  for (int p = 0; p < NUMPARA; ++p) ParaType[p] = PARATYPE_MEAN;
}

// Analysis run of option -T, after the inputs are loaded and the netlist cleaned.
int RunAnalysis(RunContext& ctx, const std::string& func) {
  ctx.gridX = std::atoi(ctx.argv[4]);
  ctx.gridY = std::atoi(ctx.argv[5]);
  ctx.numLevel = std::atoi(ctx.argv[6]);
  if (ctx.gridX != ctx.gridY) throw UsageExit{};
  // gridsizeX must be 2^b, b >= 0. The test is made on the integer: a base-2
  // logarithm narrowed to single precision has no fraction for 2^24 + 1 either.
  if (ctx.gridX <= 0 || (ctx.gridX & (ctx.gridX - 1)) != 0) throw UsageExit{};
  if (static_cast<double>(ctx.numLevel) > std::log2(static_cast<double>(ctx.gridX)) + 1.0) throw UsageExit{};
  // A grid whose correlation model cannot fit in memory is refused before
  // anything is allocated, with the largest grid that fits.
  CCorrModel::CheckFits(ctx.gridX, ctx.gridY, ctx.numLevel, kStatusUsage);

  // An unknown func, or a sampling mode without its count, is a command-line
  // error, reported before any further file is read.
  const TMode* mode = FindTMode(func);
  if (!mode || (mode->needsTenArgs && ctx.argc != 10)) throw UsageExit{};

  // numlevel 0: the single-level model, without neighbour correlation.
  if (ctx.numLevel == 0) RHO1 = 0.0f;
  readCdfN01(NormPath);
  readPdfN01(NormPath);
  ctx.frequency = static_cast<float>(std::atof(ctx.argv[7]));
  ctx.temperature = static_cast<float>(std::atof(ctx.argv[8]));

  // Analysis objects, in this order: correlation model (refuses a negative
  // numlevel), tree list, timing engine. Destroyed in reverse order after the mode.
  auto corrModel = std::make_unique<CCorrModel>(ctx.gridX, ctx.gridY, ctx.numLevel);
  ctx.corrModel = corrModel.get();
  auto treeList = std::make_unique<CTreeList>(ctx.ckt);
  treeList->SetPtCorrModel(ctx.corrModel);
  ctx.treeList = treeList.get();
  auto timing = std::make_unique<CTiming>(ctx.ckt, ctx.corrModel, ctx.treeList, ctx.frequency,
                                          ctx.temperature);
  timing->Levelize();
  timing->InitNoRmFPath();
  ctx.timing = timing.get();

  if (!mode->run) {
    std::cout << "corvane: mode " << func << " is not available yet in this build" << std::endl;
    return kStatusUnavailable;
  }
  mode->run(ctx);
  ctx.timing = nullptr;
  timing.reset();
  ctx.treeList = nullptr;
  treeList.reset();
  ctx.corrModel = nullptr;
  corrModel.reset();
  return 0;
}

int Run(int argc, char** argv) {
  if (argc == 2) {
    const std::string only = argv[1];
    if (only == "-h" || only == "--help") {
      dumpUsage();
      return 0;
    }
    if (only == "--version") {
      std::cout << "corvane " << CorvaneVersion() << std::endl;
      return 0;
    }
  }
  if (argc <= 3) throw UsageExit{};
  RunContext ctx;
  ctx.argc = argc;
  ctx.argv = argv;
  ctx.cktName = argv[1];
  const std::string option = argv[2];
  const std::string func = argv[3];
  if (option == "-T" && argc <= 8) throw UsageExit{};

  SetMeanCorners();

  auto lib = std::make_unique<CLib>();
  {
    CReadLib_1 reader(lib.get());
    reader.ReadLib(LibPath + "finfet22.lib");
    InitLibDelayTbl();  // gate-kind map of the FinFET models
  }

  auto ckt = std::make_unique<CCkt>(lib.get());
  {
    CReadCkt_1 reader(ckt.get());
    reader.ReadGateSize(ctx.GateSizePath());
    reader.AddFilename(ctx.NetlistPath());
    reader.ReadNetlist(ctx.NetlistPath());
  }
  ckt->RemoveNoConnPIPO();
  ckt->UdtPOPinCap();
  ctx.lib = lib.get();
  ctx.ckt = ckt.get();

  if (option == "-C") {
    if (func == "-gsrc")
      ckt->WriteGSRCFmt(ctx.NetlistPath(), ctx.cktName);
    else if (func == "-router")
      ckt->WriteRouteFmt(ctx.PlacementPath(), ctx.CktDir() + ctx.cktName);
    else
      throw UsageExit{};
  } else if (option == "-T") {
    const int status = RunAnalysis(ctx, func);
    if (status != 0) return status;
  } else {
    throw UsageExit{};
  }

  std::cout << "Corvane ends." << std::endl;
  ckt.reset();
  lib.reset();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const UsageExit&) {
    dumpUsage();
    std::cout.flush();
    return kStatusUsage;
  } catch (const CError& e) {
    std::cout.flush();
    (e.Stream() == ErrStream::Err ? std::cerr : std::cout) << e.what() << std::endl;
    return e.Status();
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "corvane: " << e.what() << std::endl;
    return 1;
  }
}
