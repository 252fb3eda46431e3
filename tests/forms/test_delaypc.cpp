// Canonical delay and power forms: sum, Clark's maximum, probabilities and
// the normal tables they read.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "forms/cdfnorm.h"
#include "forms/delaypc.h"
#include "support/form_compare.h"
#include "forms/powerpc.h"

namespace {

class FormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string dir = std::string(CORVANE_SOURCE_DIR) + "/examples/NORMTBL/";
    readCdfN01(dir);
    readPdfN01(dir);
  }
};

// A form with one coefficient on component k of parameter p (rows of length n).
template <class TForm = CDelayPC>
TForm OneCoef(int p, int k, float a, float mean = 0.0f, int n = 4) {
  TForm f;
  f.m_vCoefPC.assign(NUMPARA, CoefRow());
  f.m_vCoefPC[p].assign(n, 0.0f);
  f.m_vCoefPC[p][k] = a;
  f.m_fMean = mean;
  f.m_fSigma = f.CalSigma();
  return f;
}

CDelayPC Private(float mean, float r) {
  CDelayPC f;
  f.m_fMean = mean;
  f.m_fCoefRand = r;
  f.m_fSigma = f.CalSigma();
  return f;
}

TEST_F(FormTest, SumOfFormsAddsSharedAndRootSumsPrivateParts) {
  CDelayPC s;
  s.StatSumDelay(OneCoef(0, 1, 3.0f, 1.0f), OneCoef(0, 1, 4.0f, 2.0f));
  EXPECT_FLOAT_EQ(s.m_vCoefPC[0][1], 7.0f);
  EXPECT_FLOAT_EQ(s.m_fSigma, 7.0f);
  EXPECT_FLOAT_EQ(s.m_fMean, 3.0f);

  s.StatSumDelay(OneCoef(0, 1, 3.0f), OneCoef(5, 1, 4.0f));
  EXPECT_FLOAT_EQ(s.m_fSigma, 5.0f);

  CDelayPC a = OneCoef(2, 0, 1.0f), b = OneCoef(2, 0, 1.0f);
  a.m_fCoefRand = 3.0f;
  b.m_fCoefRand = 4.0f;
  s.StatSumDelay(a, b);
  EXPECT_FLOAT_EQ(s.m_fCoefRand, 5.0f);

  // An operand without rows is zero time: the result is the other operand.
  CDelayPC empty;
  const CDelayPC x = OneCoef(3, 2, 2.0f, 9.0f);
  s.StatSumDelay(empty, x);
  EXPECT_EQ(s.m_vCoefPC, x.m_vCoefPC);
  EXPECT_FLOAT_EQ(s.m_fMean, 9.0f);
}

TEST_F(FormTest, SumMayOverwriteEitherOperand) {
  CDelayPC x = OneCoef(0, 1, 3.0f, 1.0f), y = OneCoef(0, 1, 4.0f, 2.0f);
  y.m_CoefInd.emplace();
  y.m_CoefInd->Dimp = 1;
  y.m_CoefInd->Coefp[0][0] = 2.0f;
  CDelayPC expect;
  expect.StatSumDelay(x, y);
  CDelayPC x1 = x, y1 = y;
  x1.StatSumDelay(x1, y);
  y1.StatSumDelay(x, y1);
  for (const CDelayPC* r : {&x1, &y1}) {
    EXPECT_EQ(r->m_vCoefPC, expect.m_vCoefPC);
    EXPECT_EQ(r->m_fMean, expect.m_fMean);
    EXPECT_EQ(r->m_fSigma, expect.m_fSigma);
    ASSERT_TRUE(r->m_CoefInd.has_value());
    EXPECT_EQ(*r->m_CoefInd, *expect.m_CoefInd);
  }
}

TEST_F(FormTest, ClarkMaxOfTwoIndependentStandardNormals) {
  CDelayPC m;
  m.StatMax2v(Private(0.0f, 1.0f), Private(0.0f, 1.0f));
  // mean = sqrt(2) * phi(0); variance = 1 - 1/pi.
  EXPECT_NEAR(m.m_fMean, 0.5642f, 1e-4);
  EXPECT_NEAR(m.m_fSigma, 0.8257f, 1e-4);
  EXPECT_NEAR(m.m_fCoefRand, m.m_fSigma, 1e-6);
  EXPECT_NEAR(m.CalSigma(), m.m_fSigma, 1e-6);
}

