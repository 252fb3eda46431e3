// Sample moments accumulated in double precision.
#include <gtest/gtest.h>

#include <cmath>

#include "montecarlo/moments.h"

TEST(CMoments, MillionsOfSamplesKeepTheirStatistics) {
  // Three million delays of 285 and 315 ps: mean 300, sigma 15 exactly. Single-
  // precision sums of x and x^2 stop growing long before this count (the sum of
  // squares reaches 2.7e11, where a float step is 16384) and give a wrong or NaN
  // sigma.
  CMoments m;
  const long n = 3000000;
  for (long i = 0; i < n; ++i) m.Add(i % 2 ? 315.0f : 285.0f);
  EXPECT_EQ(m.Count(), n);
  EXPECT_NEAR(m.Mean(), 300.0, 1e-9);
  EXPECT_NEAR(m.Sigma(), 15.0, 1e-9);

  // A large offset with a tiny spread: sum-of-squares forms cancel to nothing or
  // below zero.
  CMoments tight;
  for (long i = 0; i < 1000000; ++i) tight.Add(1e6 + (i % 2 ? 1e-3 : -1e-3));
  EXPECT_NEAR(tight.Sigma(), 1e-3, 1e-9);
}

TEST(CMoments, OneValueOrEqualValuesHaveNoSpread) {
  CMoments one;
  EXPECT_TRUE(std::isnan(one.Mean()));
  one.Add(301.25);
  EXPECT_EQ(one.Mean(), 301.25);
  EXPECT_EQ(one.Sigma(), 0.0);
  CMoments same;
  for (int i = 0; i < 1000; ++i) same.Add(0.1f);
  EXPECT_EQ(same.Sigma(), 0.0);
}

TEST(CPairMoments, CorrelationOfEqualOppositeAndMixedSeries) {
  CPairMoments eq, opp, mixed;
  for (int i = 0; i < 35 * 85715; ++i) {  // whole cycles: x and y independent
    const double x = 20.0 + (i % 7) * 0.01;
    const double y = 20.0 + ((i / 7) % 5) * 0.01;  // independent of x's cycle
    eq.Add(x, x);
    opp.Add(x, 40.0 - x);
    mixed.Add(x, 0.5 * x + y);
  }
  EXPECT_NEAR(eq.Corr(), 1.0, 1e-12);
  EXPECT_NEAR(opp.Corr(), -1.0, 1e-12);
  EXPECT_NEAR(eq.X().Mean(), 20.03, 1e-9);
  EXPECT_NEAR(eq.X().Sigma(), 0.02, 1e-9);
  // var(x) = 4e-4, var(y) = 2e-4: corr = 0.5 var(x) / sqrt(var(x) (0.25 var(x) + var(y))).
  EXPECT_NEAR(mixed.Corr(), 0.5 * 4e-4 / std::sqrt(4e-4 * (1e-4 + 2e-4)), 1e-9);
}
