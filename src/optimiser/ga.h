#pragma once
// The "-opt" run: reads the options, evolves one population generation by
// generation and keeps an archive of mutually non-dominated genes (a Pareto
// front over delay, dynamic power and leakage power).
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "design/design.h"
#include "optimiser/gaconfig.h"
#include "optimiser/gene.h"
#include "optimiser/opt_record.h"

class Generation;

// How a run is driven beyond its configuration file.
struct COptOptions {
  // Reuse of the model's components and the cut trees between candidates (the
  // costs are the same without).
  bool reuse = true;
  // Seed of the optimiser's random stream; unseeded without.
  bool seeded = false;
  unsigned seed = 0;
  // Wall seconds after which the run ends with the generation in which they
  // pass, reporting as at a normal end; below 0: no limit.
  double timeLimit_s = -1.0;
  // Folder for every archive gene's gate-size file and the archive table;
  // empty: none written.
  std::string outDir;
};

class GA {
 public:
  // The run over the design in files, analysed as setup says, with the options
  // of configfile.
  GA(const CDesignFiles& files, const std::string& configfile, const CAnalysisSetup& setup);
  ~GA();
  GA(const GA&) = delete;
  GA& operator=(const GA&) = delete;

  // Reads the options; throws CError "Wrong GA config file" (status 1), followed
  // by one line per failed check, when the file cannot be read or is not valid.
  void Init();
  // Runs the optimisation until the archive stops growing for halt_cond
  // generations or max_evol generations are done; prints every generation.
  bool Start();
  // Merges the top-ranked genes of a sorted generation into the archive;
  // returns how many were added.
  int CollectBestGenes(Generation& gen);
  // Removes the archive genes whose cost cell (prune_target, ranking_scheme) is
  // below prune_value.
  void PruneParetoGenes();
  void Report(std::ostream& os) const;
  void Report() const;

  // The options, as read by Init.
  GAconfig& Config() { return *m_config; }
  // Writes into dir, for every archive gene k, "<ckt>.gene<k>.bench.gates" (the
  // gate-size file of its sizes, every gate of the circuit on a line of its
  // own) and "archive.csv"; records the files. Throws CError naming a file that
  // cannot be written.
  void WriteResults(const std::string& dir);

  // Set before Start.
  COptOptions m_options;
  // What the run did; complete after Start (and WriteResults).
  COptRecord m_record;

  CDesignFiles m_files;
  std::string m_configfile;
  CAnalysisSetup m_setup;
  std::unique_ptr<GAconfig> m_config;
  int m_max_evol = 0;
  int m_halt_cond = 0;
  float m_elitism = 0.0f;  // current selection spread
  float m_edr = 1.0f;      // its decay factor per generation
  std::vector<std::unique_ptr<Gene>> m_pareto_genes;  // the archive, in the order of addition

 private:
  // One gate of the circuit as a gate-size file line gives it.
  struct CGateLine {
    std::string name;
    std::string cell;  // "nand", "nor", "not", "dff"
    int size = 1;      // as loaded
    int position = -1;  // gene position, -1 for none
  };
  void RecordConfig();
  void RecordGeneration(const Generation& gen, int g, int added, double elapsed);
  void RecordArchive();
  int Resized(const Gene& gene) const;
  std::vector<CGateLine> m_gates;  // every gate of the circuit, name order
};