TEST_F(FormTest, ClarkMaxBlendsSharedCoefficientsAndKeepsClarkVariance) {
  CDelayPC x = OneCoef(0, 0, 1.0f, 10.0f), y = OneCoef(0, 1, 1.0f, 10.5f);
  CDelayPC m;
  m.StatMax2v(x, y);
  EXPECT_NEAR(m.CalSigma(), m.m_fSigma, 1e-5);
  // The heavier weight goes to the operand more likely to be the larger.
  EXPECT_GT(m.m_vCoefPC[0][1], m.m_vCoefPC[0][0]);
  EXPECT_GT(m.m_fMean, 10.5f);

  // In place on either operand gives the same result.
  CDelayPC x1 = x, y1 = y;
  x1.StatMax2v(x1, y);
  y1.StatMax2v(x, y1);
  EXPECT_EQ(x1.m_vCoefPC, m.m_vCoefPC);
  EXPECT_EQ(y1.m_vCoefPC, m.m_vCoefPC);
  EXPECT_EQ(x1.m_fMean, m.m_fMean);
  EXPECT_EQ(y1.m_fSigma, m.m_fSigma);
}

TEST_F(FormTest, ClarkMaxShortCuts) {
  // y's upper bound 5 lies below x's lower bound 7: x exactly.
  CDelayPC x = Private(10.0f, 1.0f), y = Private(2.0f, 1.0f), m;
  m.StatMax2v(x, y);
  EXPECT_EQ(m.m_fMean, 10.0f);
  EXPECT_EQ(m.m_fCoefRand, 1.0f);
  m.StatMax2v(y, x);
  EXPECT_EQ(m.m_fMean, 10.0f);

  // Identical operands (correlation 1, alpha 0): the first.
  CDelayPC a = OneCoef(1, 2, 2.0f, 5.0f), b = a;
  b.m_fCoefInter[0] = 0.0f;
  m.StatMax2v(a, b);
  EXPECT_EQ(m.m_vCoefPC, a.m_vCoefPC);
  EXPECT_EQ(m.m_fMean, 5.0f);
}

TEST_F(FormTest, ClarkMaxWithNegativeRoundedVarianceLeavesCoefficientsUnscaled) {
  // Sigmas tiny next to the means: Clark's variance cancels to a small
  // negative number in single precision. It is taken as 0 and the blended
  // coefficients (each operand's with weight 1/2) stay unscaled.
  CDelayPC x = OneCoef(0, 0, 1e-4f, 100.0f), y = OneCoef(0, 1, 1e-4f, 100.0f);
  CDelayPC m;
  m.StatMax2v(x, y);
  EXPECT_EQ(m.m_fSigma, 0.0f);
  EXPECT_FLOAT_EQ(m.m_vCoefPC[0][0], 0.5e-4f);
  EXPECT_FLOAT_EQ(m.m_vCoefPC[0][1], 0.5e-4f);
  EXPECT_NEAR(m.m_fMean, 100.0f, 1e-3);
}

TEST_F(FormTest, ProbabilityAndCorrelation) {
  CDelayPC a = Private(1.0f, 0.0f), b = Private(1.0f, 0.0f), c = Private(2.0f, 0.0f);
  EXPECT_FLOAT_EQ(CDelayPC::ProbGT(a, b), 0.5f);
  EXPECT_FLOAT_EQ(CDelayPC::ProbGT(c, a), 1.0f);
  EXPECT_FLOAT_EQ(CDelayPC::ProbGT(a, c), 0.0f);
  // Independent N(1,1) and N(0,1): P = Phi(1/sqrt 2).
  EXPECT_NEAR(CDelayPC::ProbGT(Private(1.0f, 1.0f), Private(0.0f, 1.0f)), 0.7602f, 2e-4);

  // Anti-correlated forms report 0; a zero sigma reports 0.
  EXPECT_EQ(CDelayPC::CalCorr2v(OneCoef(0, 0, 1.0f), OneCoef(0, 0, -1.0f)), 0.0f);
  EXPECT_EQ(CDelayPC::CalCorr2v(OneCoef(0, 0, 1.0f), Private(3.0f, 0.0f)), 0.0f);
  EXPECT_FLOAT_EQ(CDelayPC::CalCorr2v(OneCoef(0, 0, 1.0f), OneCoef(0, 0, 2.0f)), 1.0f);
}

