#pragma once
// The population of the gate-size optimiser with everything needed to cost a
// gene: a design of its own (cell library, circuit, correlation model, routing
// trees and timing engine), loaded once. A gene is costed by applying its sizes to the
// circuit and running the engine's incremental statistical re-analysis.
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "design/design.h"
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

  // Cost evaluation of one candidate: applies sizes (one per gene position, in
  // the order of m_gatelist) to the population's circuit and re-analyses it, so
  // that the engine's results (m_DelayMu ... m_LeakageSig, m_critical_gatelist)
  // describe these sizes. Candidates are evaluated one after another on the same
  // circuit, each starting from the sizes the previous one left. Every costing
  // step goes through here.
  void Evaluate(const std::vector<int>& sizes);
  // The rebuild path: the engine marks what the size changes touch, the
  // placement (gate centres follow the footprints of the new sizes) and the
  // routing trees (every statistical pass releases them) are read again, and
  // the incremental pass rebuilds the correlation model, the segmentation and
  // the principal components before re-analysing what changed.
  void EvaluateRebuild(const std::vector<int>& sizes);
  // The reuse path: the engine keeps the routing trees cut at the cell borders
  // and the principal components of the covariance, which no size change
  // alters, and the gate centres are recomputed from the placement read once
  // (CCkt::UdtPlacedSizes). When a resized gate at the die edge moves the die
  // box, the engine reads the trees again and cuts them anew. The results are
  // those of the rebuild path.
  void EvaluateReuse(const std::vector<int>& sizes);
  // Chooses the path of Evaluate: reuse (the default) or rebuild.
  void SetReuse(bool reuse);
  bool IsReuse() const { return m_bReuse; }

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
  // A parent index from the half-normal draw: small indices (the best genes of
  // a sorted population) are the likeliest, the more so the smaller elitism.
  int ParentIndex(float elitism) const;
};
