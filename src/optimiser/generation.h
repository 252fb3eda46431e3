#pragma once
// The population of the gate-size optimiser with everything needed to cost a
// gene: a design of its own (cell library, circuit, correlation model, routing
// trees and timing engine), loaded once, which also serves as the first costing
// worker. A gene is costed by a complete statistical pass on its sizes, once per
// distinct size vector (optimiser/costing.h).
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "design/design.h"
#include "optimiser/costing.h"
#include "optimiser/gene.h"

class CCkt;
class CTiming;
class GAconfig;

class Generation {
 public:
  // Loads the population's own design from files, its engine set up for
  // re-analysis by setup; the gate names of the gate-size file in ascending
  // order are the gene positions. Throws CError as the design's loading does.
  Generation(const CDesignFiles& files, GAconfig* config, const CAnalysisSetup& setup);
  ~Generation();
  Generation(const Generation&) = delete;
  Generation& operator=(const Generation&) = delete;

  // Reads the placement and trees, runs one full analysis and records the gene
  // positions of the gates of positive criticality. Throws CError on unreadable
  // inputs, on gates the models cannot time and on a gate list without gates.
  void SetUpNetlist();
  void CreateFirstGen2();
  void CreateGene(const std::vector<int>& sizes);
  void CreateGeneCriticalityRandom();
  void ComputeCost();
  void SetGeneCost(int i);
  void ComputeRank();
  void SortByRank();
  void Reproduce1(float elitism);
  void Reproduce2(float elitism);
  void Crossover(Gene* a, Gene* b);
  void Report(std::ostream& os) const;
  void Report() const;

  Gene* GetGene(int i) { return m_genes[static_cast<size_t>(i)].get(); }
  int GetSize() const { return static_cast<int>(m_genes.size()); }
  int GetTopRank() const { return m_top_rank; }

  // The cost of one size vector (one size per gene position, in the order of
  // m_gatelist): from the run-wide cache, or costed by a complete statistical
  // pass on those sizes and kept there. Every costing step goes through here or
  // through CostGenes; a vector is costed once and always has the same cost,
  // that of "-stat" on its sizes. Set-up (SetUpNetlist) first.
  const CCandidateCost& Evaluate(const std::vector<int>& sizes);
  // Costs genes first .. GetSize()-1: their distinct vectors not in the cache
  // are costed side by side (one design per worker), in the order they first
  // appear, then every gene's cost is set (SetGeneCost).
  void CostGenes(int first);
  // Chooses how a candidate's layout is brought up to date: gate centres
  // recomputed from the placement read once, with the model's components and
  // the cut trees kept (reuse, the default), or placement and trees read again.
  // The costs are the same. Set before SetUpNetlist.
  void SetReuse(bool reuse);
  bool IsReuse() const { return m_bReuse; }

  // Costing counters: costs asked for (every gene of every costing step), of
  // those answered from the cache, and distinct vectors costed.
  long Evaluations() const { return m_iEvaluations; }
  long CacheHits() const { return m_iCacheHits; }
  long DistinctVectors() const { return static_cast<long>(m_cache.Size()); }
  // Designs loaded for costing (one per worker that has worked).
  int CostWorkers() const { return m_coster ? m_coster->LoadedWorkers() : 1; }

  std::vector<std::unique_ptr<Gene>> m_genes;  // after SortByRank, highest rank first
  std::unique_ptr<CDesign> m_design;
  GAconfig* m_config;  // not owned
  int m_top_rank = 0;  // largest rank ever assigned
  int m_sizeofgene = 0;
  std::map<std::string, int> m_gateindex_map;  // gate name -> gene position
  std::vector<std::string> m_gatelist;         // gate name at each gene position
  std::vector<int> m_criticality_gateindex;    // positions of gates of positive criticality
  CCkt* m_ckt = nullptr;                // the design's circuit and engine, not owned
  CTiming* m_ckt_timing = nullptr;

 private:
  bool m_bReuse = true;
  CCostCache m_cache;
  std::unique_ptr<CCandidateCoster> m_coster;  // after SetUpNetlist
  long m_iEvaluations = 0;
  long m_iCacheHits = 0;
  // Gene i's record from a cost.
  void SetGeneCost(int i, const CCandidateCost& cost);
  // A parent index from the half-normal draw: small indices (the best genes of
  // a sorted population) are the likeliest, the more so the smaller elitism.
  int ParentIndex(float elitism) const;
};
