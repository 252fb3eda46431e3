/*
 * Evaluates a cell parameter at a corner: with mean 10 and sigma 2, the corner types give 16 and
 * 4.
 */
#include "variation/grid.h"

float CGrid::GetParaMean(int p, int type) const {
  const CGridPara& para = m_Para[p];
  switch (type) {
    case PARATYPE_PLUS3S:
      return para.m_fMean + 3.0f * para.m_fSigma;
    case PARATYPE_MINUS3S:
      return para.m_fMean - 3.0f * para.m_fSigma;
    default:
      return para.m_fMean;
  }
}
