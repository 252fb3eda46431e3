// Timing yield and delay quantiles of a normal circuit delay.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "driver/run_report.h"

TEST(RunReport, TimingYieldOfANormalDelay) {
  struct Case {
    CMeanSigma delay;
    double period, yield;
  };
  // The yield is the normal distribution function at (period - mean) / sigma. A period of 130
  // gives (130 - 100) / 10 = 3 and 70 gives -3, so those two yields add up to 1.
  const Case cases[] = {
      {{100.0, 10.0}, 100.0, 0.5},
      {{100.0, 10.0}, 130.0, 0.9986501019683699},  // mean + 3 sigma
      {{100.0, 10.0}, 70.0, 0.0013498980316301},
      {{100.0, 0.0}, 100.0, 1.0},  // no spread: a step at the mean
      {{100.0, 0.0}, 99.9, 0.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(TimingYield(c.delay, c.period), c.yield, 1e-12) << c.period;
  // The frequency is in GHz and the period in ps: 1000 / 2 = 500.
  EXPECT_DOUBLE_EQ(PeriodPs(2.0), 500.0);
}

TEST(RunReport, QuantilesInvertTheYield) {
  const CMeanSigma d{250.0, 12.5};
  for (double p : {0.001, 0.1, 0.5, 0.9, 0.99, 0.999})
    EXPECT_NEAR(TimingYield(d, DelayQuantile(d, p)), p, 1e-12) << p;
  // The 0.9 quantile lies 1.28155 sigmas above the mean, at about 266.02.
  EXPECT_NEAR(DelayQuantile(d, 0.9), 250.0 + 1.2815515655446004 * 12.5, 1e-9);
  // Without spread the quantile is the mean itself.
  EXPECT_DOUBLE_EQ(DelayQuantile({7.0, 0.0}, 0.99), 7.0);
}

TEST(RunReport, JsonEscapesNamesAndWritesNoNumberItCannotRead) {
  CRunRecord rec;
  rec.args.cktName = "a\"b\\c\td";
  rec.args.option = "-C";
  rec.args.func = "-gsrc";
  rec.kind = CRunRecord::Kind::Conversion;
  // JSON has no way to write NaN, so null must appear instead.
  rec.wallSeconds = std::numeric_limits<double>::quiet_NaN();
  std::ostringstream os;
  WriteJson(os, rec);
  EXPECT_NE(os.str().find("\"circuit\": \"a\\\"b\\\\c\\u0009d\""), std::string::npos) << os.str();
  EXPECT_NE(os.str().find("\"mode_wall\": null"), std::string::npos) << os.str();
}