// Rows of mixed magnitudes, so that a sum taken in another order rounds differently.
CDelayPC Scattered(std::mt19937& rng, const std::vector<size_t>& lengths) {
  std::uniform_real_distribution<float> mag(-6.0f, 3.0f), sign(-1.0f, 1.0f);
  CDelayPC f;
  for (size_t n : lengths) {
    CoefRow row(n);
    for (float& v : row) v = std::copysign(std::pow(10.0f, mag(rng)), sign(rng));
    f.m_vCoefPC.push_back(row);
  }
  f.m_fCoefRand = 0.25f;
  f.m_fCoefInter[1] = -0.5f;
  return f;
}

// The same entries as Scattered, every row of one length laid out in one dense
// block (as the pass's sums lay their results out).
CDelayPC DenseScattered(std::mt19937& rng, size_t len) {
  const CDelayPC f = Scattered(rng, std::vector<size_t>(NUMPARA, len));
  CDelayPC d = f;
  d.m_vCoefPC.Layout(NUMPARA, len);
  d.m_vCoefPC.SetDense();
  for (size_t p = 0; p < NUMPARA; ++p)
    for (size_t k = 0; k < len; ++k) d.m_vCoefPC.Row(p)[k] = f.m_vCoefPC[p][k];
  return d;
}

TEST_F(FormTest, SigmasAndRowDotsTakenSideBySideMatchTheOneAtATimeSumsBitForBit) {
  std::mt19937 rng(7);
  const std::vector<size_t> full(NUMPARA, 37), shorter = {37, 37, 20, 37, 37, 37, 37, 37, 37, 37, 37, 37};
  // Batches of every group size (up to the largest group and one more), of one
  // shape and with forms of another shape breaking the groups, on the four-lane
  // kernel and (where the processor has it) the eight-lane one.
  const bool wide = SetWideSigmaKernels(true);
  for (bool lanes8 : {false, true}) {
  if (lanes8 && !wide) continue;
  SetWideSigmaKernels(lanes8);
  for (bool mixed : {false, true}) {
    for (int n = 1; n <= kMaxSigmaGroup + 1; ++n) {
      std::vector<CDelayPC> forms;
      for (int j = 0; j < n; ++j) forms.push_back(Scattered(rng, mixed && j % 3 == 2 ? shorter : full));
      std::vector<CCanonForm*> ptrs;
      for (CDelayPC& f : forms) ptrs.push_back(&f);
      CCanonForm::StoreSigmas(ptrs.data(), n);
      for (const CDelayPC& f : forms)
        EXPECT_EQ(f.m_fSigma, f.CalSigma()) << n << " forms, mixed " << mixed << ", eight lanes " << lanes8;
    }
  }
  }
  SetWideSigmaKernels(wide);
  for (const auto* ylen : {&full, &shorter}) {
    CDelayPC x = Scattered(rng, full), y = Scattered(rng, *ylen);
    const float dot = CCanonForm::StoreSigmasAndRowDot(x, y);
    EXPECT_EQ(x.m_fSigma, x.CalSigma());
    EXPECT_EQ(y.m_fSigma, y.CalSigma());
    EXPECT_EQ(dot, CCanonForm::RowDot(y, x));
    EXPECT_EQ(CDelayPC::CalCorr2v(x, y, dot), CDelayPC::CalCorr2v(x, y));
    const float pxy = CDelayPC::ProbGT(x, y), pyx = CDelayPC::ProbGT(y, x);
    EXPECT_EQ(CDelayPC::ProbGT(x, y, &dot), pxy);
    EXPECT_EQ(CDelayPC::ProbGT(y, x, &dot), pyx);
    CDelayPC m1, m2;
    m1.StatMax2v(x, y);
    m2.StatMax2v(x, y, &dot);
    EXPECT_EQ(m1.m_fSigma, m2.m_fSigma);
    EXPECT_EQ(m1.m_vCoefPC, m2.m_vCoefPC);
  }
}

