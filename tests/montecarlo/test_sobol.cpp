// Sobol point sets, their direction-number table and the inverse normal CDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "montecarlo/sobol.h"

TEST(SobolTable, RowsAgainstPublishedValues) {
  struct Row { unsigned d, s, a; std::vector<unsigned> m; };
  const Row rows[] = {{0, 0, 0, {}},
                      {1, 1, 0, {1}},
                      {2, 2, 1, {1, 1}},
                      {3, 3, 1, {1, 3, 7}},
                      {4, 3, 2, {1, 1, 5}},
                      {1110, 13, 4094, {1, 1, 3, 15, 17, 15, 15, 187, 15, 155, 183, 3019, 6541}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.d);
    EXPECT_EQ(sobol_s[r.d], r.s);
    EXPECT_EQ(sobol_a[r.d], r.a);
    for (unsigned k = 0; k < SOBOL_MAX_DEGREE; ++k)
      EXPECT_EQ(sobol_m[r.d][k], k < r.m.size() ? r.m[k] : 0u) << "k=" << k;
  }
  // Every initial direction integer m_k is odd and below 2^k (k counted from 1).
  for (unsigned d = 1; d < SOBOL_MAX_DIM; ++d)
    for (unsigned k = 0; k < sobol_s[d]; ++k) {
      ASSERT_EQ(sobol_m[d][k] % 2, 1u) << d;
      ASSERT_LT(sobol_m[d][k], 1u << (k + 1)) << d;
    }
}

// Squeeze applied to every point after the first.
static double Squeezed(double v) { return v * 0.999999999999999 + 5e-16; }

TEST(Sobol, PlainTwoDimensionalPointsMatchHandValues) {
  // n = 4 starts at point 4 of the sequence (nb = 3 bits). Points 4..7 of the
  // Sobol sequence, worked out from v = 1/2, 1/4, 1/8 (dimension 0) and
  // v = 1/2, 3/4, 5/8 (dimension 1) along the Gray code:
  const double dim0[] = {0.375, 0.875, 0.625, 0.125};
  const double dim1[] = {0.375, 0.875, 0.125, 0.625};
  DoubleVectorVector pts;
  MonteCarlo::SobolSet(pts, 2, 4, Uniform, false, 0);
  ASSERT_EQ(pts.size(), 2u);
  ASSERT_EQ(pts[0].size(), 4u);
  EXPECT_EQ(pts[0][0], dim0[0]);  // the first point is not squeezed
  EXPECT_EQ(pts[1][0], dim1[0]);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(pts[0][i], Squeezed(dim0[i])) << i;
    EXPECT_EQ(pts[1][i], Squeezed(dim1[i])) << i;
  }
}

TEST(Sobol, SizesOfTheSet) {
  MonteCarlo mc;
  DoubleVectorVector pts;
  // n = 1: only point nskip = 1, one bit per coordinate.
  mc.GenerateSamples_Sobol(pts, 3, 1, Uniform, 7);
  ASSERT_EQ(pts.size(), 3u);
  for (const auto& d : pts) {
    ASSERT_EQ(d.size(), 1u);
    EXPECT_TRUE(d[0] == 0.0 || d[0] == 0.5) << d[0];
  }
  // Twelve dimensions (degrees up to 5) with fewer points than 2^5 still work.
  mc.GenerateSamples_Sobol(pts, 12, 3, Uniform, 7);
  ASSERT_EQ(pts.size(), 12u);
  for (const auto& d : pts) EXPECT_EQ(d.size(), 3u);
}

TEST(Sobol, ScrambledPowerOfTwoSetIsStratifiedInEveryDimension) {
  // A power-of-two block of a Sobol sequence puts exactly one point in each of the
  // n intervals [k/n, (k+1)/n) of every coordinate; the linear scramble and the
  // digital shift keep that, and the first two dimensions stay a (0,m,2)-net.
  const unsigned n = 64;
  MonteCarlo mc;
  DoubleVectorVector pts;
  mc.GenerateSamples_Sobol(pts, 40, n, Uniform, 12345);
  for (unsigned d = 0; d < 40; ++d) {
    std::set<int> cells;
    for (double v : pts[d]) {
      ASSERT_GT(v, 0.0 - 1e-300);
      ASSERT_LT(v, 1.0);
      cells.insert(static_cast<int>(std::floor(v * n + 1e-9)));
    }
    EXPECT_EQ(cells.size(), n) << "dimension " << d;
  }
  std::set<int> boxes;  // 8 x 8 elementary boxes of dimensions 0 and 1
  for (unsigned i = 0; i < n; ++i)
    boxes.insert(static_cast<int>(std::floor(pts[0][i] * 8 + 1e-9)) * 8 +
                 static_cast<int>(std::floor(pts[1][i] * 8 + 1e-9)));
  EXPECT_EQ(boxes.size(), n);
}

