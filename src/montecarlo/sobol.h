#pragma once
// Quasi-random point sets for the Monte Carlo runs: scrambled Sobol sets in the unit
// hypercube, optionally mapped to standard normal values, and the inverse normal CDF.
#include <vector>

// A point set indexed [dimension][point].
typedef std::vector<std::vector<double>> DoubleVectorVector;

// Output distribution of a generated point set.
enum DistributionType_e { Normal = 0, Uniform = 1 };

// Sobol direction numbers (Joe and Kuo 2003), one row per dimension 0..1110:
// sobol_s the degree s of the primitive polynomial (0 for dimension 0), sobol_a its
// inner coefficients as a bit set, sobol_m the initial direction integers
// m_1 ... m_s (entries beyond s are 0). Generated at build time from
// data/sobol_joe_kuo_2003.txt.
constexpr unsigned SOBOL_MAX_DIM = 1111;
constexpr unsigned SOBOL_MAX_DEGREE = 13;
extern const unsigned sobol_s[SOBOL_MAX_DIM];
extern const unsigned sobol_a[SOBOL_MAX_DIM];
extern const unsigned sobol_m[SOBOL_MAX_DIM][SOBOL_MAX_DEGREE];

class MonteCarlo {
 public:
  MonteCarlo() : d_antithetic(false) {}

  // Fills points with dim vectors of n values: the n consecutive Sobol points that
  // start at index nskip (the largest power of two not above n), scrambled by a
  // random unit-triangular matrix and a random digital shift drawn from drand48
  // seeded with seed (the calendar time in seconds when seed < 0), so one seed
  // always gives the same set. Values lie in (0, 1), or are mapped through
  // normsinv for Normal. dim must not exceed SOBOL_MAX_DIM.
  void GenerateSamples_Sobol(DoubleVectorVector& points, unsigned dim, unsigned n,
                             DistributionType_e distribution, long seed);

  // The generator behind GenerateSamples_Sobol, with the scrambling optional:
  // scramble false gives the plain Sobol points nskip ... nskip + n - 1 (digital
  // shift 0, identity matrix), which can be checked against hand-computed values.
  static void SobolSet(DoubleVectorVector& points, unsigned dim, unsigned n,
                       DistributionType_e distribution, bool scramble, long seed);

  bool d_antithetic;  // antithetic pairs; never enabled
};

// Quasi-random standard normals for the correlated sampler: n points of
// paranum * cells dimensions, parameter p of grid cell c in dimension
// paranum * c + p. The cells must receive independent normals, so they never share
// a Sobol dimension: the cells are taken in blocks of as many as fit into the
// direction table (SOBOL_MAX_DIM / paranum cells), each block is one scrambled
// Sobol set over all its cells' parameters (seeded with seed + block), and every
// block after the first takes its points in an independent random order (padding),
// so blocks are independent while each cell keeps a low-discrepancy set. The
// random order comes from drand48 right after the block's scrambling draws; one
// seed always gives the same set. paranum must be 1 to SOBOL_MAX_DIM.
void QuasiNormalCells(DoubleVectorVector& points, int cells, int paranum, unsigned n, long seed);

// Inverse standard normal CDF (Acklam's rational approximation, no refinement
// step), in extended precision. Gives 0 for p outside (0, 1).
long double normsinv(long double p);