// A pin delay, the mean of its rise and fall arcs, is summed and scaled in one
// pass (StatSumDelayTimes): the bits of StatSumDelay then operator*=, for dense
// and ragged rows, operands without rows, and factors that are and are not
// powers of two.
TEST_F(FormTest, SumScaledAsItIsMadeMatchesTheSumThenTheScalingBitForBit) {
  std::mt19937 rng(13);
  const std::vector<size_t> full(NUMPARA, 37), shorter = {37, 37, 20, 37, 37, 37, 37, 37, 37, 37, 37, 37}, none;
  for (const auto* xl : {&full, &shorter, &none}) {
    for (const auto* yl : {&full, &shorter, &none}) {
      for (float c : {0.5f, 0.3719f}) {
        auto make = [&](const std::vector<size_t>* l) { return l == &full ? DenseScattered(rng, 37) : Scattered(rng, *l); };
        CDelayPC x = make(xl), y = make(yl);
        ASSERT_EQ(x.m_vCoefPC.Dense() && x.HasRows(), xl == &full);
        x.m_fMean = 3.0f;
        y.m_fMean = 5.0f;
        x.m_fSigma = 1.5f;
        y.m_fSigma = 2.5f;
        y.m_CoefInd.emplace();
        y.m_CoefInd->Dimn = 1;
        y.m_CoefInd->Coefn[1][0] = 0.5f;
        CDelayPC expect, fused;
        expect.m_fSigma = fused.m_fSigma = 0.75f;
        const bool summed = expect.StatSumDelay(x, y, false);
        expect *= c;
        EXPECT_EQ(fused.StatSumDelayTimes(x, y, c), summed);
        ExpectSameBits(fused, expect);
      }
    }
  }
}

// A two-input gate's candidates (arrival + delay) with their sigmas and row
// product in one pass: the bits of the two sums then StoreSigmasAndRowDot; any
// operand ragged or without rows leaves it to those steps.
TEST_F(FormTest, CandidatePairInOnePassMatchesTheSumsThenTheSigmasBitForBit) {
  std::mt19937 rng(17);
  const std::vector<size_t> shorter = {37, 37, 20, 37, 37, 37, 37, 37, 37, 37, 37, 37}, none;
  for (int trial = 0; trial < 3; ++trial) {
    CDelayPC a = DenseScattered(rng, 37), b = DenseScattered(rng, 37), c = DenseScattered(rng, 37),
             d = DenseScattered(rng, 37);
    a.m_fMean = 10.0f;
    b.m_fMean = 2.0f;
    c.m_fMean = 11.0f;
    d.m_fMean = 1.5f;
    b.m_CoefInd.emplace();
    b.m_CoefInd->Dimp = 1;
    b.m_CoefInd->Coefp[0][0] = 0.25f;
    CDelayPC x, y, ex, ey;
    float dot = 0.0f;
    ASSERT_TRUE(CCanonForm::SumPairsSigmasAndRowDot(x, a, b, y, c, d, &dot));
    ASSERT_TRUE(ex.StatSumDelay(a, b, false));
    ASSERT_TRUE(ey.StatSumDelay(c, d, false));
    const float edot = CCanonForm::StoreSigmasAndRowDot(ex, ey);
    EXPECT_EQ(dot, edot);
    ExpectSameBits(x, ex);
    ExpectSameBits(y, ey);
  }
  for (const auto* odd : {&shorter, &none}) {
    CDelayPC a = DenseScattered(rng, 37), b = Scattered(rng, *odd), c = DenseScattered(rng, 37),
             d = DenseScattered(rng, 37);
    CDelayPC x, y;
    float dot = 1.0f;
    EXPECT_FALSE(CCanonForm::SumPairsSigmasAndRowDot(x, a, b, y, c, d, &dot));
    EXPECT_FALSE(CCanonForm::SumPairsSigmasAndRowDot(x, c, d, y, a, b, &dot));
    EXPECT_EQ(dot, 1.0f);
    EXPECT_FALSE(x.HasRows());
  }
}

