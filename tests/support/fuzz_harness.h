#pragma once
// One entry point per input reader, run on arbitrary bytes: the libFuzzer
// targets (tests/fuzz/fuzz_*.cpp) and the replay of their corpora and of the
// minimised inputs of past findings (tests/fuzz/test_fuzz_replay.cpp) share it.
//
// Each entry point feeds the bytes to the real reader (through a file in a
// scratch folder of the process where the reader takes a path), then runs
// what the program does next with what was read, and returns the message of
// the CError the input raised, or "" when it was accepted. Anything else (a
// crash, a hang, a leak, a sanitizer report, another exception) is a fault.
// Both standard streams are silenced while a reader runs: warnings are part of
// normal behaviour and would only slow the fuzzer down.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/define.h"
#include "common/error.h"
#include "design/design.h"
#include "device/finfetlibrary.h"
#include "driver/cli.h"
#include "engine/timing.h"
#include "forms/cdfnorm.h"
#include "import/def_reader.h"
#include "import/source_netlist.h"
#include "interconnect/treelist.h"
#include "netlist/bench_reader.h"
#include "netlist/ckt.h"
#include "netlist/lib.h"
#include "netlist/module_lib_reader.h"
#include "optimiser/ga.h"
#include "optimiser/gene.h"
#include "variation/corrmodel.h"

namespace fuzz {

namespace fs = std::filesystem;

// A folder of this process, removed when it ends.
inline const fs::path& Scratch() {
  struct Dir {
    fs::path path;
    Dir() {
      path = fs::temp_directory_path() / ("corvane-fuzz-" + std::to_string(::getpid()));
      fs::create_directories(path);
    }
    ~Dir() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  };
  static const Dir dir;
  return dir.path;
}

inline std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = (Scratch() / name).string();
  std::ofstream os(path, std::ios::binary | std::ios::trunc);
  os.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

// The example files of the source tree the readers' inputs refer to.
inline std::string Example(const std::string& rel) { return std::string(CORVANE_SOURCE_DIR) + "/examples/" + rel; }

// Silences std::cout and std::cerr for its lifetime.
class Quiet {
 public:
  Quiet() : m_out(std::cout.rdbuf(&m_null)), m_err(std::cerr.rdbuf(&m_null)) {}
  ~Quiet() {
    std::cout.rdbuf(m_out);
    std::cerr.rdbuf(m_err);
  }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

