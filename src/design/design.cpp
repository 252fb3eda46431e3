#include "design/design.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <iostream>
#include <sstream>
#include <mutex>
#include <system_error>

#include "common/error.h"
#include "common/globals.h"
#include "common/phase_timer.h"
#include "common/threads.h"
#include "design/workdir.h"
#include "engine/timing.h"
#include "forms/cdfnorm.h"
#include "interconnect/treelist.h"
#include "netlist/bench_reader.h"
#include "netlist/ckt.h"
#include "netlist/lib.h"
#include "netlist/module_lib_reader.h"
#include "variation/corrmodel.h"

namespace {

// The working-directory layout under the given folder prefixes.
CDesignFiles Layout(const std::string& name, const std::string& libDir, const std::string& dataDir,
                    const std::string& normDir) {
  CDesignFiles f;
  const std::string dir = dataDir + name + "/";
  f.name = name;
  f.lib = libDir + "finfet22.lib";
  f.gateSizes = dir + name + ".bench.gates";
  f.netlist = dir + name + ".bench";
  f.placement = dir + "out.pl";
  f.trees = dir + name + ".tre";
  f.normTables = normDir;
  return f;
}

}  // namespace

CDesignFiles CDesignFiles::ForCircuit(const std::string& name) { return Layout(name, LibPath, CktPath, NormPath); }

CDesignFiles CDesignFiles::ForCircuitIn(const std::string& root, const std::string& name) {
  return Layout(name, root + "/LIB/", root + "/DATA/", root + "/NORMTBL/");
}

void LoadNormalTables(const std::string& folder) {
  static std::mutex lock;
  static std::string loaded;  // folder of the tables in memory; empty before the first load
  std::lock_guard<std::mutex> guard(lock);
  if (!loaded.empty() && loaded == folder) return;
  RequireInput(folder + "norm01.table", "the normal table", kNormTableHint);
  RequireInput(folder + "pdfnorm01.table", "the normal table", kNormTableHint);
  readCdfN01(folder);
  readPdfN01(folder);
  loaded = folder;
}

// The routing-tree file being read on a second thread.
struct CDesign::CReadAhead {
  std::string path;
  std::atomic<bool> cancel{false};
  std::future<std::unique_ptr<CTreeFile>> result;
  // A read no longer wanted is stopped at its next tree and waited for.
  ~CReadAhead() {
    cancel = true;
    if (result.valid()) result.wait();
  }
};

// A layout read during the set-up: what ReadLayout prints and throws.
struct CDesign::CLayoutRead {
  std::string warnings;
  std::exception_ptr error;
};

CDesign::CDesign(CLoadKey, const CDesignFiles& files) : m_Files(files) {}

CDesign::~CDesign() {
  m_pLayoutRead.reset();
  m_pReadAhead.reset();
  m_pTiming.reset();
  m_pTreeList.reset();
  m_pCorrModel.reset();
  m_pCkt.reset();
  m_pLib.reset();
}

std::unique_ptr<CDesign> CDesign::Load(const CDesignFiles& files) {
  auto design = std::make_unique<CDesign>(CLoadKey(), files);
  design->LoadCircuit();
  return design;
}

std::unique_ptr<CDesign> CDesign::Load(const CDesignFiles& files, bool treesAhead) {
  auto design = std::make_unique<CDesign>(CLoadKey(), files);
  if (treesAhead) design->StartTreesAhead();
  design->LoadCircuit();
  return design;
}

void CDesign::StartTreesAhead() {
  // A faulty thread count is left for the analysis to report, after the
  // netlist's own faults.
  if (WorkerThreadsOrOne() < 2) return;
  auto ahead = std::make_unique<CReadAhead>();
  ahead->path = m_Files.trees;
  try {
    // Beside the netlist's reader, which takes the pool: threads of its own, a
    // quarter of the workers and at least one.
    CTreeList::ParseOptions options;
    options.threads = std::max(1, WorkerThreadsOrOne() / 4);
    options.ownThreads = true;
    ahead->result = std::async(std::launch::async, [path = ahead->path, cancel = &ahead->cancel, options] {
      CPhaseTimer t("  trees (read ahead)");
      return CTreeList::ParseTreeFile(path, cancel, options);
    });
  } catch (const std::system_error&) {
    return;  // no second thread: the trees are read when asked for
  }
  m_pReadAhead = std::move(ahead);
}

void CDesign::DropReadAhead() { m_pReadAhead.reset(); }

std::unique_ptr<CDesign> CDesign::Load(const CDesignFiles& files, const CAnalysisSetup& setup) {
  std::unique_ptr<CDesign> design = Load(files);
  design->SetUpAnalysis(setup);
  return design;
}