TEST(Sobol, SameSeedSameSetAndNormalIsTheMappedUniform) {
  MonteCarlo mc;
  DoubleVectorVector a, b, u, z;
  mc.GenerateSamples_Sobol(a, 12, 100, Uniform, 99);
  mc.GenerateSamples_Sobol(b, 12, 100, Uniform, 99);
  EXPECT_EQ(a, b);
  mc.GenerateSamples_Sobol(b, 12, 100, Uniform, 98);
  EXPECT_NE(a, b);
  // Clock seeds: two calls within one second give the same set (retry once if a
  // second boundary fell between them).
  for (int attempt = 0; attempt < 2; ++attempt) {
    mc.GenerateSamples_Sobol(u, 12, 50, Uniform, -1);
    mc.GenerateSamples_Sobol(z, 12, 50, Uniform, -1);
    if (u == z) break;
  }
  EXPECT_EQ(u, z);
  mc.GenerateSamples_Sobol(u, 5, 33, Uniform, 4);
  mc.GenerateSamples_Sobol(z, 5, 33, Normal, 4);
  for (unsigned d = 0; d < 5; ++d)
    for (unsigned i = 0; i < 33; ++i)
      EXPECT_EQ(z[d][i], static_cast<double>(normsinv(u[d][i])));
}

TEST(Normsinv, SpecialPointsAndPublishedQuantiles) {
  EXPECT_EQ(normsinv(0.5L), 0.0L);
  EXPECT_EQ(normsinv(0.0L), 0.0L);  // outside (0, 1): 0, not infinite
  EXPECT_EQ(normsinv(1.0L), 0.0L);
  EXPECT_EQ(normsinv(-0.5L), 0.0L);
  EXPECT_EQ(normsinv(1.5L), 0.0L);
  // Published standard normal quantiles; the approximation's relative error is
  // below 1.15e-9 on each of its three branches.
  const struct { long double p, x; } q[] = {
      {0.975L, 1.959963984540054L},   {0.025L, -1.959963984540054L},
      {0.001L, -3.090232306167814L},  {0.999L, 3.090232306167814L},
      {0.8413447460685429L, 1.0L},    {0.02425L, -1.9729610513118845L},
      {1e-10L, -6.361340902404056L},  {0.3L, -0.5244005127080407L}};
  for (const auto& c : q)
    EXPECT_NEAR(static_cast<double>(normsinv(c.p)), static_cast<double>(c.x),
                1.2e-9 * std::fabs(static_cast<double>(c.x)))
        << static_cast<double>(c.p);
}

namespace {
// Pearson correlation of two equally long series.
double Corr(const std::vector<double>& a, const std::vector<double>& b) {
  const double n = static_cast<double>(a.size());
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) { ma += a[i]; mb += b[i]; }
  ma /= n;
  mb /= n;
  double sab = 0, saa = 0, sbb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}
}  // namespace

TEST(QuasiNormalCells, TwoCellsGetUncorrelatedNormals) {
  // Cells built from one Sobol sequence with different shifts agree in every
  // coordinate's top bit, so their normals correlate strongly (0.3 to 0.97). Each
  // cell's twelve parameters must be independent of every other dimension: the
  // sampling error of a correlation over 2048 points is about 0.022.
  const unsigned n = 2048;
  for (long seed : {1L, 2L, 1700000000L}) {
    DoubleVectorVector pts;
    QuasiNormalCells(pts, 2, 12, n, seed);
    ASSERT_EQ(pts.size(), 24u);
    for (unsigned a = 0; a < 24; ++a) {
      ASSERT_EQ(pts[a].size(), n);
      for (unsigned b = a + 1; b < 24; ++b)
        EXPECT_LT(std::fabs(Corr(pts[a], pts[b])), 0.1) << "seed " << seed << " dims " << a << "," << b;
    }
  }
}

TEST(QuasiNormalCells, CellsBeyondTheDirectionTableArePaddedIndependently) {
  // 12 x 200 dimensions exceed the 1111 of the table: cells 92 and on come from
  // further sets in their own random point order. Same parameter, cells on both
  // sides of each block border and far apart.
  const unsigned n = 1024;
  DoubleVectorVector pts, again;
  QuasiNormalCells(pts, 200, 12, n, 42);
  ASSERT_EQ(pts.size(), 2400u);
  const int pairs[][2] = {{0, 91}, {91, 92}, {0, 92}, {92, 183}, {183, 184}, {0, 199}, {100, 199}};
  for (const auto& pr : pairs)
    for (int p = 0; p < 12; ++p)
      EXPECT_LT(std::fabs(Corr(pts[12 * pr[0] + p], pts[12 * pr[1] + p])), 0.13)
          << "cells " << pr[0] << "," << pr[1] << " parameter " << p;
  // A padded cell keeps the values of its block's Sobol set (cells 92 to 183, seed
  // 42 + 1), only in another order, so each cell is still a low-discrepancy set.
  DoubleVectorVector block;
  MonteCarlo::SobolSet(block, 12 * 92, n, Normal, true, 43);
  for (int d : {12 * 150, 12 * 150 + 11, 12 * 183 + 5}) {
    std::vector<double> got = pts[d], want = block[d - 12 * 92];
    EXPECT_NE(got, want) << "the point order is shuffled";
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << d;
  }
  QuasiNormalCells(again, 200, 12, n, 42);
  EXPECT_EQ(pts, again) << "one seed, one set";
  QuasiNormalCells(again, 200, 12, n, 43);
  EXPECT_NE(pts[12 * 150], again[12 * 150]);
}