 private:
  struct NullBuf : std::streambuf {
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  };
  NullBuf m_null;
  std::streambuf* m_out;
  std::streambuf* m_err;
};

// Runs step and returns "" or the message of the CError it raised.
template <class Step>
std::string Outcome(Step step) {
  Quiet quiet;
  try {
    step();
  } catch (const CError& e) {
    return e.what();
  }
  return "";
}

// The circuit the placement and tree inputs describe: the sequential example
// s27 (gates, flip-flops, pads), loaded as the driver loads it, with the
// analysis objects of a 4 x 4 grid (levelized, start and end points found).
inline std::unique_ptr<CDesign> LoadS27(const std::string& gates = Example("DATA/s27/s27.bench.gates"),
                                        const std::string& bench = Example("DATA/s27/s27.bench")) {
  CDesignFiles files = CDesignFiles::ForCircuitIn(Example(""), "s27");
  files.gateSizes = gates;
  files.netlist = bench;
  CAnalysisSetup setup;
  setup.gridX = setup.gridY = 4;
  setup.numLevel = 3;
  return CDesign::Load(files, setup);
}

// Cell library: read, then the lookups the placement and the export make.
inline std::string CellLibrary(const uint8_t* data, size_t size) {
  const std::string path = WriteInput("f.lib", data, size);
  return Outcome([&] {
    CLib lib;
    CReadLib_1(&lib).ReadLib(path);
    for (const char* key : {"nand_x1", "nor_x16", "not_x4", "dff", "pad"})
      if (CCell* cell = lib.FindCell(key)) (void)cell->FindPortNum("out");
  });
}

// The netlist alone, its lines parsed on `threads` threads in runs of about
// pieceBytes bytes.
inline std::string ReadNetlistWith(const std::string& bench, int threads, size_t pieceBytes) {
  return Outcome([&] {
    CCkt ckt(nullptr);
    CReadCkt_1 reader(&ckt);
    reader.SetParseThreads(threads, pieceBytes);
    reader.ReadNetlist(bench);
  });
}

// Netlist with an empty size file (every gate size 1), cleaned and levelized.
// Read alone in one run of lines on one thread and in runs of a few bytes on
// three, it must meet the same fault (or none).
inline std::string Netlist(const uint8_t* data, size_t size) {
  const std::string bench = WriteInput("f.bench", data, size);
  static const std::string gates = WriteInput("empty.bench.gates", nullptr, 0);
  if (ReadNetlistWith(bench, 1, size_t{1} << 20) != ReadNetlistWith(bench, 3, 7)) std::abort();
  return Outcome([&] { LoadS27(gates, bench)->Timing().CheckAnalysable(); });
}

// Gate-size file for the s27 netlist, then placement of the sized gates.
inline std::string GateSizes(const uint8_t* data, size_t size) {
  const std::string gates = WriteInput("f.bench.gates", data, size);
  return Outcome([&] {
    auto design = LoadS27(gates);
    design->Timing().CheckAnalysable();
    design->Ckt().ReadInstLoc(Example("DATA/s27/out.pl"));
  });
}

// Placement of s27, then the variation model over the placed die.
inline std::string Placement(const uint8_t* data, size_t size) {
  const std::string pl = WriteInput("out.pl", data, size);
  static std::unique_ptr<CDesign> design = [] {
    Quiet quiet;
    return LoadS27();
  }();
  // Its lines parsed in runs of a few bytes on three threads: the same fault
  // (or none) and the same die as in one run on one thread.
  auto read = [&](int threads, size_t pieceBytes) {
    const std::string outcome = Outcome([&] { design->Ckt().ReadInstLoc(pl, std::cerr, threads, pieceBytes); });
    const CCkt& ckt = design->Ckt();
    return outcome + " " + std::to_string(ckt.m_LowLeft.x) + " " + std::to_string(ckt.m_LowLeft.y) + " " +
           std::to_string(ckt.m_UpRight.x) + " " + std::to_string(ckt.m_UpRight.y);
  };
  if (read(1, size_t{1} << 20) != read(3, 7)) std::abort();
  return Outcome([&] {
    design->Ckt().ReadInstLoc(pl);
    design->CorrModel().Init(&design->Ckt());
  });
}

// A tree file parsed without the circuit: every tree's name and node count
// and the fault (or none), as ParseTreeFile gives them with `options`.
inline std::string ParsedTrees(const std::string& tre, const CTreeList::ParseOptions& options) {
  const std::unique_ptr<CTreeFile> f = CTreeList::ParseTreeFile(tre, nullptr, options);
  std::string out = Outcome([&] {
    if (f->m_Error) std::rethrow_exception(f->m_Error);
  });
  out += " at " + std::to_string(f->m_ErrorAt.tree) + "/" + std::to_string(f->m_ErrorAt.beforeName) + "/" +
         std::to_string(f->m_ErrorAt.pins);
  for (const CTreeFile::Parsed& t : f->m_vTrees)
    out += " " + t.netName + ":" + std::to_string(t.tree->m_NodeMap.size()) + "/" + std::to_string(t.pins.size());
  return out;
}

// Routing trees of the placed s27: read, checked, cut at the borders of a
// 4 x 4 grid, and given their nominal parasitics and Elmore delays. Parsed
// in one go and in ranges of a few bytes on three threads, the file must give
// the same trees and fault (or none).
inline std::string RoutingTrees(const uint8_t* data, size_t size) {
  const std::string tre = WriteInput("f.tre", data, size);
  CTreeList::ParseOptions ranges;
  ranges.threads = 3, ranges.pieceBytes = 7, ranges.ownThreads = true;
  if (ParsedTrees(tre, CTreeList::ParseOptions{}) != ParsedTrees(tre, ranges)) std::abort();
  return Outcome([&] {
    auto design = LoadS27();
    CCkt* ckt = &design->Ckt();
    ckt->ReadInstLoc(Example("DATA/s27/out.pl"));
    design->CorrModel().Init(ckt);
    CTreeList& list = design->Trees();
    list.ReadTrees(tre);
    list.CheckTrees();
    list.SetWireGrid();
    for (auto& entry : ckt->m_InstHash)
      for (auto& port : entry.second->GetPortHash())
        if (port.second->IsInput()) port.second->SetPinCap(0.1f);
    list.CalRC(nullptr, 0);
    list.CalDelay();
  });
}

// The cumulative normal table (the density table has the same reader).
inline std::string NormalTables(const uint8_t* data, size_t size) {
  WriteInput("norm01.table", data, size);
  const std::string folder = Scratch().string() + "/";
  return Outcome([&] { readCdfN01(folder); });
}

// The command line: the bytes split at NUL characters into the arguments
// after the program name.
inline std::string CommandLine(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string arg;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += static_cast<char>(data[i]);
    }
  }
  if (size > 0) args.push_back(arg);
  Quiet quiet;
  try {
    ParseCmdLine(args);
  } catch (const CCmdLineError& e) {
    return e.what();
  }
  return "";
}

