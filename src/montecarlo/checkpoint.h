#pragma once
// The checkpoint of a sampling run (--checkpoint FILE): the finished samples'
// results in sample order, so that a run stopped part-way can be resumed
// (--resume) and end with the files an uninterrupted run writes.
//
// File: "corvane checkpoint 1", then "run <signature>" (circuit, mode and
// arguments of the run), "seed <n>" (the quasi-random seed, -1 for the other
// schemes), then one line per finished sample: delay (ps), leakage (nW) and
// dynamic power (W) as hexadecimal floats (exact) and the end point's index.
// Lines are appended and flushed a round at a time; an incomplete last line
// (the run was killed while writing it) is ignored when resuming. The file is
// removed when the run completes.
#include <fstream>
#include <string>
#include <vector>

#include "evaluation/flateval.h"

class CMonteCheckpoint {
 public:
  // path empty: no checkpoint; every call does nothing.
  CMonteCheckpoint(std::string path, std::string signature);

  // Reads the finished samples of path. Throws CError naming the file and line
  // when it is not a checkpoint of this run (another signature), is malformed,
  // or holds more samples than the run has. With seed, the recorded seed is
  // stored there.
  void Read(long samples, long* seed);
  const std::vector<CFlatResult>& Records() const { return m_Records; }
  // Starts writing: the header and the records read are written anew (an
  // incomplete line is dropped), then Append adds rounds.
  void Open(long seed);
  void Append(const std::vector<CFlatResult>& round);
  // The run completed: the checkpoint is removed.
  void Finish();

 private:
  std::string m_sPath;
  std::string m_sSignature;
  std::vector<CFlatResult> m_Records;
  std::ofstream m_Out;
};