// The input-slope parts are added scaled on the way (StatSumScaled) instead of as
// a scaled copy first: the same bits for every row shape, both kinds of factor,
// operands without rows, and the result written over x.
TEST_F(FormTest, SumWithAScaledFormMatchesTheSumWithItsScaledCopyBitForBit) {
  std::mt19937 rng(11);
  const std::vector<size_t> full(NUMPARA, 37), shorter = {37, 37, 20, 37, 37, 37, 37, 37, 37, 37, 37, 37},
                            holed = {37, 0, 37, 37, 37, 37, 37, 37, 37, 37, 37, 37}, none;
  auto same = [](const CDelayPC& a, const CDelayPC& b, bool summedA, bool summedB, const char* what) {
    EXPECT_EQ(summedA, summedB) << what;
    EXPECT_EQ(a.m_vCoefPC, b.m_vCoefPC) << what;
    EXPECT_EQ(a.m_fMean, b.m_fMean) << what;
    EXPECT_EQ(a.m_fCoefRand, b.m_fCoefRand) << what;
    EXPECT_EQ(a.m_fCoefInter[0], b.m_fCoefInter[0]) << what;
    EXPECT_EQ(a.m_fCoefInter[1], b.m_fCoefInter[1]) << what;
    ASSERT_EQ(a.m_CoefInd.has_value(), b.m_CoefInd.has_value()) << what;
    if (a.m_CoefInd) {
      EXPECT_EQ(*a.m_CoefInd, *b.m_CoefInd) << what;
    }
  };
  for (const auto* xl : {&full, &shorter, &holed, &none}) {
    for (const auto* yl : {&full, &shorter, &holed, &none}) {
      CDelayPC x = Scattered(rng, *xl), y = Scattered(rng, *yl);
      x.m_fMean = 3.0f;
      y.m_fMean = 5.0f;
      y.m_CoefInd.emplace();
      y.m_CoefInd->Dimn = 1;
      y.m_CoefInd->Coefn[1][0] = 0.5f;
      auto check = [&](auto g) {
        CDelayPC copy, expect, fused;
        copy.ScaledCopy(y, g);
        const bool summed = expect.StatSumDelay(x, copy, false);
        same(fused, expect, fused.StatSumScaled(x, y, g, false), summed, "into a new form");
        CDelayPC over = x;
        same(over, expect, over.StatSumScaled(over, y, g, false), summed, "over x");
      };
      check(0.3719f);
      check(1.0 / 3.0);
      check(-7.25e-3);
    }
  }
  // The scaled copy itself: rows times the factor, everything else as it was.
  CDelayPC y = Scattered(rng, shorter), c;
  y.m_fMean = 2.0f;
  c.ScaledCopy(y, 1.0 / 3.0);
  ASSERT_EQ(c.m_vCoefPC.size(), y.m_vCoefPC.size());
  for (size_t p = 0; p < y.m_vCoefPC.size(); ++p) {
    ASSERT_EQ(c.m_vCoefPC[p].size(), y.m_vCoefPC[p].size());
    for (size_t k = 0; k < y.m_vCoefPC[p].size(); ++k)
      EXPECT_EQ(c.m_vCoefPC[p][k], static_cast<float>(static_cast<double>(y.m_vCoefPC[p][k]) * (1.0 / 3.0)))
          << p << " " << k;
  }
  EXPECT_EQ(c.m_fMean, 2.0f);
  EXPECT_EQ(c.m_fCoefRand, y.m_fCoefRand);
}

