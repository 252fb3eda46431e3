/*
 * Replaces a parameter's whole coefficient row from a raw array; a negative size leaves it empty.
 */
#include "variation/gridpara.h"

void CGridPara::UdtCoefPC(const float* coef, int size) {
  if (size < 0) size = 0;
  m_vCoefPC.assign(coef, coef + size);
}
