/*
 * Scans the coefficient tables over cell kinds and sizes to derive the temperature and frequency
 * limits. The first pass narrows the temperature interval and yields the reference temperature,
 * which the second pass needs to correct the coefficients it times each cell with, so their order
 * is fixed. The result sits in a function-local static: the first call does the scan, later calls
 * return the same object.
 */
#include "device/operating_range.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/define.h"
#include "device/finfetlibrary.h"
#include "device/gatemodel.h"
#include "forms/timingdata.h"

namespace {

constexpr int kSizes[] = {1, 2, 4, 8, 16};
const char* const kKinds[] = {"NAND", "NOT", "NOR", "DFF"};
const char* const kTimedKinds[] = {"NAND", "NOT", "NOR"};  // flip-flops have no transition model

COperatingRange Compute() {
  COperatingRange r;
  double lo = 0.0, hi = 1e9, tref = 300.0;
  for (const char* kind : kKinds)
    for (int size : kSizes) {
      float t[kTempCoefNum];
      tempCoefRead(size, kind, t);
      const double q = t[6], l = t[7], c = t[8];
      const double vertex = -l / (2.0 * q);
      // The lower root of q T^2 + l T + c (q < 0): the reference temperature.
      const double ref = (-l + std::sqrt(l * l - 4.0 * q * c)) / (2.0 * q);
      hi = std::min(hi, vertex);
      // Mirrors the vertex about the reference: 297.8 K and a vertex of 521.9 K would give 73.7 K.
      // Starting from 0 keeps the bound from going negative.
      lo = std::max(lo, 2.0 * ref - vertex);
      // Each pass overwrites this, so the last row's value survives; that works only while all
      // rows share one reference temperature.
      tref = ref;
    }
  r.minTemperature_K = static_cast<float>(std::ceil(lo));
  r.maxTemperature_K = static_cast<float>(std::floor(hi));

  const float temp = static_cast<float>(tref);
  const CTimingData step;  // a step input: no input transition
  float fastest = 1e30f;
  for (const char* kind : kTimedKinds)
    for (int size : kSizes) {
      float res[kLinearCoefNum], cap[kLinearCoefNum], rise[kSlopeCoefNum], fall[kSlopeCoefNum];
      parameterSelectTemp(size, temp, kind, OUTPUTRES, res);
      parameterSelectTemp(size, temp, kind, OUTPUTCAP, cap);
      slopeCoefSelect(size, kind, RISETRANS, rise);
      slopeCoefSelect(size, kind, FALLTRANS, fall);
      const float lg = ParaMean[ENUMLGATE], tsi = ParaMean[ENUMTSIGATE], tox = ParaMean[ENUMTOXOGATE],
                  phiN = ParaMean[ENUMPHINGATE], phiP = ParaMean[ENUMPHIPGATE], vdd = ParaMean[ENUMVDDGATE];
      // The lightest stage a circuit has: the cell driving one copy of itself.
      const float load = GetFinGateInCap(lg, tsi, tox, phiN, phiP, vdd, temp, kind, size);
      float delay = 0.0f, tr = 0.0f, tf = 0.0f;
      FinArcNominal(lg, tsi, tox, phiN, phiP, vdd, load, 0.0f, step, res, cap, rise, fall, delay, tr, tf);
      // The delay is required by the call but plays no part in the bound.
      fastest = std::min(fastest, tr + tf);
    }
  // A smallest sum of 3.67 ps would give 272.5, stored as 272.
  r.maxFrequency_GHz = static_cast<float>(std::floor(1000.0 / fastest));  // ps -> GHz
  return r;
}

}  // namespace

const COperatingRange& ModelOperatingRange() {
  static const COperatingRange range = Compute();
  return range;
}
