#pragma once
// A candidate of the gate-size optimiser: one size per gate (the gene layout is
// the gate list in name order) and its cost record, with Pareto dominance,
// mutation, the sort by rank and the reader of the gate list.
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

// The allowed gate sizes; the position of a size is its base-2 logarithm.
extern const int sizechoice[5];

// Rows of the cost record (objectives) and its columns (statistics). Smaller is
// better for every objective and statistic.
enum GeneObjective { TIMING = 0, DYNAMIC_POWER = 1, LEAKAGE_POWER = 2 };
enum GeneStatistic { DIST = 0, SIGMA = 1, YIELD = 2, MEAN = 3 };

// rand() modulo n, a value from 0 to n - 1 (n > 0). All randomness of the
// optimiser comes from rand(), which is never seeded, so equal inputs give equal
// runs.
int random(int n);
// (rand() + 1) / 2^31 in single precision: a uniform draw in (0, 1].
float RandUnit();

class Gene {
 public:
  Gene(int size, int genebit);
  explicit Gene(const std::vector<int>& genevec);
  Gene(const Gene&) = default;
  Gene& operator=(const Gene&) = default;

  void SetRank(int rank) { m_rank = rank; }
  int GetRank() const { return m_rank; }
  void SetDist(int row, float v) { m_data[row][DIST] = v; }
  void SetSigma(int row, float v) { m_data[row][SIGMA] = v; }
  void SetYield(int row, float v) { m_data[row][YIELD] = v; }
  void SetMean(int row, float v) { m_data[row][MEAN] = v; }
  float GetData(int row, int column) const { return m_data[row][column]; }

  // True when other dominates this gene under the statistic column
  // ranking_scheme and the rule opt_method: 1 all three objectives (no worse in
  // every one and not equal in all), 0 the delay alone (strictly smaller), 2 as 1
  // with the delay taken as (|DIST| + 1) x SIGMA; any other rule dominates
  // nothing. Equal costs never dominate, so no gene dominates itself.
  bool IsDominatedBy(const Gene* other, int ranking_scheme, int opt_method) const;
  // Equal sizes entry by entry over this gene's length.
  bool IsSame(const Gene* other) const;
  // Each entry in turn mutates when rate >= RandUnit(): it becomes one of the
  // four other sizes, drawn with random(4).
  void MutateRandom(float rate);
  // The same over the listed positions, in list order.
  void MutateRandom(float rate, const std::vector<int>& positions);
  // Entries low to high inclusive from src.
  void CopyFrom(const Gene* src, int low, int high);
  void Report(std::ostream& os) const;
  void Report() const;

  int m_rank = 0;
  float m_data[3][4] = {};
  std::vector<int> m_genevec;

 private:
  void MutateEntry(float rate, int position);
};

// Recursive quicksort of genes[low..high] by rank, highest first, with the first
// element as pivot.
void QuickSort(std::vector<Gene*>& genes, int low, int high);
