#pragma once
// Candidate costing of the gate-size optimiser. A size vector (one size per gene
// position) is costed by a complete statistical pass on those sizes, so that its
// cost is what "-stat" gives on the same sizes, to the last bit, whatever was
// costed before it. Costs live in a run-wide cache keyed by the exact size
// vector: a vector is costed once. Blocks of distinct vectors are costed side by
// side, one design (library, circuit, model, trees, engine) per worker, each
// loaded and set up once; a block is plain data in and plain data out, so a
// block can as well be handed to another process.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "design/design.h"
#include "engine/timing.h"

typedef std::vector<int> CSizeVector;

// What the optimiser keeps of one costed size vector.
struct CCandidateCost {
  CTiming::CStatResult stat;  // delay ps, powers nW, as the statistical pass gives them
  // Gene positions of the gates on the pass's critical path, in the engine's
  // list order; gates without a gene position are left out.
  std::vector<int> criticalPositions;
};

// Run-wide costs, keyed by the exact size vector.
class CCostCache {
 public:
  // The cost of sizes, or null when they were never costed.
  const CCandidateCost* Find(const CSizeVector& sizes) const;
  // Records the cost of sizes (kept as it is when already there) and returns
  // the recorded one.
  const CCandidateCost& Insert(const CSizeVector& sizes, const CCandidateCost& cost);
  std::size_t Size() const { return m_Costs.size(); }

 private:
  std::map<CSizeVector, CCandidateCost> m_Costs;
};

class CCandidateCoster {
 public:
  // Costs vectors laid out as gatelist (the gate name of each gene position) on
  // designs loaded from files and set up as setup says. first is the worker-0
  // design, already loaded with its layout read (not owned); the other workers'
  // designs are loaded when a block first needs them. With reuse the model's
  // components and the cut trees are kept between candidates and gate centres
  // follow the new footprints; without, placement and trees are read again for
  // every candidate. The costs are the same either way.
  CCandidateCoster(const CDesignFiles& files, const CAnalysisSetup& setup, std::vector<std::string> gatelist,
                   CDesign& first, bool reuse);
  ~CCandidateCoster();
  CCandidateCoster(const CCandidateCoster&) = delete;
  CCandidateCoster& operator=(const CCandidateCoster&) = delete;

  // The costs of block, in block order. Distinct vectors of a block are costed
  // side by side on up to WorkerThreads() workers (a block of one on the calling
  // thread, whose pass then runs its waves on every worker thread); in an MPI
  // job the block is cut into contiguous parts, one per rank. The results do not
  // depend on the number of workers or ranks nor on what each worker costed before.
  std::vector<CCandidateCost> CostBlock(const std::vector<CSizeVector>& block);
  // The same on this process alone (its share of a block in an MPI job).
  std::vector<CCandidateCost> CostLocal(const std::vector<CSizeVector>& block);
  // One vector on worker worker's design.
  CCandidateCost CostOn(int worker, const CSizeVector& sizes);

  // Designs loaded so far (worker 0 included).
  int LoadedWorkers() const;

 private:
  CDesign& Worker(int worker);
  // Loads the designs of workers 1 .. n-1 that are not loaded yet.
  void LoadWorkers(int n);

  CDesignFiles m_Files;
  CAnalysisSetup m_Setup;
  std::vector<std::string> m_GateList;
  std::map<std::string, int> m_Position;  // gate name -> gene position
  CDesign& m_First;
  bool m_bReuse;
  std::vector<std::unique_ptr<CDesign>> m_Extra;  // workers 1, 2, ...
};