TEST_F(FormTest, NormalTableLookup) {
  EXPECT_EQ(norm1v(0.0f, 0.0f, 1.0f), cdf[0]);
  EXPECT_FLOAT_EQ(cdf[0], 0.5f);
  const float mid = 0.5f * (cdf[0] + cdf[1]);
  EXPECT_NEAR(norm1v(-0.005f, 0.0f, 1.0f), 1.0f - mid, 1e-6);
  EXPECT_NEAR(norm1v(0.005f, 0.0f, 1.0f), mid, 1e-6);
  EXPECT_EQ(norm1v(3.5f, 0.0f, 1.0f), 1.0f);
  EXPECT_EQ(norm1v(-3.5f, 0.0f, 1.0f), 0.0f);
  EXPECT_EQ(norm1v(3.0f, 0.0f, 1.0f), cdf[300]);
  EXPECT_NEAR(norm1v(12.0f, 10.0f, 2.0f), 0.841345f, 1e-5);  // one sigma
  EXPECT_NEAR(pdfnorm1v(0.0f, 0.0f, 1.0f), 0.398942f, 1e-6);
  EXPECT_NEAR(pdfnorm1v(-1.0f, 0.0f, 1.0f), pdf[100], 1e-7);
  EXPECT_EQ(pdfnorm1v(3.01f, 0.0f, 1.0f), 0.0f);
}

TEST_F(FormTest, IndependentRecordFoldsIntoPrivatePart) {
  CDelayPC f = Private(1.0f, 4.0f);
  f.m_CoefInd.emplace();
  f.m_CoefInd->Dimn = 1;
  f.m_CoefInd->Coefn[1][0] = 3.0f;
  f.m_fSigma = f.CalSigma();
  f.IndMg2Rand();
  EXPECT_FLOAT_EQ(f.m_fCoefRand, 5.0f);
  EXPECT_FALSE(f.m_CoefInd.has_value());
  EXPECT_FLOAT_EQ(f.m_fSigma, 5.0f);
}

TEST_F(FormTest, ProbAddDataAndScaling) {
  CDelayPC acc;
  CDelayPC a = OneCoef(0, 0, 2.0f, 10.0f), b = OneCoef(0, 0, 4.0f, 20.0f);
  a.m_fCoefRand = 3.0f;
  b.m_fCoefRand = 4.0f;
  acc.ProbAddData(a, 0.25f);
  acc.ProbAddData(b, 0.75f);
  EXPECT_FLOAT_EQ(acc.m_vCoefPC[0][0], 3.5f);
  EXPECT_FLOAT_EQ(acc.m_fMean, 17.5f);
  EXPECT_FLOAT_EQ(acc.m_fCoefRand, std::sqrt(0.75f * 0.75f + 3.0f * 3.0f));
  EXPECT_TRUE(acc.m_CoefInd.has_value());

  a *= 0.5f;
  EXPECT_FLOAT_EQ(a.m_fMean, 5.0f);
  EXPECT_FLOAT_EQ(a.m_vCoefPC[0][0], 1.0f);
  EXPECT_FLOAT_EQ(a.m_fCoefRand, 1.5f);
}

TEST_F(FormTest, PowerSumAndDifferenceRoundTrip) {
  CPowerPC t = OneCoef<CPowerPC>(0, 1, 2.0f, 5.0f);
  t.m_vCoefPC[7].assign(4, 0.5f);
  t.m_fSigma = t.CalSigma();
  const CPowerPC orig = t;
  CPowerPC a = OneCoef<CPowerPC>(0, 1, 1.25f, 3.0f);
  a.m_vCoefPC[3].assign(4, -0.75f);
  a.m_fSigma = a.CalSigma();
  t.StatSumPower(t, a);
  t.StatSubPower(t, a);
  EXPECT_NEAR(t.m_fMean, orig.m_fMean, 1e-6);
  EXPECT_NEAR(t.m_fSigma, orig.m_fSigma, 1e-6);
  for (int p = 0; p < NUMPARA; ++p)
    for (size_t k = 0; k < t.m_vCoefPC[p].size(); ++k)
      EXPECT_NEAR(t.m_vCoefPC[p][k], orig.m_vCoefPC[p].empty() ? 0.0f : orig.m_vCoefPC[p][k], 1e-6);

  // An empty total accumulates a first gate exactly.
  CPowerPC total;
  total.StatSumPower(total, a);
  EXPECT_EQ(total.m_vCoefPC, a.m_vCoefPC);
  EXPECT_EQ(total.m_fMean, a.m_fMean);

  // Private parts come out of their root-sum-square; a part that is larger
  // than the total gives 0.
  CPowerPC x = OneCoef<CPowerPC>(0, 0, 1.0f), y = OneCoef<CPowerPC>(0, 0, 1.0f);
  x.m_fCoefRand = 5.0f;
  y.m_fCoefRand = 3.0f;
  CPowerPC d;
  d.StatSubPower(x, y);
  EXPECT_FLOAT_EQ(d.m_fCoefRand, 4.0f);
  d.StatSubPower(y, x);
  EXPECT_EQ(d.m_fCoefRand, 0.0f);
  // Subtracting a form without rows leaves x.
  d.StatSubPower(x, CPowerPC());
  EXPECT_EQ(d.m_vCoefPC, x.m_vCoefPC);
  EXPECT_EQ(d.m_fCoefRand, 5.0f);
}

