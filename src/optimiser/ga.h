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

class Generation;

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
  // How candidates are costed (Generation::SetReuse): reusing the model's
  // components and the cut trees (the default), or rebuilding them for every
  // candidate. The output is the same. Set before Start.
  bool m_bReuse = true;

  CDesignFiles m_files;
  std::string m_configfile;
  CAnalysisSetup m_setup;
  std::unique_ptr<GAconfig> m_config;
  int m_max_evol = 0;
  int m_halt_cond = 0;
  float m_elitism = 0.0f;  // current selection spread
  float m_edr = 1.0f;      // its decay factor per generation
  std::vector<std::unique_ptr<Gene>> m_pareto_genes;  // the archive, in the order of addition
};
