// Per-grid sensitivity containers.
#include <gtest/gtest.h>

#include "variation/corrmodel.h"
#include "forms/sensitivity.h"
#include "forms/powerpc.h"

namespace {

// Sets entries 0 and 11 to different values, d0 and twice d0, so a copy or sum that stops short of
// entry 11 or mixes up entries shows.
CLoadDPara Load(float cap, float d0) {
  CLoadDPara l;
  l.m_fTotCap = cap;
  l.m_pDervPara[0] = d0;
  l.m_pDervPara[11] = 2.0f * d0;
  return l;
}

TEST(GridCoef, InsertAddsPerCellAndKeepsCellOrder) {
  CGridDelayCoef c;
  // Entries without an initialiser are zero, so b adds nothing at index 1 and a adds nothing at
  // index 2.
  float a[NUMPARA] = {1.0f, 2.0f}, b[NUMPARA] = {0.5f, 0.0f, 3.0f};
  c.InsertCoef(9, a);
  c.InsertCoef(2, b);
  // A second insertion into cell 9 adds entry by entry: 1 + 0.5 = 1.5, 2 + 0 = 2, 0 + 3 = 3.
  c.InsertCoef(9, b);
  ASSERT_EQ(c.m_mGridCoef.size(), 2u);
  EXPECT_EQ(c.m_mGridCoef.begin()->first, 2);  // increasing grid index
  const CDelayCoef& e = c.m_mGridCoef.at(9);
  EXPECT_EQ(e.m_pCoef[0], 1.5f);
  EXPECT_EQ(e.m_pCoef[1], 2.0f);
  EXPECT_EQ(e.m_pCoef[2], 3.0f);

  c.m_fDervRand = 4.0f;
  // Random parts combine as a root sum of squares: sqrt(16 + 9) = 5, not 7.
  c.UdtDervRand(3.0f);
  EXPECT_FLOAT_EQ(c.m_fDervRand, 5.0f);
}

TEST(GridCoef, SumKeepsTheMeanAndAssignmentCopies) {
  CGridPowerCoef x, y;
  float a[NUMPARA] = {1.0f};
  x.SetMean(2.0f);
  x.InsertCoef(1, a);
  x.m_fDervInter[1] = 0.5f;
  x.m_fDervRand = 3.0f;
  y.SetMean(7.0f);
  y.InsertCoef(1, a);
  y.InsertCoef(4, a);
  y.m_fDervInter[1] = 0.25f;
  y.m_fDervRand = 4.0f;
  CGridPowerCoef s = x + y;
  // The left operand's mean is kept; adding the means would give 9.
  EXPECT_EQ(s.m_fMean, 2.0f);
  EXPECT_EQ(s.m_mGridCoef.at(1).m_pCoef[0], 2.0f);
  // Cell 4 exists only in y, so its coefficients enter the sum unchanged.
  EXPECT_EQ(s.m_mGridCoef.at(4).m_pCoef[0], 1.0f);
  // Inter parts add linearly (0.5 + 0.25), unlike the random parts below.
  EXPECT_EQ(s.m_fDervInter[1], 0.75f);
  EXPECT_FLOAT_EQ(s.m_fDervRand, 5.0f);
  EXPECT_EQ(x.m_mGridCoef.size(), 1u);  // operands unchanged

  CGridPowerCoef t;
  // Assigning to an existing object exercises operator=, which an initialisation would bypass.
  t = s;
  EXPECT_EQ(t, s);
  // Here the operand being read is also the one being written; each coefficient must double
  // exactly once.
  x += x;
  EXPECT_EQ(x.m_mGridCoef.at(1).m_pCoef[0], 2.0f);

  // Clear empties the map but keeps the coefficients of the independent parts.
  s.Clear();
  EXPECT_TRUE(s.m_mGridCoef.empty());
  EXPECT_EQ(s.m_fMean, 0.0f);
}

TEST(GridLoad, InsertDataCopiesThenAdds) {
  CGridLoadDerv l;
  l.InsertData(3, Load(1.5f, 0.25f));
  EXPECT_EQ(l.m_mGridDerv.at(3).m_fTotCap, 1.5f);
  l.InsertData(3, Load(0.5f, 0.25f));
  EXPECT_EQ(l.m_mGridDerv.at(3).m_fTotCap, 2.0f);
  // Each load carries 2 * 0.25 = 0.5 here, so two insertions give 1.
  EXPECT_EQ(l.m_mGridDerv.at(3).m_pDervPara[11], 1.0f);
  l.InsertResData(0, Load(7.0f, 1.0f));
  EXPECT_EQ(l.m_mResGridDerv.size(), 1u);

  CGridLoadDerv m;
  // Only the right operand gets a total, so a += that summed totals would leave 9 in l.
  m.SetTotCap(9.0f);
  m.InsertData(1, Load(1.0f, 1.0f));
  m.InsertData(3, Load(1.0f, 1.0f));
  m.m_fDervRand = 3.0f;
  l.m_fDervRand = 4.0f;
  l += m;
  EXPECT_EQ(l.m_fTotCap, 0.0f);  // totals are not summed
  EXPECT_EQ(l.m_mGridDerv.at(3).m_fTotCap, 3.0f);
  EXPECT_EQ(l.m_mGridDerv.at(1).m_fTotCap, 1.0f);
  EXPECT_FLOAT_EQ(l.m_fDervRand, 5.0f);

  CGridLoadDerv copy;
  copy = l;
  EXPECT_EQ(copy, l);

  // With the model's zero sigmas of the independent parameters nothing changes.
  CCorrModel model(2, 2, 1);
  model.UdtDelta(Loc{0.0f, 0.0f}, Loc{2.0f, 2.0f}, 0.0f, 0.0f);
  // Nonzero inputs make the equality below depend on the zero sigmas, not on empty data.
  const float inter[2] = {1.0f, 2.0f}, intra[2] = {3.0f, 4.0f};
  copy.InsertDataInd(inter, intra, &model);
  EXPECT_EQ(copy, l);
}

}  // namespace
