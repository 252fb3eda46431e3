#pragma once
// Bit-for-bit comparison of two statistical forms, for the tests of kernels that
// must give the same bits as the steps they replace.
#include <gtest/gtest.h>

#include "forms/delaypc.h"

// Every coefficient, the record, the mean and the sigma of got are want's bits.
inline void ExpectSameBits(const CDelayPC& got, const CDelayPC& want) {
  EXPECT_EQ(got.m_vCoefPC, want.m_vCoefPC);
  EXPECT_EQ(got.m_fMean, want.m_fMean);
  EXPECT_EQ(got.m_fSigma, want.m_fSigma);
  EXPECT_EQ(got.m_fCoefRand, want.m_fCoefRand);
  EXPECT_EQ(got.m_fCoefInter[0], want.m_fCoefInter[0]);
  EXPECT_EQ(got.m_fCoefInter[1], want.m_fCoefInter[1]);
  ASSERT_EQ(got.m_CoefInd.has_value(), want.m_CoefInd.has_value());
  if (got.m_CoefInd) {
    EXPECT_EQ(*got.m_CoefInd, *want.m_CoefInd);
  }
}