TEST_F(FormTest, PowerSumInPartsIsTheWholeSumBitForBit) {
  // A running total of dense power forms: each added whole, and each added as
  // its scalars and entry ranges taken in another order; the bits agree. A
  // form of another shape or without rows is not a dense sum.
  std::mt19937 rng(11);
  auto dense = [&] {
    CPowerPC f;
    static_cast<CCanonForm&>(f) = DenseScattered(rng, 37);
    f.m_fMean = std::uniform_real_distribution<float>(0.0f, 5.0f)(rng);
    return f;
  };
  CPowerPC whole = dense(), parts = whole;
  for (int g = 0; g < 20; ++g) {
    const CPowerPC y = dense();
    whole.StatSumPower(whole, y, false);
    ASSERT_TRUE(parts.DenseSumWith(y));
    const size_t n = parts.DenseEntries();
    ASSERT_EQ(n, NUMPARA * parts.m_vCoefPC.Stride());  // rows of 37 entries, padded to the stride
    parts.StatSumPowerEntries(y, n / 2, n);
    parts.StatSumPowerBegin(y);
    parts.StatSumPowerEntries(y, 0, n / 3);
    parts.StatSumPowerEntries(y, n / 3, n / 2);
  }
  EXPECT_EQ(parts.m_vCoefPC, whole.m_vCoefPC);
  EXPECT_EQ(parts.m_fMean, whole.m_fMean);
  EXPECT_EQ(parts.m_fCoefRand, whole.m_fCoefRand);
  EXPECT_EQ(parts.m_fCoefInter[1], whole.m_fCoefInter[1]);
  CPowerPC other;
  static_cast<CCanonForm&>(other) = DenseScattered(rng, 20);
  EXPECT_FALSE(parts.DenseSumWith(other));
  EXPECT_FALSE(parts.DenseSumWith(CPowerPC()));
  EXPECT_FALSE(CPowerPC().DenseSumWith(parts));
}

}  // namespace

// The independent record is held on the heap: copies must not share it.
TEST(IndRecord, CopiesAreDeepAndAssignmentFollowsTheSource) {
  CDelayPC a;
  a.m_CoefInd.emplace().Coefp[0][0] = 2.0f;
  a.m_CoefInd->Dimp = 1;
  CDelayPC b = a;
  b.m_CoefInd->Coefp[0][0] = 5.0f;
  EXPECT_EQ(a.m_CoefInd->Coefp[0][0], 2.0f);
  CDelayPC c;
  c.m_CoefInd.emplace().Coefn[1][2] = 7.0f;
  c = a;  // reuses c's record, takes a's values
  EXPECT_EQ(c.m_CoefInd->Coefp[0][0], 2.0f);
  EXPECT_EQ(c.m_CoefInd->Coefn[1][2], 0.0f);
  c = CDelayPC();
  EXPECT_FALSE(c.m_CoefInd.has_value());
  EXPECT_EQ(c.m_CoefInd.emplace().Dimp, 0);  // a new record is all zeros
}
