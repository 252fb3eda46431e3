/*
 * Builds scrambled Sobol point sets, stored as points[dimension][point], and maps them to normal
 * deviates on request. GenerateSamples_Sobol settles the seed and SobolSet does the work:
 * direction numbers, scrambling, a Gray-code walk, then normsinv. QuasiNormalCells joins several
 * sets when the cells need more dimensions than the direction table has. Scrambling and the
 * shuffle in QuasiNormalCells both draw from drand48, so the number and order of draws decide
 * which points a seed gives.
 */
#include "montecarlo/sobol.h"
#include "common/randstream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <string>

#include "common/error.h"

void MonteCarlo::GenerateSamples_Sobol(DoubleVectorVector& points, unsigned dim, unsigned n,
                                       DistributionType_e distribution, long seed) {
  if (seed < 0) seed = static_cast<long>(std::time(nullptr));
  SobolSet(points, dim, n, distribution, true, seed);
}

void MonteCarlo::SobolSet(DoubleVectorVector& points, unsigned dim, unsigned n,
                          DistributionType_e distribution, bool scramble, long seed) {
  if (dim > SOBOL_MAX_DIM)
    throw CError("Sobol point set: at most " + std::to_string(SOBOL_MAX_DIM) +
                 " dimensions are supported, " + std::to_string(dim) + " were asked for");
  points.assign(dim, std::vector<double>());
  if (n == 0) return;

  // The set starts at nskip = 2^(skipbits-1), the largest power of two not above n;
  // its last index nskip + n - 1 fits in nb bits.
  const double ln2 = 0.6931471805599453;
  // For n = 5, log2 is 2.32, so skipbits = 3 and nskip = 4; nskip + n = 9 then gives nb = 4,
  // enough for indices 4 to 8.
  const unsigned skipbits = static_cast<unsigned>(std::floor(std::log(static_cast<double>(n)) / ln2)) + 1;
  const uint64_t nskip = uint64_t(1) << (skipbits - 1);
  const unsigned nb = static_cast<unsigned>(std::ceil(std::log(static_cast<double>(nskip + n)) / ln2));
  if (nb > 32)
    throw CError("Sobol point set: at most 2147483648 points are supported, " + std::to_string(n) +
                 " were asked for");

  for (auto& row : points) row.resize(n);

  // Direction numbers V[d][k] as nb-bit integers (bit nb-1 is the coordinate's 1/2).
  // A polynomial of degree s > nb needs only its first nb initial integers: the
  // points used never touch direction numbers beyond nb.
  std::vector<std::vector<uint32_t>> V(dim, std::vector<uint32_t>(nb, 0));
  if (dim > 0)
    for (unsigned k = 0; k < nb; ++k) V[0][k] = uint32_t(1) << (nb - 1 - k);
  for (unsigned d = 1; d < dim; ++d) {
    const unsigned s = sobol_s[d];
    const unsigned a = sobol_a[d];
    // The shift turns an initial integer m into the fraction m / 2^(k+1): with nb = 4 and k = 1, 3
    // becomes 12, and 12/16 = 3/4.
    for (unsigned k = 0; k < s && k < nb; ++k) V[d][k] = sobol_m[d][k] << (nb - 1 - k);
    for (unsigned k = s; k < nb; ++k) {
      // Needs the s entries before k. For s = 3 and k = 5, entry 2 enters plain and shifted, and
      // bits 0 and 1 of a select entries 3 and 4.
      uint32_t v = V[d][k - s] ^ (V[d][k - s] >> s);
      for (unsigned m = 0; m + 2 <= s; ++m)
        if ((a >> m) & 1u) v ^= V[d][k - s + 1 + m];
      V[d][k] = v;
    }
  }

  // Scrambling: per dimension a unit-triangular linear map L (column b of the bit
  // matrix is L[nb-1-b]) and a digital shift, all from drand48.
  std::vector<uint32_t> shift(dim, 0);
  std::vector<uint32_t> L(nb, 0);
  if (scramble) SeedDrand48(seed);
  for (unsigned d = 0; scramble && d < dim; ++d) {
    L[nb - 1] = 1;
    uint64_t rmax = 2;
    for (unsigned b = nb - 1; b >= 1; --b) {
      // The OR sets the top bit and the draw fills those below: for nb = 3, L[2] = 1, L[1] is 2 or
      // 3 and L[0] is 4 to 7. Bit b thus maps to a word whose highest bit is b, which keeps the
      // map invertible. rmax ends at 2^nb, the range of the shift.
      L[b - 1] = static_cast<uint32_t>(static_cast<uint64_t>(std::floor(static_cast<double>(rmax) * DrawDrand48())) | rmax);
      rmax *= 2;
    }
    shift[d] = static_cast<uint32_t>(std::floor(static_cast<double>(rmax) * DrawDrand48()));
    for (unsigned k = 0; k < nb; ++k) {
      uint32_t scrambled = 0;
      for (unsigned b = 0; b < nb; ++b)
        if ((V[d][k] >> b) & 1u) scrambled ^= L[nb - 1 - b];
      V[d][k] = scrambled;
    }
  }

  // Point nskip: X = shift XOR the direction numbers of the Gray code of nskip.
  const double scale = std::ldexp(1.0, -static_cast<int>(nb));
  std::vector<uint32_t> X(shift);
  // Bit r of the Gray code is set where bits r and r + 1 of the index differ: 4 has Gray code 110,
  // so columns 1 and 2 apply.
  for (unsigned r = 0; r < skipbits; ++r)
    if (((nskip >> r) & 1u) != ((nskip >> (r + 1)) & 1u))
      for (unsigned d = 0; d < dim; ++d) X[d] ^= V[d][r];
  for (unsigned d = 0; d < dim; ++d) points[d][0] = X[d] * scale;

  // Following points in Gray-code order; the affine squeeze keeps them inside (0, 1).
  for (uint64_t i = nskip; i + 2 <= nskip + n; ++i) {
    // The Gray codes of i and i + 1 differ in one bit, at the count of trailing ones in i: i = 5
    // (binary 101) gives c = 1. One XOR per dimension therefore reaches the next point.
    unsigned c = 0;
    for (uint64_t v = i; v & 1u; v >>= 1) ++c;
    const uint64_t col = i - nskip + 1;
    for (unsigned d = 0; d < dim; ++d) {
      X[d] ^= V[d][c];
      points[d][col] = X[d] * scale * 0.999999999999999 + 5e-16;
    }
  }

  if (distribution == Normal)
    for (auto& row : points)
      for (double& v : row) v = static_cast<double>(normsinv(v));
}

