// The operating range derived from the gate models' own tables: checked against
// what defines it (the leakage's temperature parabola rises up to the upper
// bound and no further for some cell; the lightest stage swings fully within a
// period at the highest frequency and not at one more GHz).
#include <gtest/gtest.h>

#include <algorithm>

#include "common/define.h"
#include "device/finfetlibrary.h"
#include "device/gatemodel.h"
#include "device/operating_range.h"
#include "forms/timingdata.h"

namespace {

const int kSizes[] = {1, 2, 4, 8, 16};

TEST(OperatingRange, TemperatureIsTheRisingBranchOfEveryCellsLeakage) {
  const COperatingRange& r = ModelOperatingRange();
  EXPECT_EQ(r.minTemperature_K, 74.0f);
  EXPECT_EQ(r.maxTemperature_K, 521.0f);
  bool fallsAboveRange = false;
  for (const char* kind : {"NAND", "NOT", "NOR", "DFF"})
    for (int size : kSizes) {
      float t[kTempCoefNum];
      tempCoefRead(size, kind, t);
      auto slope = [&](double T) { return 2.0 * t[6] * T + t[7]; };  // d offset / dT
      auto offset = [&](double T) { return t[6] * T * T + t[7] * T + t[8]; };
      EXPECT_GT(slope(r.maxTemperature_K), 0.0) << kind << size;
      fallsAboveRange |= slope(r.maxTemperature_K + 1.0) < 0.0;
      // The reference where the offset vanishes lies inside the range.
      EXPECT_LT(offset(297.0), 0.0) << kind << size;
      EXPECT_GT(offset(299.0), 0.0) << kind << size;
    }
  EXPECT_TRUE(fallsAboveRange);
}

TEST(OperatingRange, TheLightestStageSwingsFullyWithinAPeriod) {
  const float fmax = ModelOperatingRange().maxFrequency_GHz;
  EXPECT_EQ(fmax, 272.0f);
  float fastest = 1e30f;
  for (const char* kind : {"NAND", "NOT", "NOR"})
    for (int size : kSizes) {
      float res[kLinearCoefNum], cap[kLinearCoefNum], rise[kSlopeCoefNum], fall[kSlopeCoefNum];
      parameterSelectTemp(size, 297.8f, kind, OUTPUTRES, res);
      parameterSelectTemp(size, 297.8f, kind, OUTPUTCAP, cap);
      slopeCoefSelect(size, kind, RISETRANS, rise);
      slopeCoefSelect(size, kind, FALLTRANS, fall);
      const float* p = ParaMean;
      const float load = GetFinGateInCap(p[0], p[1], p[2], p[3], p[4], p[5], 297.8f, kind, size);
      float d = 0, tr = 0, tf = 0;
      FinArcNominal(p[0], p[1], p[2], p[3], p[4], p[5], load, 0.0f, CTimingData(), res, cap, rise, fall, d, tr, tf);
      fastest = std::min(fastest, tr + tf);
    }
  EXPECT_LE(fastest, 1000.0f / fmax);          // ps per period at fmax
  EXPECT_GT(fastest, 1000.0f / (fmax + 1.0f));  // and not at one GHz more
}

}  // namespace