void CDesign::LoadCircuit() {
  const CDesignFiles& f = m_Files;
  m_pLib = std::make_unique<CLib>();
  RequireInput(f.lib, "the cell library", kWorkDirHint);
  CReadLib_1(m_pLib.get()).ReadLib(f.lib);
  // The reader skips text outside cell blocks, so an empty file or one that is
  // not a library at all reads as a library without cells.
  if (m_pLib->m_CellHash.empty())
    throw CError(FormatLoc(f.lib, 0,
                           "no cell block (MODULE <name> <width> <height> <pin> <direction> ... ENDMODULE); "
                           "expected a cell for every gate kind and size in use, DFF and PAD"),
                 1, ErrStream::Err, f.lib);

  m_pCkt = std::make_unique<CCkt>(m_pLib.get());
  RequireInput(f.gateSizes, "the gate sizes", CircuitHint(f.name));
  RequireInput(f.netlist, "the netlist", CircuitHint(f.name));
  CReadCkt_1 reader(m_pCkt.get());
  CPhaseTimer t("  gate sizes");
  reader.ReadGateSize(f.gateSizes);
  t.Next("  netlist");
  // The trees read ahead take one of the threads while they last.
  int parseThreads = WorkerThreadsOrOne();
  if (m_pReadAhead && m_pReadAhead->result.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    --parseThreads;
  reader.SetParseThreads(std::max(1, parseThreads));
  reader.AddFilename(f.netlist);
  reader.ReadNetlist(f.netlist);
  t.Next("  after the netlist");
  m_GateSizes = std::move(reader.gateMapping);
  m_pCkt->RemoveNoConnPIPO();
  m_pCkt->UdtPOPinCap();
}

void CDesign::SetUpAnalysis(const CAnalysisSetup& setup) {
  // A layout read by an earlier set-up went with its tree list.
  m_pLayoutRead.reset();
  m_pTiming.reset();
  m_pTreeList.reset();
  m_pCorrModel.reset();
  m_Setup = setup;
  if (setup.normalTables) LoadNormalTables(m_Files.normTables);
  // In this order: the model (which refuses a grid it cannot hold), the tree
  // list, the engine.
  m_pCorrModel = std::make_unique<CCorrModel>(setup.gridX, setup.gridY, setup.numLevel, setup.rho1);
  m_pTreeList = std::make_unique<CTreeList>(m_pCkt.get());
  m_pTreeList->SetPtCorrModel(m_pCorrModel.get());
  m_pTiming = std::make_unique<CTiming>(m_pCkt.get(), m_pCorrModel.get(), m_pTreeList.get(), setup.frequency_GHz,
                                        setup.temperature_K);
  m_pTiming->SetReanalysis(setup.reanalysis);
  if (m_pReadAhead && m_pReadAhead->path == m_Files.trees) {
    if (WorkerThreadsOrOne() >= CTiming::kFlatLevelizeThreads)
      LevelizeThenLayout();
    else
      LevelizeAlongsideLayout();
  } else {
    Levelize();
  }
}

void CDesign::Levelize() {
  m_pTiming->Levelize();
  m_pTiming->InitNoRmFPath();
}

void CDesign::LevelizeAlongsideLayout() {
  // The levelization writes the gates' levels and counters, the nets' levels
  // and the engine's orders; the layout the gates' and pads' places, the die
  // box, the nets' trees and the pins' tree nodes. Both only read the netlist's
  // structure, so they run side by side.
  std::future<void> levels;
  try {
    levels = std::async(std::launch::async, [this] {
      CPhaseTimer t("  levelize (alongside)");
      Levelize();
    });
  } catch (const std::system_error&) {
    Levelize();  // no second thread: the layout is read when asked for
    return;
  }
  std::unique_ptr<CLayoutRead> read = ReadLayoutHeld(std::max(1, WorkerThreadsOrOne() - 1));
  levels.get();  // a fault of the levelization comes first, as without the layout
  m_pLayoutRead = std::move(read);
}

void CDesign::LevelizeThenLayout() {
  // Each on every thread (the pool runs one loop at a time): the levelization
  // over its flat tables, then the layout.
  {
    CPhaseTimer t("  levelize");
    Levelize();
  }
  m_pLayoutRead = ReadLayoutHeld(WorkerThreadsOrOne());
}

std::unique_ptr<CDesign::CLayoutRead> CDesign::ReadLayoutHeld(int threads) {
  auto read = std::make_unique<CLayoutRead>();
  std::ostringstream warnings;
  try {
    CPhaseTimer t("  layout");
    ReadLayoutNow(true, warnings, threads);
  } catch (...) {
    read->error = std::current_exception();
  }
  read->warnings = warnings.str();
  return read;
}

void CDesign::RequireLayout(bool trees) const {
  RequireInput(m_Files.placement, "the placement", LayoutHint(m_Files.name));
  if (trees) RequireInput(m_Files.trees, "the routing trees", LayoutHint(m_Files.name));
}

void CDesign::ReadLayout(bool trees) {
  if (m_pLayoutRead) {
    std::unique_ptr<CLayoutRead> read = std::move(m_pLayoutRead);
    if (trees) {
      std::cerr << read->warnings << std::flush;
      if (read->error) std::rethrow_exception(read->error);
      return;
    }
    // The placement alone: the trees read with it go, and the placement is read
    // again (the same warnings and faults, as it is the same file).
    m_pTreeList->Clear();
  }
  ReadLayoutNow(trees, std::cerr, WorkerThreadsOrOne());
}

void CDesign::ReadLayoutNow(bool trees, std::ostream& warnings, int threads) {
  RequireLayout(trees);
  m_pCkt->ReadInstLoc(m_Files.placement, warnings, threads);
  if (!trees) return;
  // The file read ahead is taken when it is the one asked for.
  std::unique_ptr<CTreeFile> ahead;
  if (m_pReadAhead && m_pReadAhead->path == m_Files.trees) {
    ahead = m_pReadAhead->result.get();
    m_pReadAhead.reset();
  }
  if (!ahead) {
    CTreeList::ParseOptions options;
    options.threads = threads;
    ahead = CTreeList::ParseTreeFile(m_Files.trees, nullptr, options);
  }
  m_pTreeList->ReadTrees(m_Files.trees, std::move(ahead), threads);
}
