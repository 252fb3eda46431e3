#pragma once
// One cell of the variation grid. Geometry is relative to the die's
// lower-left corner, in placement units.
#include "common/define.h"
#include "common/globals.h"
#include "variation/gridpara.h"

class CGrid {
 public:
  Loc m_Center;
  Loc m_LowLeft;
  Loc m_UpRight;
  CGridPara m_Para[NUMPARA];
  // Power accumulated in the cell by the power analysis.
  float power = 0.0f;
  // Leakage statistics of the cell written by the power summation.
  float muz = 0.0f;
  float sigmaz = 0.0f;
  float sum_of_leak_sigma = 0.0f;
  float u1 = 0.0f;
  float u2 = 0.0f;

  // Value of parameter p at a corner: type 1 mean, 2 mean + 3 sigma,
  // 3 mean - 3 sigma (any other type reads as the mean).
  float GetParaMean(int p, int type) const;
  float GetParaSig(int p) const { return m_Para[p].m_fSigma; }
};
