/*
 * Holds a vector of gate sizes with its cost table and rank, and supplies the random changes,
 * comparisons and rank sort that evolution is built from. Mutation and copying change the sizes
 * alone, so costs and rank stay those of the old sizes until set again. Chance comes from
 * DrawRand, so the order of calls decides what a given seed produces.
 */
#include "optimiser/gene.h"
#include "common/randstream.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <utility>

#include "common/error.h"

const int sizechoice[5] = {1, 2, 4, 8, 16};

int random(int n) { return DrawRand() % n; }

// The result is above 0 and at most 1, so in MutateEntry a rate of 0 never mutates and a rate of 1
// always does.
float RandUnit() {
  // rand() + 1 formed without overflowing an int when rand() is RAND_MAX.
  return static_cast<float>(static_cast<long long>(DrawRand()) + 1) / 2147483648.0f;
}

Gene::Gene(int size, int genebit) : m_genevec(static_cast<size_t>(size > 0 ? size : 0), genebit) {}

Gene::Gene(const std::vector<int>& genevec) : m_genevec(genevec) {}

bool Gene::IsDominatedBy(const Gene* other, int rs, int om) const {
  if (rs < 0 || rs > 3) return false;
  if (om == 0) return other->m_data[TIMING][rs] < m_data[TIMING][rs];
  if (om != 1 && om != 2) return false;
  float mine[3], theirs[3];
  for (int r = 0; r < 3; ++r) {
    mine[r] = m_data[r][rs];
    theirs[r] = other->m_data[r][rs];
  }
  // A distance of -2 with sigma 3 gives (2 + 1) x 3 = 9; the powers still compare by column rs.
  if (om == 2) {
    // The delay by its distance from the constraint in sigmas, scaled by its sigma.
    mine[TIMING] = (std::fabs(m_data[TIMING][DIST]) + 1.0f) * m_data[TIMING][SIGMA];
    theirs[TIMING] = (std::fabs(other->m_data[TIMING][DIST]) + 1.0f) * other->m_data[TIMING][SIGMA];
  }
  bool allEqual = true;
  for (int r = 0; r < 3; ++r) {
    // Written as a negation so that not-a-number on either side means no dominance.
    if (!(theirs[r] <= mine[r])) return false;
    if (theirs[r] != mine[r]) allEqual = false;
  }
  return !allEqual;
}

bool Gene::IsSame(const Gene* other) const {
  if (other->m_genevec.size() < m_genevec.size()) return false;
  for (size_t i = 0; i < m_genevec.size(); ++i)
    if (m_genevec[i] != other->m_genevec[i]) return false;
  return true;
}

void Gene::MutateEntry(float rate, int position) {
  if (position < 0 || position >= static_cast<int>(m_genevec.size())) return;
  const float u = RandUnit();
  if (!(rate >= u)) return;
  int& entry = m_genevec[static_cast<size_t>(position)];
  // Position of the size in sizechoice: its base-2 logarithm.
  int k = entry > 0 ? static_cast<int>(std::log2(static_cast<double>(entry))) : 0;
  if (k > 4) k = 4;
  // A step of 1 to 4 modulo 5 never returns to index k: size 4 has k 2, and a draw of 3 gives (2 +
  // 3 + 1) % 5 = 1, size 2.
  entry = sizechoice[(k + random(4) + 1) % 5];
}

void Gene::MutateRandom(float rate) {
  for (size_t i = 0; i < m_genevec.size(); ++i) MutateEntry(rate, static_cast<int>(i));
}

void Gene::MutateRandom(float rate, const std::vector<int>& positions) {
  for (int p : positions) MutateEntry(rate, p);
}

// Both ends are included; positions outside either gene are skipped.
void Gene::CopyFrom(const Gene* src, int low, int high) {
  for (int i = low; i <= high; ++i) {
    if (i < 0 || i >= static_cast<int>(m_genevec.size()) || i >= static_cast<int>(src->m_genevec.size()))
      continue;
    m_genevec[static_cast<size_t>(i)] = src->m_genevec[static_cast<size_t>(i)];
  }
}

void Gene::Report(std::ostream& os) const {
  for (int size : m_genevec) os << size << '\t';
  os << "\n=========" << '\n';
  os << "Rank:" << m_rank << '\n';
  const char* head[3] = {"Timing:  mean:", "Dynamic: mean:", "Leakage: mean:"};
  const char* unit[3] = {"ps", "nW", "nW"};
  for (int r = 0; r < 3; ++r)
    os << head[r] << m_data[r][MEAN] << unit[r] << "\tsigma:" << m_data[r][SIGMA] << unit[r]
       << "\tdefect rate:" << m_data[r][YIELD] << " distance:" << m_data[r][DIST] << '\n';
  bool first = true;
  for (int r = 0; r < 3; ++r)
    for (int c : {MEAN, SIGMA, YIELD, DIST}) {
      if (!first) os << '\t';
      os << m_data[r][c];
      first = false;
    }
  os << std::endl;
}

void Gene::Report() const { Report(std::cout); }

void QuickSort(std::vector<Gene*>& genes, int low, int high) {
  while (low < high) {
    // Sorts highest rank first around genes[low]; those from low + 1 to last rank above it. Ranks
    // 2, 3, 1, 5 become 2, 3, 5, 1, then 5, 3, 2, 1 after the pivot swap.
    int last = low;
    for (int i = low + 1; i <= high; ++i)
      if (genes[i]->m_rank > genes[low]->m_rank) std::swap(genes[++last], genes[i]);
    std::swap(genes[low], genes[last]);
    // Recurse into the smaller side and loop over the larger, so a population of
    // equal ranks does not recurse once per gene.
    if (last - low < high - last) {
      QuickSort(genes, low, last - 1);
      low = last + 1;
    } else {
      QuickSort(genes, last + 1, high);
      high = last - 1;
    }
  }
}