void QuasiNormalCells(DoubleVectorVector& points, int cells, int paranum, unsigned n, long seed) {
  if (paranum < 1 || paranum > static_cast<int>(SOBOL_MAX_DIM))
    throw CError("quasi-random cells: " + std::to_string(paranum) +
                 " parameters per cell do not fit into the Sobol direction table");
  // Whole cells only: if the table held 100 dimensions and paranum were 3, a block would take 33
  // cells and block 1 would start at row 99.
  const int perBlock = static_cast<int>(SOBOL_MAX_DIM) / paranum;
  points.assign(static_cast<std::size_t>(paranum) * static_cast<std::size_t>(std::max(cells, 0)),
                std::vector<double>());
  DoubleVectorVector set;
  std::vector<std::size_t> order(n);
  for (int first = 0, block = 0; first < cells; first += perBlock, ++block) {
    const int count = std::min(perBlock, cells - first);
    const unsigned dims = static_cast<unsigned>(count * paranum);
    MonteCarlo::SobolSet(set, dims, n, Normal, true, seed + block);
    const std::size_t base = static_cast<std::size_t>(first) * paranum;
    if (block == 0) {
      for (unsigned d = 0; d < dims; ++d) points[base + d].swap(set[d]);
      continue;
    }
    // Fisher-Yates shuffle of the point order, shared by the block's dimensions.
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Later blocks reuse the table's leading dimensions, so reordering breaks their index-by-index
    // pairing with block 0. Moving whole points keeps the block's joint distribution.
    for (std::size_t i = order.size(); i > 1; --i) {
      const std::size_t j = static_cast<std::size_t>(std::floor(static_cast<double>(i) * DrawDrand48()));
      std::swap(order[i - 1], order[std::min(j, i - 1)]);
    }
    for (unsigned d = 0; d < dims; ++d) {
      std::vector<double>& dst = points[base + d];
      dst.resize(n);
      for (std::size_t k = 0; k < n; ++k) dst[k] = set[d][order[k]];
    }
  }
}

// Inverse of the standard normal distribution by rational approximations, one for the centre and
// one for the tails. The upper tail mirrors the lower: 0.99 gives minus the result for 0.01, about
// 2.33. Arguments outside the open interval (0, 1) give 0.
long double normsinv(long double p) {
  static const long double a[6] = {-3.969683028665376e+01L, 2.209460984245205e+02L,
                                   -2.759285104469687e+02L, 1.383577518672690e+02L,
                                   -3.066479806614716e+01L, 2.506628277459239e+00L};
  static const long double b[5] = {-5.447609879822406e+01L, 1.615858368580409e+02L,
                                   -1.556989798598866e+02L, 6.680131188771972e+01L,
                                   -1.328068155288572e+01L};
  static const long double c[6] = {-7.784894002430293e-03L, -3.223964580411365e-01L,
                                   -2.400758277161838e+00L, -2.549732539343734e+00L,
                                   4.374664141464968e+00L,  2.938163982698783e+00L};
  static const long double d[4] = {7.784695709041462e-03L, 3.224671290700398e-01L,
                                   2.445134137142996e+00L, 3.754408661907416e+00L};
  const long double plow = 0.02425L;
  const long double phigh = 0.97575L;

  if (p > 0.0L && p < plow) {
    const long double q = std::sqrt(-2.0L * std::log(p));
    return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
           ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0L);
  }
  if (p >= plow && p <= phigh) {
    const long double q = p - 0.5L;
    const long double r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0L);
  }
  if (p > phigh && p < 1.0L) {
    const long double q = std::sqrt(-2.0L * std::log(1.0L - p));
    return -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
           ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0L);
  }
  return 0.0L;
}