// The optimiser's configuration, read and checked as "-opt" does (GA::Init);
// an accepted one then drives what depends on its options alone: ranking a
// small population by dominance under its statistic and rule, the rank sort,
// mutation at its rate, and the archive pruning by its target and threshold.
inline std::string OptimiserConfig(const uint8_t* data, size_t size) {
  const std::string cfg = WriteInput("ga.cfg", data, size);
  return Outcome([&] {
    GA ga(CDesignFiles::ForCircuit("none"), cfg, CAnalysisSetup());
    ga.Init();
    const GAconfig& c = ga.Config();
    const int n = c.popsize < 12 ? c.popsize : 12;
    std::vector<Gene> genes;
    for (int i = 0; i < n; ++i) {
      genes.emplace_back(6, sizechoice[i % 5]);
      for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 4; ++col) genes.back().m_data[r][col] = static_cast<float>((i * 7 + r * 3 + col) % 5);
    }
    std::vector<Gene*> order;
    for (Gene& g : genes) {
      int rank = n - 1;
      for (const Gene& h : genes) rank -= g.IsDominatedBy(&h, c.ranking_scheme, c.opt_method) ? 1 : 0;
      g.SetRank(rank);
      g.MutateRandom(c.mutation_rate);
      order.push_back(&g);
    }
    QuickSort(order, 0, static_cast<int>(order.size()) - 1);
    for (Gene* g : order) ga.m_pareto_genes.push_back(std::make_unique<Gene>(*g));
    ga.PruneParetoGenes();
  });
}

// Sources of the preparation flow: parsed, checked, and written as the BLIF the
// mapper reads.
inline std::string SourceOf(CSourceNetlist (*parse)(const std::string&, const std::string&), const uint8_t* data,
                            size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  return Outcome([&] {
    const CSourceNetlist src = parse(text, "f");
    CheckSource(src);
    std::ostringstream blif;
    WriteSourceBlif(src, blif);
  });
}
inline std::string SourceBench(const uint8_t* data, size_t size) { return SourceOf(ParseBenchSource, data, size); }
inline std::string SourceBlif(const uint8_t* data, size_t size) { return SourceOf(ParseBlifSource, data, size); }
inline std::string SourceAiger(const uint8_t* data, size_t size) { return SourceOf(ParseAigerSource, data, size); }

// A DEF placement of s27, checked against the netlist and the cell library.
inline std::string DefPlacement(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  static std::unique_ptr<CDesign> design = [] {
    Quiet quiet;
    return LoadS27();
  }();
  return Outcome([&] { PlaceFromDef(ParseDef(text, "f.def"), design->Ckt(), design->Lib()); });
}

}  // namespace fuzz
