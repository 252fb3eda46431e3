#pragma once
// What an optimiser run did, for the run files (--json) and the archive table:
// its configuration, every generation's best costs and costing counters, the
// final archive and the files written.
#include <string>
#include <utility>
#include <vector>

struct COptGenerationRecord {
  int generation = 0;
  // Costing so far: costs asked for, answered from the cache, distinct vectors.
  long evaluations = 0, cacheHits = 0, distinct = 0;
  // Smallest means over the generation's population: delay ps, powers nW.
  double bestDelay_ps = 0.0, bestDynamic_nW = 0.0, bestLeakage_nW = 0.0;
  int added = 0;        // genes the archive gained
  int archiveSize = 0;  // archive genes after the generation
  double elapsed_s = 0.0;  // wall time since the run started
};

struct COptArchiveRecord {
  int gene = 0;  // number in the final report
  // Means and sigmas as the report prints them: delay ps, powers nW.
  double delayMean_ps = 0.0, delaySigma_ps = 0.0;
  double dynamicMean_nW = 0.0, dynamicSigma_nW = 0.0;
  double leakageMean_nW = 0.0, leakageSigma_nW = 0.0;
  int rank = 0;
  int resized = 0;       // gates whose size differs from the gate-size file's
  std::string gateFile;  // written by --opt-out, else empty
};

struct COptRecord {
  bool present = false;
  std::vector<std::pair<std::string, std::string>> config;  // option, value as used
  int geneLength = 0;
  int workers = 1;           // designs that costed candidates
  bool seeded = false;
  unsigned seed = 0;
  double timeLimit_s = -1.0;  // below 0: none
  bool stoppedByTime = false;
  std::vector<COptGenerationRecord> generations;
  std::vector<COptArchiveRecord> archive;
  std::vector<std::string> files;  // written by the run besides the floorplan files
};
