// FinFET gate models: worked-example values, and every returned derivative
// against a central finite difference of the nominal model.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/define.h"
#include "device/finfetlibrary.h"
#include "device/gatemodel.h"
#include "forms/sensitivity.h"
#include "forms/powerpc.h"
#include "forms/timingdata.h"

namespace {

// Nominal device parameters: Lg, Tsi, Tox (nm), PhiN, PhiP (eV), Vdd (V).
const float kNominal[NUMDEVPARA] = {20.0f, 10.0f, 1.0f, 4.4f, 4.8f, 0.9f};
const char* const kTimedKinds[] = {"NAND", "NOT", "NOR"};
const int kSizes[] = {1, 2, 4, 8, 16};

struct Timing {
  float dTr, dTf, sTr, sTf;
};

// The nominal (device-only) model at parameters p.
Timing Nominal(const std::string& kind, int size, const float* p, float cload, float rload,
               float tinR, float tinF) {
  CTimingData in;
  in.Tr = tinR;
  in.Tf = tinF;
  CStatSlope dummyIn, dDly, dSlp;
  CTimingDataCoef delay, outslp;
  FinDelay(kind, p[0], p[1], p[2], p[3], p[4], p[5], 300.0f, cload, rload, in, dummyIn, dDly, dSlp,
           size, delay, outslp);
  return {delay.Tr, delay.Tf, outslp.Tr, outslp.Tf};
}

// Tolerance of a central difference of float results: truncation plus the
// rounding noise of the two evaluations divided by the step.
void ExpectDerivative(double fd, float got, float value, double h, const std::string& what) {
  const double tol = 3e-3 * std::fabs(fd) + 4e-6 * std::fabs(value) / h + 1e-7;
  EXPECT_NEAR(got, fd, tol) << what;
}

class GateModel : public ::testing::Test {
 protected:
};

TEST_F(GateModel, WorkedExampleDeviceValues) {
  const float* p = kNominal;
  EXPECT_NEAR(GetFinGateInCap(p[0], p[1], p[2], p[3], p[4], p[5], 300.0f, "NAND", 1), 0.0834976,
              5e-7);
  float c[7], r[7];
  parameterSelectTemp(1, 300.0f, "NAND", OUTPUTCAP, c);
  parameterSelectTemp(1, 300.0f, "NAND", OUTPUTRES, r);
  EXPECT_NEAR(FinLinearModel(c, p[0], p[1], p[2], p[3], p[4], p[5]), 0.0690578, 5e-7);
  EXPECT_NEAR(FinLinearModel(r, p[0], p[1], p[2], p[3], p[4], p[5]), 7.80836, 5e-5);
  // Every input pin capacitance of a size-s gate is s times the X1 value (the
  // temperature factor differs per size row).
  float t1[2], t8[2];
  tempCoefSelect(1, "NOR", INPUTCAP, t1);
  tempCoefSelect(8, "NOR", INPUTCAP, t8);
  const float x1 = GetFinGateInCap(p[0], p[1], p[2], p[3], p[4], p[5], 300.0f, "NOR", 1);
  const float x8 = GetFinGateInCap(p[0], p[1], p[2], p[3], p[4], p[5], 300.0f, "NOR", 8);
  EXPECT_NEAR(x8 / x1, 8.0 * (t8[0] * 300 + t8[1]) / (t1[0] * 300 + t1[1]), 1e-5);
}

TEST_F(GateModel, Horowitz) {
  // tau sqrt(a + 2 b vth t / tau)
  EXPECT_NEAR(horowitzGeneral(2.0f, 3.0f, 0.5f, 1.0f, 0.5f, 0.0f), 6.0, 1e-6);
  EXPECT_NEAR(horowitzGeneral(2.0f, 3.0f, 0.5f, 0.9f, 0.8f, 10.0f), 6.0 * std::sqrt(0.9 + 8.0 / 6.0),
              1e-5);
}

// NAND X1 at the nominal parameters, 300 K, cload 1 fF, rload 0.
TEST_F(GateModel, WorkedExampleStepAndTenPicoseconds) {
  const float* p = kNominal;
  CTimingData in;
  CStatSlope inDerv, dDly, dSlp;
  CTimingDataCoef delay, outslp;
  FinDelay("NAND", p[0], p[1], p[2], p[3], p[4], p[5], 300.0f, 1.0f, 0.0f, in, inDerv, dDly, dSlp,
           1, delay, outslp);
  EXPECT_NEAR(delay.Tr, 8.348, 1e-3);
  EXPECT_NEAR(delay.Tf, 7.919, 1e-3);
  EXPECT_NEAR(delay.Delay, 8.133, 1e-3);
  EXPECT_NEAR(outslp.Tr, 20.06, 1e-2);
  EXPECT_NEAR(outslp.Tf, 18.41, 1e-2);
  EXPECT_EQ(outslp.Delay, 0.0f);
  EXPECT_NEAR(delay.Rn, 3.904, 1e-3);
  EXPECT_EQ(delay.Rp, delay.Rn);
  EXPECT_EQ(outslp.Rn, delay.Rn);
  EXPECT_EQ(outslp.Rp, delay.Rn);
  // Step input: transition = slopeBase (k0 + (k2 ln k1)^2) with slopeBase =
  // ln 9 R C, and the rise delay (a = 1) is R C itself.
  const double slopeBase = 2.1972245773362196 * delay.Tr;
  EXPECT_NEAR(slopeBase, 18.34, 1e-2);
  EXPECT_NEAR(outslp.Tr, slopeBase * (1 + std::pow(0.6 * std::log(0.6), 2)), 1e-3);
  EXPECT_NEAR(outslp.Tf, slopeBase * (1 + std::pow(0.6 * std::log(0.9), 2)), 1e-3);

  in.Tr = in.Tf = 10.0f;
  FinDelay("NAND", p[0], p[1], p[2], p[3], p[4], p[5], 300.0f, 1.0f, 0.0f, in, inDerv, dDly, dSlp,
           1, delay, outslp);
  EXPECT_NEAR(delay.Tr, 11.68, 1e-2);
  EXPECT_NEAR(delay.Tf, 9.368, 1e-3);
  EXPECT_NEAR(outslp.Tr, 18.46, 1e-2);
  EXPECT_NEAR(outslp.Tf, 19.24, 1e-2);
  // A primary input's transition form has no rows: neither have the parts.
  EXPECT_TRUE(dDly.m_RiseTime.m_vCoefPC.empty());
  EXPECT_TRUE(dDly.m_FallTime.m_vCoefPC.empty());
  EXPECT_TRUE(dSlp.m_RiseTime.m_vCoefPC.empty());
  EXPECT_TRUE(dSlp.m_FallTime.m_vCoefPC.empty());
}

// Device-only variant: every one of the six device derivatives against a central
// difference, for every kind and size, several loads and input slopes; wire
// entries 6..11 are left as the caller had them.
TEST_F(GateModel, DeviceDerivativesMatchFiniteDifferences) {
  const float loads[][2] = {{0.3f, 0.0f}, {2.0f, 0.4f}, {25.0f, 1.5f}};
  const float slopes[][2] = {{0.0f, 0.0f}, {10.0f, 14.0f}, {60.0f, 35.0f}};
  for (const char* kind : kTimedKinds)
    for (int size : kSizes)
      for (const auto& ld : loads)
        for (const auto& sl : slopes) {
          CTimingData in;
          in.Tr = sl[0];
          in.Tf = sl[1];
          CStatSlope inDerv, dDly, dSlp;
          CTimingDataCoef delay, outslp;
          for (int p = NUMDEVPARA; p < NUMPARA; ++p)
            delay.CoefTr[p] = delay.CoefTf[p] = outslp.CoefTr[p] = outslp.CoefTf[p] = -99.0f;
          const float* q = kNominal;
          FinDelay(kind, q[0], q[1], q[2], q[3], q[4], q[5], 300.0f, ld[0], ld[1], in, inDerv, dDly,
                   dSlp, size, delay, outslp);
          for (int p = NUMDEVPARA; p < NUMPARA; ++p) {
            EXPECT_EQ(delay.CoefTr[p], -99.0f);
            EXPECT_EQ(outslp.CoefTf[p], -99.0f);
          }
          for (int p = 0; p < NUMDEVPARA; ++p) {
            const double h = 0.01 * kNominal[p];
            float up[NUMDEVPARA], dn[NUMDEVPARA];
            for (int i = 0; i < NUMDEVPARA; ++i) up[i] = dn[i] = kNominal[i];
            up[p] += static_cast<float>(h);
            dn[p] -= static_cast<float>(h);
            const double h2 = double(up[p]) - double(dn[p]);
            const Timing a = Nominal(kind, size, up, ld[0], ld[1], sl[0], sl[1]);
            const Timing b = Nominal(kind, size, dn, ld[0], ld[1], sl[0], sl[1]);
            const std::string what = std::string(kind) + " X" + std::to_string(size) +
                                     " load " + std::to_string(ld[0]) + " slope " +
                                     std::to_string(sl[0]) + " param " + std::to_string(p);
            ExpectDerivative((a.dTr - b.dTr) / h2, delay.CoefTr[p], delay.Tr, h, what + " dTr");
            ExpectDerivative((a.dTf - b.dTf) / h2, delay.CoefTf[p], delay.Tf, h, what + " dTf");
            ExpectDerivative((a.sTr - b.sTr) / h2, outslp.CoefTr[p], outslp.Tr, h, what + " sTr");
            ExpectDerivative((a.sTf - b.sTf) / h2, outslp.CoefTf[p], outslp.Tf, h, what + " sTf");
          }
        }
}

// Statistical variant: the load sensitivities are the derivatives of the nominal
// model with respect to cload and rload, and everything else is what the
// device-only variant gives, to the bit.
TEST_F(GateModel, LoadSensitivitiesMatchFiniteDifferences) {
  const float loads[][2] = {{0.3f, 0.0f}, {1.5f, 0.2f}, {12.0f, 1.0f}, {40.0f, 3.0f}};
  const float slopes[][2] = {{0.0f, 0.0f}, {18.0f, 11.0f}, {60.0f, 35.0f}};
  for (const char* kind : kTimedKinds)
    for (int size : kSizes)
      for (const auto& ld : loads)
        for (const auto& sl : slopes) {
          CTimingData in;
          in.Tr = sl[0];
          in.Tf = sl[1];
          CStatSlope inDerv, dDly, dSlp, dDly0, dSlp0;
          CTimingDataCoef delay, outslp, delay0, outslp0;
          CLoadSens dlySens, slpSens;
          const float* q = kNominal;
          FinDelay(kind, q[0], q[1], q[2], q[3], q[4], q[5], 300.0f, ld[0], ld[1], in, inDerv, dDly,
                   dSlp, size, delay, outslp, dlySens, slpSens);
          FinDelay(kind, q[0], q[1], q[2], q[3], q[4], q[5], 300.0f, ld[0], ld[1], in, inDerv,
                   dDly0, dSlp0, size, delay0, outslp0);
          const std::string what = std::string(kind) + " X" + std::to_string(size) + " load " +
                                   std::to_string(ld[0]) + "/" + std::to_string(ld[1]) +
                                   " slope " + std::to_string(sl[0]);
          EXPECT_EQ(delay.Tr, delay0.Tr) << what;
          EXPECT_EQ(outslp.Tf, outslp0.Tf) << what;
          for (int p = 0; p < NUMPARA; ++p) {
            EXPECT_EQ(delay.CoefTr[p], delay0.CoefTr[p]) << what << " param " << p;
            EXPECT_EQ(delay.CoefTf[p], delay0.CoefTf[p]) << what << " param " << p;
            EXPECT_EQ(outslp.CoefTr[p], outslp0.CoefTr[p]) << what << " param " << p;
            EXPECT_EQ(outslp.CoefTf[p], outslp0.CoefTf[p]) << what << " param " << p;
          }
          // Steps of 1 % of the load (an ideal wire has no resistance to scale).
          const double hc = 0.01 * ld[0];
          const double hr = ld[1] > 0.0f ? 0.01 * ld[1] : 0.01;
          const float cUp = ld[0] + float(hc), cDn = ld[0] - float(hc);
          const float rUp = ld[1] + float(hr), rDn = ld[1] - float(hr);
          const Timing c1 = Nominal(kind, size, kNominal, cUp, ld[1], sl[0], sl[1]);
          const Timing c0 = Nominal(kind, size, kNominal, cDn, ld[1], sl[0], sl[1]);
          const Timing r1 = Nominal(kind, size, kNominal, ld[0], rUp, sl[0], sl[1]);
          const Timing r0 = Nominal(kind, size, kNominal, ld[0], rDn, sl[0], sl[1]);
          const double dc = double(cUp) - cDn, dr = double(rUp) - rDn;
          ExpectDerivative((c1.dTr - c0.dTr) / dc, dlySens.m_fCapTr, delay.Tr, hc, what + " dTr/dC");
          ExpectDerivative((c1.dTf - c0.dTf) / dc, dlySens.m_fCapTf, delay.Tf, hc, what + " dTf/dC");
          ExpectDerivative((c1.sTr - c0.sTr) / dc, slpSens.m_fCapTr, outslp.Tr, hc, what + " sTr/dC");
          ExpectDerivative((c1.sTf - c0.sTf) / dc, slpSens.m_fCapTf, outslp.Tf, hc, what + " sTf/dC");
          ExpectDerivative((r1.dTr - r0.dTr) / dr, dlySens.m_fResTr, delay.Tr, hr, what + " dTr/dR");
          ExpectDerivative((r1.dTf - r0.dTf) / dr, dlySens.m_fResTf, delay.Tf, hr, what + " dTf/dR");
          ExpectDerivative((r1.sTr - r0.sTr) / dr, slpSens.m_fResTr, outslp.Tr, hr, what + " sTr/dR");
          ExpectDerivative((r1.sTf - r0.sTf) / dr, slpSens.m_fResTf, outslp.Tf, hr, what + " sTf/dR");
        }
}

// The input-slope parts scale only the principal-component rows of the input
// transition forms, by the derivative with respect to the input transition time;
// the output rise follows the input fall and the output fall the input rise, so
// the rise parts come from the fall form and the fall parts from the rise form.
TEST_F(GateModel, InputSlopePartsMatchFiniteDifferences) {
  CStatSlope inDerv;
  float scale = 1.0f;
  for (CDelayPC* f : {&inDerv.m_RiseTime, &inDerv.m_FallTime}) {
    f->m_vCoefPC.assign(NUMPARA, CoefRow());
    f->m_vCoefPC[0] = {0.5f * scale, -0.25f, 1.0f};
    f->m_vCoefPC[7] = {2.0f, 0.0f, -1.5f * scale};
    f->m_fMean = 12.0f * scale;
    f->m_fCoefRand = 0.75f * scale;
    f->m_fCoefInter[1] = 0.125f * scale;
    f->m_fSigma = f->CalSigma();
    scale = -3.0f;  // the fall form differs from the rise form
  }
  const float slopes[][2] = {{4.0f, 9.0f}, {30.0f, 45.0f}};
  for (const char* kind : kTimedKinds)
    for (int size : kSizes)
      for (const auto& sl : slopes) {
        CTimingData in;
        in.Tr = sl[0];
        in.Tf = sl[1];
        CStatSlope dDly, dSlp;
        CTimingDataCoef delay, outslp;
        const float* q = kNominal;
        FinDelay(kind, q[0], q[1], q[2], q[3], q[4], q[5], 300.0f, 3.0f, 0.3f, in, inDerv, dDly,
                 dSlp, size, delay, outslp);
        const double h = 0.05;
        const Timing rUp = Nominal(kind, size, kNominal, 3.0f, 0.3f, sl[0] + float(h), sl[1]);
        const Timing rDn = Nominal(kind, size, kNominal, 3.0f, 0.3f, sl[0] - float(h), sl[1]);
        const Timing fUp = Nominal(kind, size, kNominal, 3.0f, 0.3f, sl[0], sl[1] + float(h));
        const Timing fDn = Nominal(kind, size, kNominal, 3.0f, 0.3f, sl[0], sl[1] - float(h));
        // d(output fall)/d(input rise), d(output rise)/d(input fall).
        const double gDlyF = (rUp.dTf - rDn.dTf) / (2 * h), gDlyR = (fUp.dTr - fDn.dTr) / (2 * h);
        const double gSlpF = (rUp.sTf - rDn.sTf) / (2 * h), gSlpR = (fUp.sTr - fDn.sTr) / (2 * h);
        struct Check {
          const CDelayPC& got;
          const CDelayPC& src;
          double g;
          float value;
          const char* what;
        } checks[] = {{dDly.m_RiseTime, inDerv.m_FallTime, gDlyR, delay.Tr, "delay rise"},
                      {dDly.m_FallTime, inDerv.m_RiseTime, gDlyF, delay.Tf, "delay fall"},
                      {dSlp.m_RiseTime, inDerv.m_FallTime, gSlpR, outslp.Tr, "slope rise"},
                      {dSlp.m_FallTime, inDerv.m_RiseTime, gSlpF, outslp.Tf, "slope fall"}};
        for (const Check& c : checks) {
          const std::string what = std::string(kind) + " X" + std::to_string(size) + " " + c.what;
          ASSERT_EQ(c.got.m_vCoefPC.size(), size_t(NUMPARA)) << what;
          EXPECT_TRUE(c.got.m_vCoefPC[1].empty()) << what;
          for (int p : {0, 7})
            for (size_t k = 0; k < 3; ++k)
              ExpectDerivative(c.g * c.src.m_vCoefPC[p][k], c.got.m_vCoefPC[p][k],
                               c.value * std::fabs(c.src.m_vCoefPC[p][k]), h, what);
          EXPECT_EQ(c.got.m_fMean, c.src.m_fMean) << what;
          EXPECT_EQ(c.got.m_fSigma, c.src.m_fSigma) << what;
          EXPECT_EQ(c.got.m_fCoefRand, c.src.m_fCoefRand) << what;
          EXPECT_EQ(c.got.m_fCoefInter[1], c.src.m_fCoefInter[1]) << what;
        }
      }
}

// The step functions may be handed the input forms as one of their results.
TEST_F(GateModel, InputFormMayBeAResultRecord) {
  CStatSlope inDerv;
  inDerv.m_RiseTime.m_vCoefPC.assign(NUMPARA, CoefRow{1.0f, -2.0f});
  inDerv.m_FallTime.m_vCoefPC.assign(NUMPARA, CoefRow{0.5f, 3.0f});
  float res[7], cdr[7], rise[5], fall[5];
  parameterSelectTemp(2, 300.0f, "NOR", OUTPUTRES, res);
  parameterSelectTemp(2, 300.0f, "NOR", OUTPUTCAP, cdr);
  slopeCoefSelect(2, "NOR", RISETRANS, rise);
  slopeCoefSelect(2, "NOR", FALLTRANS, fall);
  CTimingData in;
  in.Tr = 7.0f;
  in.Tf = 11.0f;
  const float* q = kNominal;
  CStatSlope dDly, dSlp;
  CTimingDataCoef d1, s1, d2, s2;
  FinCalTimingData(q[0], q[1], q[2], q[3], q[4], q[5], 4.0f, 0.5f, in, inDerv, dDly, dSlp, res, cdr,
                   rise, fall, d1, s1);
  CStatSlope shared = inDerv, dDly2;
  FinCalTimingData(q[0], q[1], q[2], q[3], q[4], q[5], 4.0f, 0.5f, in, shared, dDly2, shared, res,
                   cdr, rise, fall, d2, s2);
  EXPECT_EQ(dDly2.m_RiseTime.m_vCoefPC, dDly.m_RiseTime.m_vCoefPC);
  EXPECT_EQ(dDly2.m_FallTime.m_vCoefPC, dDly.m_FallTime.m_vCoefPC);
  EXPECT_EQ(shared.m_RiseTime.m_vCoefPC, dSlp.m_RiseTime.m_vCoefPC);
  EXPECT_EQ(shared.m_FallTime.m_vCoefPC, dSlp.m_FallTime.m_vCoefPC);
  EXPECT_EQ(d2.Tr, d1.Tr);
  EXPECT_EQ(s2.Tf, s1.Tf);
  // The transition-time step alone, scaling its input in place.
  const float Rout = FinLinearModel(res, q[0], q[1], q[2], q[3], q[4], q[5]) + 0.5f;
  const float Cout = FinLinearModel(cdr, q[0], q[1], q[2], q[3], q[4], q[5]) + 4.0f;
  CStatSlope inPlace = inDerv;
  CTimingDataCoef s3;
  FinCalStatOutSlpCoef(Rout, Cout, res, cdr, rise, fall, in, inPlace, inPlace, s3);
  EXPECT_EQ(inPlace.m_RiseTime.m_vCoefPC, dSlp.m_RiseTime.m_vCoefPC);
  EXPECT_EQ(inPlace.m_FallTime.m_vCoefPC, dSlp.m_FallTime.m_vCoefPC);
}

TEST_F(GateModel, WorkedExamplePower) {
  const float* p = kNominal;
  CPowerLeakageDataCoef leak;
  CGridPowerCoef dyn, cap;
  FinPower("NAND", p[0], p[1], p[2], p[3], p[4], p[5], 300.0f, 1e-6f, 1.0f, 1, leak, dyn, cap, 5);
  EXPECT_NEAR(leak.power, 0.525, 1e-3);
  EXPECT_NEAR(std::exp(leak.power), 1.69, 5e-3);
  EXPECT_NEAR(dyn.m_fMean, 8.66e-8, 5e-11);
  // An empty load container gives the gate's own cell only.
  ASSERT_EQ(dyn.m_mGridCoef.size(), 1u);
  EXPECT_EQ(dyn.m_mGridCoef.begin()->first, 5);
  // Leakage sensitivities are the table coefficients, except PhiP (quadratic).
  float l[8];
  parameterSelectTemp(1, 300.0f, "NAND", LEAKAGEPOWER, l);
  EXPECT_EQ(leak.coefLeakage[0], l[1]);
  EXPECT_EQ(leak.coefLeakage[3], l[4]);
  EXPECT_EQ(leak.coefLeakage[5], l[7]);
  EXPECT_NEAR(leak.coefLeakage[4], 2.0 * l[5] * 4.8 + l[6], 1e-3);
}

// Leakage and dynamic-power derivatives against central differences, for every
// kind (flip-flops included) and size, with a load container over two cells one
// of which is the gate's own.
TEST_F(GateModel, PowerDerivativesMatchFiniteDifferences) {
  const char* const kinds[] = {"NAND", "NOT", "NOR", "DFF"};
  const float freq = 2e-6f;
  const int own = 4;
  CGridPowerCoef cap;
  float c4[NUMPARA], c9[NUMPARA];
  for (int i = 0; i < NUMPARA; ++i) {
    c4[i] = 0.003f * float(i + 1);
    c9[i] = -0.002f * float(12 - i);
  }
  cap.InsertCoef(own, c4);
  cap.InsertCoef(9, c9);
  for (const char* kind : kinds)
    for (int size : kSizes)
      for (float cload : {0.5f, 8.0f}) {
        const float* q = kNominal;
        CPowerLeakageDataCoef leak;
        CGridPowerCoef dyn;
        FinPower(kind, q[0], q[1], q[2], q[3], q[4], q[5], 310.0f, freq, cload, size, leak, dyn,
                 cap, own);
        ASSERT_EQ(dyn.m_mGridCoef.size(), 2u);
        const float* gOwn = dyn.m_mGridCoef.at(own).m_pCoef;
        const float* g9 = dyn.m_mGridCoef.at(9).m_pCoef;
        auto eval = [&](const float* pp, float cl, float& y, float& pw) {
          CPowerLeakageDataCoef lk;
          CGridPowerCoef dy, empty;
          FinPower(kind, pp[0], pp[1], pp[2], pp[3], pp[4], pp[5], 310.0f, freq, cl, size, lk, dy,
                   empty, own);
          y = lk.power;
          pw = dy.m_fMean;
        };
        // Through the load capacitance: dP/dC times the container's entries.
        float y0, pUp, pDn;
        eval(kNominal, cload + 0.01f, y0, pUp);
        eval(kNominal, cload - 0.01f, y0, pDn);
        const double dPdC = (double(pUp) - double(pDn)) / 0.02;
        for (int i = 0; i < NUMPARA; ++i)
          EXPECT_NEAR(g9[i], dPdC * c9[i], 1e-3 * std::fabs(dPdC * c9[i]) + 1e-16) << kind << i;
        for (int p = 0; p < NUMDEVPARA; ++p) {
          const double h = 0.01 * kNominal[p];
          float up[NUMDEVPARA], dn[NUMDEVPARA];
          for (int i = 0; i < NUMDEVPARA; ++i) up[i] = dn[i] = kNominal[i];
          up[p] += float(h);
          dn[p] -= float(h);
          double h2 = double(up[p]) - double(dn[p]);
          float y, pwUp, pwDn;
          eval(up, cload, y, pwUp);
          eval(dn, cload, y, pwDn);
          const std::string what = std::string(kind) + " X" + std::to_string(size) + " param " +
                                   std::to_string(p);
          // The log-leakage is a small sum of terms near 1000, so its rounding
          // noise wants a wide step; it is linear, or quadratic in PhiP, where
          // a central difference is exact.
          {
            float lu[NUMDEVPARA], ldn[NUMDEVPARA];
            for (int i = 0; i < NUMDEVPARA; ++i) lu[i] = ldn[i] = kNominal[i];
            lu[p] += float(10 * h);
            ldn[p] -= float(10 * h);
            float yu, yd, pw;
            eval(lu, cload, yu, pw);
            eval(ldn, cload, yd, pw);
            const double fdY = (double(yu) - yd) / (double(lu[p]) - double(ldn[p]));
            EXPECT_NEAR(leak.coefLeakage[p], fdY, 1e-3 * std::fabs(fdY) + 2e-4 / h) << what;
          }
          // The gate's own cell holds the device part plus its share of the load.
          // The power is linear in all device parameters but Vdd, so those take a
          // wide step against the rounding of the drain capacitance.
          if (p != ENUMVDDGATE) {
            float wu[NUMDEVPARA], wd[NUMDEVPARA];
            for (int i = 0; i < NUMDEVPARA; ++i) wu[i] = wd[i] = kNominal[i];
            wu[p] += float(10 * h);
            wd[p] -= float(10 * h);
            eval(wu, cload, y, pwUp);
            eval(wd, cload, y, pwDn);
            h2 = double(wu[p]) - double(wd[p]);
          }
          const double fd = (double(pwUp) - pwDn) / h2 + dPdC * c4[p];
          EXPECT_NEAR(gOwn[p], fd, 2e-3 * std::fabs(fd) + 1e-14) << what << " dynamic";
        }
        for (int p = NUMDEVPARA; p < NUMPARA; ++p)
          EXPECT_NEAR(gOwn[p], dPdC * c4[p], 1e-3 * std::fabs(dPdC * c4[p]) + 1e-16) << kind << p;
      }
}

}  // namespace
