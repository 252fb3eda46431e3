/*
 * Evaluates a gate's delay, output transition time, leakage and switching power, together with
 * their first-order sensitivities. For timing, coefficient rows are chosen by cell type, size and
 * temperature, the linear models give the gate's resistance and drain capacitance, and the load is
 * added to both. OutSlp and Dly then compute values and derivatives from these totals and leave
 * scale factors in a CInSlopeFactors, which are applied to the statistical forms of the input
 * transition. The public functions enter this chain at different depths, with or without load
 * sensitivities. Results go into the caller's objects and nothing is kept between calls.
 */
#include "device/gatemodel.h"

#include <cassert>
#include <cmath>
#include <vector>

#include "common/define.h"
#include "common/rowcount.h"
#include "device/finfetlibrary.h"
#include "forms/sensitivity.h"
#include "forms/powerpc.h"
#include "forms/timingdata.h"

namespace {

// ln 9: a first-order RC step response goes from 10 % to 90 % in ln 9 RC.
constexpr double kLn9 = 2.1972245773362196;
// Switching activity of the dynamic power.
constexpr double kActivity = 0.1;
// The input-slope parts of a gate: the output rise is driven from the input
// fall and the output fall from the input rise, so dst's rise form is src's fall
// form with its rows scaled by gRise and dst's fall form src's rise form scaled
// by gFall. dst may be src.
template <class TFactor>
void ScaleCrossed(CStatSlope& dst, const CStatSlope& src, TFactor gRise, TFactor gFall) {
  // The first assignment below overwrites m_RiseTime, which the second one reads as its source.
  // With one object in both roles the fall form would be built from the new rise form, so the
  // source is copied first. The nested call sees two distinct objects and does not recurse again.
  if (&dst == &src) {
    const CStatSlope copy(src);
    ScaleCrossed(dst, copy, gRise, gFall);
    return;
  }
  dst.m_RiseTime.ScaledCopy(src.m_FallTime, gRise);
  dst.m_FallTime.ScaledCopy(src.m_RiseTime, gFall);
}

// Nominal output transition times: slopeBase S = ln9 Rout Cout and the log
// terms c = k2 ln(tin / S + k1) that the sensitivities reuse.
inline void NominalOutSlope(float Rout, float Cout, const float* riseCoef, const float* fallCoef,
                            const CTimingData& in, float& slopeBase, float& constRise,
                            float& constFall, float& tr, float& tf) {
  const float k0r = riseCoef[0], k1r = riseCoef[1], k2r = riseCoef[2];
  const float k0f = fallCoef[0], k1f = fallCoef[1], k2f = fallCoef[2];
  // With Rout in kOhm and Cout in fF the product is in ps: 2 kOhm and 5 fF give S = 2.1972 * 10 =
  // 21.97 ps. S must be positive, since the input transition is divided by it, and tin / S + k1
  // must be positive for the logarithm.
  slopeBase = static_cast<float>((static_cast<double>(Rout) * kLn9) * static_cast<double>(Cout));
  // The output rise follows the input fall and the output fall the input rise.
  constRise = static_cast<float>(
      std::log(static_cast<double>(in.Tf / slopeBase + k1r)) * static_cast<double>(k2r));
  constFall = static_cast<float>(
      std::log(static_cast<double>(in.Tr / slopeBase + k1f)) * static_cast<double>(k2f));
  // Example with k0 = 1, k1 = 0.6, k2 = 0.6 and tin = S = 21.97 ps: c = 0.6 ln(1.6) = 0.282, so t
  // = (0.282^2 + 1) * 21.97 = 23.72 ps. The term c is negative while tin / S is below 1 - k1;
  // squaring hides the sign here, but the derivatives keep it.
  tr = static_cast<float>(
      (static_cast<double>(constRise) * constRise + k0r) * static_cast<double>(slopeBase));
  tf = static_cast<float>(
      (static_cast<double>(constFall) * constFall + k0f) * static_cast<double>(slopeBase));
}

// Device sensitivities: of the gate's own cell's six device parameters only the
// output resistance R and the drain capacitance Cdrain move Rout = R + rload and
// Cout = Cdrain + cload, with dR/dp = resCoef[p + 1] and dCdrain/dp =
// cDrainCoef[p + 1] (linear models). The load moves with the parameters of the
// cells it lies in; the engine adds that part through CLoadSens.
//
// Output transition time: slopeBase S = ln9 Rout Cout, with input transition
// tin of the opposite edge, t = S ((k2 ln(tin / S + k1))^2 + k0). With sens, also
// dt/dCout and dt/dRout, the derivatives with respect to the load.
void OutSlp(CLoadSens* sens, float Rout, float Cout, const float* resCoef,
            const float* cDrainCoef, const float* riseCoef, const float* fallCoef,
            const CTimingData& in, CTimingDataCoef& outslp, CInSlopeFactors& factors) {
  // Entry 0 of a linear row is the constant term, so skipping it lines index p up with device
  // parameter p in both rows.
  const float* RtotDerv = resCoef + 1;
  const float* CtotDerv = cDrainCoef + 1;

  // k0 is not needed for the derivatives: it acts only through t itself, which NominalOutSlope has
  // already computed.
  const float k1r = riseCoef[1], k2r = riseCoef[2];
  const float k1f = fallCoef[1], k2f = fallCoef[2];
  float slopeBase, constRise, constFall;
  // Has to run before rise and fall are called: both lambdas capture by reference and read the
  // transition times, slopeBase and the log terms set here.
  NominalOutSlope(Rout, Cout, riseCoef, fallCoef, in, slopeBase, constRise, constFall, outslp.Tr,
                  outslp.Tf);
  outslp.Delay = 0.0f;

  // dt/dp = t dS/dp / S - 2 k2 c tin (dS/dp / S) S / (k1 S + tin), with
  // dS/dp / S = dR/dp / R + dC/dp / C, for a change dR of Rout and dC of Cout.
  auto rise = [&](float dR, float dC) {
    // The first term scales t with S; the second corrects for tin / S shrinking as S grows. With
    // Rout = 2, Cout = 5, tin = S = 21.97, k1 = k2 = 0.6 and t = 23.72, a change dC = 1 gives
    // 23.72 / 5 - (21.97 / 5) * 7.435 / 35.16 = 4.744 - 0.929 = 3.81 ps per fF.
    return outslp.Tr * (dR / Rout + dC / Cout) - (dC * in.Tf / Cout + dR * in.Tf / Rout) *
                                                      (k2r * (2 * slopeBase * constRise)) /
                                                      (k1r * slopeBase + in.Tf);
  };
  auto fall = [&](float dR, float dC) {
    return outslp.Tf * (dR / Rout + dC / Cout) - (dC * in.Tr / Cout + dR * in.Tr / Rout) *
                                                      (k2f * (2 * slopeBase * constFall)) /
                                                      (k1f * slopeBase + in.Tr);
  };
  for (int p = 0; p < NUMDEVPARA; ++p) {
    outslp.CoefTr[p] = rise(RtotDerv[p], CtotDerv[p]);
    outslp.CoefTf[p] = fall(RtotDerv[p], CtotDerv[p]);
  }
  if (sens) {
    // The formula is linear in dR and dC, so a unit change of one with the other at zero yields
    // the partial derivative. The parameter coefficients above are the same partials weighted by
    // dR/dp and dC/dp.
    sens->m_fCapTr = rise(0.0f, 1.0f);
    sens->m_fCapTf = fall(0.0f, 1.0f);
    sens->m_fResTr = rise(1.0f, 0.0f);
    sens->m_fResTf = fall(1.0f, 0.0f);
  }

  // dt/dtin = 2 S c k2 / (k1 S + tin).
  factors.slopeRise = 2 * slopeBase * constRise * k2r / (k1r * slopeBase + in.Tf);
  // With the numbers used above (S = 21.97, c = 0.282, k1 = k2 = 0.6, tin = S) such a factor is
  // 7.435 / 35.16 = 0.21: an input transition longer by 1 ps lengthens the output by 0.21 ps. It
  // takes the sign of the log term, so for a fast input it can be negative.
  factors.slopeFall = 2 * slopeBase * constFall * k2f / (k1f * slopeBase + in.Tr);
}

// Horowitz delay d = sqrt(a R^2 C^2 + 2 b vth tin R C) with vth = 0.5. With sens,
// also dd/dCout and dd/dRout, the derivatives with respect to the load.
void Dly(CLoadSens* sens, float Rout, float Cout, const float* resCoef,
         const float* cDrainCoef, const float* riseCoef, const float* fallCoef,
         const CTimingData& in, CTimingDataCoef& delay, CInSlopeFactors& factors) {
  const float* RtotDerv = resCoef + 1;
  const float* CtotDerv = cDrainCoef + 1;

  const float ar = riseCoef[3], br = riseCoef[4];
  const float af = fallCoef[3], bf = fallCoef[4];
  // The output rise takes the input fall and the output fall the input rise, the same crossing as
  // in OutSlp. Both values must be nonzero, because the derivatives below divide by them.
  delay.Tr = horowitzGeneral(Rout, Cout, 0.5f, ar, br, in.Tf);
  delay.Tf = horowitzGeneral(Rout, Cout, 0.5f, af, bf, in.Tr);
  // Only the nominal value is averaged over the two edges; the coefficients stay separate for rise
  // and fall.
  delay.Delay = (delay.Tf + delay.Tr) / 2;

  // The 0.5 is the same vth that is passed to horowitzGeneral above. Changing one without the
  // other would leave derivatives that no longer belong to the computed delay.
  const float coefRise = (br + br) * 0.5f;  // 2 b vth
  const float coefFall = (bf + bf) * 0.5f;
  const double R = Rout, C = Cout;
  // dd/dR = (2 a R C^2 + k tin C) / (2 d), dd/dC = (2 a C R^2 + k tin R) / (2 d).
  const double dRr = static_cast<double>(in.Tf * coefRise * Cout) + 2 * R * (C * C) * ar;
  const double dCr = static_cast<double>(in.Tf * coefRise * Rout) + 2 * C * (R * R) * ar;
  const double dRf = static_cast<double>(in.Tr * coefFall * Cout) + 2 * R * (C * C) * af;
  const double dCf = static_cast<double>(in.Tr * coefFall * Rout) + 2 * C * (R * R) * af;
  // Differentiating d = sqrt(u) gives du / (2 d), so this common factor turns the derivatives of
  // the squared delay into those of the delay. With Rout = 2, Cout = 5, a = 1, b = 0.8 and tin =
  // 21.97, d is 16.61 ps and dRr is 87.9 + 100 = 187.9, hence dd/dR = 187.9 / 33.21 = 5.66 ps per
  // kOhm.
  const double halfOverTr = 0.5 / static_cast<double>(delay.Tr);
  const double halfOverTf = 0.5 / static_cast<double>(delay.Tf);
  for (int p = 0; p < NUMDEVPARA; ++p) {
    delay.CoefTr[p] = static_cast<float>(
        (static_cast<double>(RtotDerv[p]) * dRr + static_cast<double>(CtotDerv[p]) * dCr) *
        halfOverTr);
    delay.CoefTf[p] = static_cast<float>(
        (static_cast<double>(RtotDerv[p]) * dRf + static_cast<double>(CtotDerv[p]) * dCf) *
        halfOverTf);
  }
  // These are the bare partials with respect to the total load. The loop above has already
  // weighted the same numbers with the gate's own dR/dp and dCdrain/dp, so a caller adds only the
  // part that comes through the load.
  if (sens) {
    sens->m_fCapTr = static_cast<float>(dCr * halfOverTr);
    sens->m_fCapTf = static_cast<float>(dCf * halfOverTf);
    sens->m_fResTr = static_cast<float>(dRr * halfOverTr);
    sens->m_fResTf = static_cast<float>(dRf * halfOverTf);
  }

  // dd/dtin = k R C / (2 d).
  factors.delayRise = halfOverTr * coefRise * C * R;
  factors.delayFall = halfOverTf * coefFall * C * R;
}

void TimingData(CLoadSens* dlySens, CLoadSens* slpSens, float lg, float tsi, float tox,
                float phiN, float phiP, float vdd, float cload, float rload,
                const CTimingData& inputSlope, const float* resCoef, const float* cDrainCoef,
                const float* riseCoef, const float* fallCoef, CTimingDataCoef& delay,
                CTimingDataCoef& outslp, CInSlopeFactors& factors) {
  // Both rows must already be corrected for temperature, since no temperature is passed in. The
  // nominal R and Cdrain and the sensitivities used later come from the same rows, which keeps
  // value and derivative consistent.
  const float R = FinLinearModel(resCoef, lg, tsi, tox, phiN, phiP, vdd);
  const float Cdrain = FinLinearModel(cDrainCoef, lg, tsi, tox, phiN, phiP, vdd);
  const float Cout = Cdrain + cload;
  const float Rout = R + rload;
  // Half of the total resistance: R = 1.5 and rload = 0.5 give 1.0 kOhm. Both records carry the
  // same value for Rn and Rp.
  const float rEff = static_cast<float>(static_cast<double>(rload) * 0.5 + 0.5 * R);
  outslp.Rn = outslp.Rp = rEff;
  delay.Rn = delay.Rp = rEff;
  // OutSlp fills the slope factors and Dly the delay factors, so both calls are needed before the
  // factors go to ScaleInSlope.
  OutSlp(slpSens, Rout, Cout, resCoef, cDrainCoef, riseCoef, fallCoef, inputSlope, outslp, factors);
  Dly(dlySens, Rout, Cout, resCoef, cDrainCoef, riseCoef, fallCoef, inputSlope, delay, factors);
}

// The input-slope parts as forms: the input forms scaled by the factors. A
// result record that is also the input must not be scaled before the other
// result is made from it.
void ScaleInSlope(const CStatSlope& inputSlopeDerv, const CInSlopeFactors& f,
                  CStatSlope& inDelayDervCal, CStatSlope& inSlopeDervCal) {
  // ScaleCrossed guards only against aliasing within one call. Here the first result could be the
  // input of the second: with a slope factor of 0.21 and a delay factor of 0.24 the delay form
  // would be scaled by their product, about 0.05, and its edges would be crossed twice. One copy
  // serves both calls.
  if (&inputSlopeDerv == &inSlopeDervCal || &inputSlopeDerv == &inDelayDervCal) {
    const CStatSlope in(inputSlopeDerv);
    ScaleCrossed(inSlopeDervCal, in, f.slopeRise, f.slopeFall);
    ScaleCrossed(inDelayDervCal, in, f.delayRise, f.delayFall);
    return;
  }
  ScaleCrossed(inSlopeDervCal, inputSlopeDerv, f.slopeRise, f.slopeFall);
  ScaleCrossed(inDelayDervCal, inputSlopeDerv, f.delayRise, f.delayFall);
}

void TimingData(CLoadSens* dlySens, CLoadSens* slpSens, float lg, float tsi, float tox,
                float phiN, float phiP, float vdd, float cload, float rload,
                const CTimingData& inputSlope, const CStatSlope& inputSlopeDerv,
                CStatSlope& inDelayDervCal, CStatSlope& inSlopeDervCal, const float* resCoef,
                const float* cDrainCoef, const float* riseCoef, const float* fallCoef,
                CTimingDataCoef& delay, CTimingDataCoef& outslp) {
  CInSlopeFactors f;
  TimingData(dlySens, slpSens, lg, tsi, tox, phiN, phiP, vdd, cload, rload, inputSlope, resCoef,
             cDrainCoef, riseCoef, fallCoef, delay, outslp, f);
  // Runs last because the factors are complete only after the nominal evaluation. The input forms
  // play no part in that evaluation; they are only scaled.
  ScaleInSlope(inputSlopeDerv, f, inDelayDervCal, inSlopeDervCal);
}

void Delay(CLoadSens* dlySens, CLoadSens* slpSens, const std::string& name, float lg, float tsi,
           float tox, float phiN, float phiP, float vdd, float temp, float cload, float rload,
           const CTimingData& inputSlope, int size, CTimingDataCoef& delay,
           CTimingDataCoef& outslp, CInSlopeFactors& factors) {
  // OutSlp and Dly overwrite every one of these entries, so the zeros remain only if the kind
  // lookup throws for an unknown cell type.
  for (int p = 0; p < NUMDEVPARA; ++p) {
    delay.CoefTr[p] = delay.CoefTf[p] = 0.0f;
    outslp.CoefTr[p] = outslp.CoefTf[p] = 0.0f;
  }
  // A flip-flop must not get here: slopeCoefSelect writes nothing for it, and with zero slope rows
  // the delay would be zero and its reciprocal infinite. The check exists only in builds with
  // asserts enabled.
  assert(GateKindOf(name) != GateKind::Dff && "flip-flops have no delay model");
  // The selectors return without writing when a size has no row, so the arrays start at zero
  // instead of holding indeterminate values.
  float resCoef[kLinearCoefNum] = {}, cDrainCoef[kLinearCoefNum] = {};
  float riseCoef[kSlopeCoefNum] = {}, fallCoef[kSlopeCoefNum] = {};
  // Temperature enters the timing here through R and Cdrain alone; the slope rows are chosen by
  // kind, size and edge. The selector scales the sensitivities along with the constant, so OutSlp
  // and Dly receive dR/dp at this temperature.
  parameterSelectTemp(size, temp, name, OUTPUTRES, resCoef);
  parameterSelectTemp(size, temp, name, OUTPUTCAP, cDrainCoef);
  slopeCoefSelect(size, name, RISETRANS, riseCoef);
  slopeCoefSelect(size, name, FALLTRANS, fallCoef);
  TimingData(dlySens, slpSens, lg, tsi, tox, phiN, phiP, vdd, cload, rload, inputSlope, resCoef,
             cDrainCoef, riseCoef, fallCoef, delay, outslp, factors);
}

void Delay(CLoadSens* dlySens, CLoadSens* slpSens, const std::string& name, float lg, float tsi,
           float tox, float phiN, float phiP, float vdd, float temp, float cload, float rload,
           const CTimingData& inputSlope, const CStatSlope& inputSlopeDerv,
           CStatSlope& inDelayDervCal, CStatSlope& inSlopeDervCal, int size,
           CTimingDataCoef& delay, CTimingDataCoef& outslp) {
  CInSlopeFactors f;
  Delay(dlySens, slpSens, name, lg, tsi, tox, phiN, phiP, vdd, temp, cload, rload, inputSlope, size,
        delay, outslp, f);
  ScaleInSlope(inputSlopeDerv, f, inDelayDervCal, inSlopeDervCal);
}

// ln(leakage / nW), quadratic in PhiP.
inline float LeakageLn(float lg, float tsi, float tox, float phiN, float phiP, float vdd,
                       const float* leakCoef) {
  // The linear terms up to PhiN are summed in single precision and the rest in double. Reordering
  // them can change the last digits of the result, which both power functions take from here.
  float s = leakCoef[0];
  s += leakCoef[1] * lg;
  s += leakCoef[2] * tsi;
  s += leakCoef[3] * tox;
  s += leakCoef[4] * phiN;
  const double phiP2 = static_cast<double>(phiP) * phiP;
  return static_cast<float>(static_cast<double>(s) + leakCoef[5] * phiP2 +
                            static_cast<double>(leakCoef[6] * phiP) +
                            static_cast<double>(leakCoef[7] * vdd));
}

// P = f Cout activity Vdd^2 (W for f in GHz x 1e-6 and C in fF).
inline float DynamicPower(float freq, float Cout, float vdd) {
  // Since GHz times fF is 1e-6, the result is in microwatts: 1 GHz, 10 fF and 0.8 V give 1 * 10 *
  // 0.1 * 0.64 = 0.64.
  const double f = freq;
  const double vdd2 = static_cast<double>(vdd) * vdd;
  return static_cast<float>(f * (static_cast<double>(Cout) * kActivity * vdd2));
}

}  // namespace

// c holds the constant followed by the sensitivities in the order of the arguments. The result is
// neither clamped nor checked, and the timing formulas divide by the totals built from it, so the
// parameters must stay in a range where resistance and capacitance come out positive.
float FinLinearModel(const float* c, float lg, float tsi, float tox, float phiN, float phiP,
                     float vdd) {
  float v = c[0];
  v += c[1] * lg;
  v += c[2] * tsi;
  v += c[3] * tox;
  v += c[4] * phiN;
  v += c[5] * phiP;
  v += c[6] * vdd;
  return v;
}

// Returns fF at the given temperature. The array starts at zero because the selector writes
// nothing for a size without a row; with asserts compiled out such a size yields 0.
float GetFinGateInCap(float lg, float tsi, float tox, float phiN, float phiP, float vdd,
                      float temp, const std::string& celltype, int size) {
  float c[kLinearCoefNum] = {};
  parameterSelectTemp(size, temp, celltype, INPUTCAP, c);
  return FinLinearModel(c, lg, tsi, tox, phiN, phiP, vdd);
}

// Pulls tau = R Cout out of the square root: d = tau sqrt(a + 2 b vth time / tau). For R = 2, Cout
// = 5, vth = 0.5, a = 1, b = 0.8 and time = 21.97, x is 17.58 / 10 + 1 = 2.758 and d = 1.661 * 10
// = 16.61 ps. tau must not be zero; a time of zero leaves tau sqrt(a).
float horowitzGeneral(float R, float Cout, float vthValue, float a, float b, float time) {
  const float tau = R * Cout;
  const float x = ((time + time) * b * vthValue) / tau + a;
  return static_cast<float>(std::sqrt(static_cast<double>(x)) * static_cast<double>(tau));
}

// Looks the coefficients up by cell type and also returns the load sensitivities. Either result
// form may be the same object as inputSlopeDerv, because ScaleInSlope copies the input in that
// case.
void FinDelay(const std::string& name, float lg, float tsi, float tox, float phiN, float phiP,
              float vdd, float temp, float cload, float rload, const CTimingData& inputSlope,
              const CStatSlope& inputSlopeDerv, CStatSlope& inDelayDervCal,
              CStatSlope& inSlopeDervCal, int size, CTimingDataCoef& delay,
              CTimingDataCoef& outslp, CLoadSens& dlySens, CLoadSens& slpSens) {
  Delay(&dlySens, &slpSens, name, lg, tsi, tox, phiN, phiP, vdd, temp, cload, rload, inputSlope,
        inputSlopeDerv, inDelayDervCal, inSlopeDervCal, size, delay, outslp);
}

// Hands back the scale factors instead of building forms. A caller that applies them must keep the
// crossing: the rise factor belongs to the input's fall form and the fall factor to its rise form.
void FinDelay(const std::string& name, float lg, float tsi, float tox, float phiN, float phiP,
              float vdd, float temp, float cload, float rload, const CTimingData& inputSlope,
              CInSlopeFactors& factors, int size, CTimingDataCoef& delay, CTimingDataCoef& outslp,
              CLoadSens& dlySens, CLoadSens& slpSens) {
  Delay(&dlySens, &slpSens, name, lg, tsi, tox, phiN, phiP, vdd, temp, cload, rload, inputSlope, size,
        delay, outslp, factors);
}

// Null pointers skip only the load derivatives; nominal values, parameter coefficients and scaled
// forms are computed by the same code as in the variant that returns them.
void FinDelay(const std::string& name, float lg, float tsi, float tox, float phiN, float phiP,
              float vdd, float temp, float cload, float rload, const CTimingData& inputSlope,
              const CStatSlope& inputSlopeDerv, CStatSlope& inDelayDervCal, CStatSlope& inSlopeDervCal,
              int size, CTimingDataCoef& delay, CTimingDataCoef& outslp) {
  Delay(nullptr, nullptr, name, lg, tsi, tox, phiN, phiP, vdd, temp, cload, rload, inputSlope,
        inputSlopeDerv, inDelayDervCal, inSlopeDervCal, size, delay, outslp);
}

// Takes the coefficient rows from the caller, so there is no lookup by name, size or temperature.
// The resistance and capacitance rows must therefore be the temperature-corrected ones that
// parameterSelectTemp delivers.
void FinCalTimingData(float lg, float tsi, float tox, float phiN, float phiP, float vdd,
                      float cload, float rload, const CTimingData& inputSlope,
                      const CStatSlope& inputSlopeDerv, CStatSlope& inDelayDervCal,
                      CStatSlope& inSlopeDervCal, const float* resCoef, const float* cDrainCoef,
                      const float* riseCoef, const float* fallCoef, CTimingDataCoef& delay,
                      CTimingDataCoef& outslp, CLoadSens& dlySens, CLoadSens& slpSens) {
  TimingData(&dlySens, &slpSens, lg, tsi, tox, phiN, phiP, vdd, cload, rload, inputSlope,
             inputSlopeDerv, inDelayDervCal, inSlopeDervCal, resCoef, cDrainCoef, riseCoef,
             fallCoef, delay, outslp);
}

void FinCalTimingData(float lg, float tsi, float tox, float phiN, float phiP, float vdd,
                      float cload, float rload, const CTimingData& inputSlope,
                      const CStatSlope& inputSlopeDerv, CStatSlope& inDelayDervCal,
                      CStatSlope& inSlopeDervCal, const float* resCoef, const float* cDrainCoef,
                      const float* riseCoef, const float* fallCoef, CTimingDataCoef& delay,
                      CTimingDataCoef& outslp) {
  TimingData(nullptr, nullptr, lg, tsi, tox, phiN, phiP, vdd, cload, rload, inputSlope,
             inputSlopeDerv, inDelayDervCal, inSlopeDervCal, resCoef, cDrainCoef, riseCoef,
             fallCoef, delay, outslp);
}

// Rout and Cout are totals that already include the load, unlike the cload and rload of
// FinCalTimingData. Rn and Rp of outslp are left as they were, since only TimingData sets them.
void FinCalStatOutSlpCoef(float Rout, float Cout, const float* resCoef, const float* cDrainCoef,
                          const float* riseCoef, const float* fallCoef,
                          const CTimingData& inputSlope, const CStatSlope& inputSlopeDerv,
                          CStatSlope& inSlopeDervCal, CTimingDataCoef& outslp, CLoadSens& sens) {
  CInSlopeFactors f;
  OutSlp(&sens, Rout, Cout, resCoef, cDrainCoef, riseCoef, fallCoef, inputSlope, outslp, f);
  // OutSlp sets only the slope factors of f, so the delay factors must not be used here. With a
  // single result form, the aliasing check inside ScaleCrossed is enough.
  ScaleCrossed(inSlopeDervCal, inputSlopeDerv, f.slopeRise, f.slopeFall);
}

void FinCalStatOutSlpCoef(float Rout, float Cout, const float* resCoef, const float* cDrainCoef,
                          const float* riseCoef, const float* fallCoef,
                          const CTimingData& inputSlope, const CStatSlope& inputSlopeDerv,
                          CStatSlope& inSlopeDervCal, CTimingDataCoef& outslp) {
  CInSlopeFactors f;
  OutSlp(nullptr, Rout, Cout, resCoef, cDrainCoef, riseCoef, fallCoef, inputSlope, outslp, f);
  ScaleCrossed(inSlopeDervCal, inputSlopeDerv, f.slopeRise, f.slopeFall);
}

// Delay counterpart of FinCalStatOutSlpCoef, likewise taking totals with the load included. Dly
// needs only the input transition and not the output one, so the two can be called in either
// order.
void FinCalStatDlyCoef(float Rout, float Cout, const float* resCoef, const float* cDrainCoef,
                       const float* riseCoef, const float* fallCoef, const CTimingData& inputSlope,
                       const CStatSlope& inputSlopeDerv, CStatSlope& inDelayDervCal,
                       CTimingDataCoef& delay, CLoadSens& sens) {
  CInSlopeFactors f;
  Dly(&sens, Rout, Cout, resCoef, cDrainCoef, riseCoef, fallCoef, inputSlope, delay, f);
  ScaleCrossed(inDelayDervCal, inputSlopeDerv, f.delayRise, f.delayFall);
}

void FinCalStatDlyCoef(float Rout, float Cout, const float* resCoef, const float* cDrainCoef,
                       const float* riseCoef, const float* fallCoef, const CTimingData& inputSlope,
                       const CStatSlope& inputSlopeDerv, CStatSlope& inDelayDervCal,
                       CTimingDataCoef& delay) {
  CInSlopeFactors f;
  Dly(nullptr, Rout, Cout, resCoef, cDrainCoef, riseCoef, fallCoef, inputSlope, delay, f);
  ScaleCrossed(inDelayDervCal, inputSlopeDerv, f.delayRise, f.delayFall);
}

// Unlike the delay functions this also works for flip-flops, which have leakage and drain
// capacitance rows of their own.
void FinPower(const std::string& name, float lg, float tsi, float tox, float phiN, float phiP,
              float vdd, float temp, float freq, float cload, int size,
              CPowerLeakageDataCoef& leak, CGridPowerCoef& dynamicCoefGrid,
              const CGridPowerCoef& capCoefGrid, int drvloc) {
  for (int p = 0; p < NUMDEVPARA; ++p) leak.coefLeakage[p] = 0.0f;
  float leakCoef[kLeakageCoefNum] = {}, cDrainCoef[kLinearCoefNum] = {};
  parameterSelectTemp(size, temp, name, LEAKAGEPOWER, leakCoef);
  parameterSelectTemp(size, temp, name, OUTPUTCAP, cDrainCoef);
  FinCalPowerData(lg, tsi, tox, phiN, phiP, vdd, freq, cload, leakCoef, cDrainCoef, leak,
                  dynamicCoefGrid, capCoefGrid, drvloc);
}

void FinCalPowerData(float lg, float tsi, float tox, float phiN, float phiP, float vdd, float freq,
                     float cload, const float* leakCoef, const float* cDrainCoef,
                     CPowerLeakageDataCoef& leak, CGridPowerCoef& dynamicCoefGrid,
                     const CGridPowerCoef& capCoefGrid, int drvloc) {
  const float Cdrain = FinLinearModel(cDrainCoef, lg, tsi, tox, phiN, phiP, vdd);
  const float Cout = Cdrain + cload;

  // leak.power holds the natural logarithm of the leakage in nW, and the coefficients below are
  // derivatives of that logarithm. A coefficient of 0.1 thus means a leakage larger by a factor
  // exp(0.1) per unit of the parameter.
  leak.power = LeakageLn(lg, tsi, tox, phiN, phiP, vdd, leakCoef);
  leak.coefLeakage[0] = leakCoef[1];
  leak.coefLeakage[1] = leakCoef[2];
  leak.coefLeakage[2] = leakCoef[3];
  leak.coefLeakage[3] = leakCoef[4];
  // Derivative of l5 PhiP^2 + l6 PhiP, the one coefficient that depends on the operating point.
  // With l5 = 29.31, l6 = -279.6 and PhiP = 4.8 it is 281.38 - 279.60 = 1.78, a small difference
  // of large numbers that reacts strongly to PhiP.
  leak.coefLeakage[4] = (leakCoef[5] + leakCoef[5]) * phiP + leakCoef[6];
  leak.coefLeakage[5] = leakCoef[7];

  // P = f Cout activity Vdd^2 (W for f in GHz x 1e-6 and C in fF).
  const double f = freq;
  const double vdd2 = static_cast<double>(vdd) * vdd;
  // Sets only the mean; cells already held by dynamicCoefGrid are not cleared in this function. It
  // must not be the same object as capCoefGrid, which is walked below while entries are inserted.
  dynamicCoefGrid.m_fMean = DynamicPower(freq, Cout, vdd);

  // Through the load: every cell that moves the load capacitance.
  float d[NUMPARA];
  for (const auto& cell : capCoefGrid.m_mGridCoef) {
    // Power is linear in the capacitance, so each capacitance sensitivity is multiplied by
    // dP/dCout = f activity Vdd^2.
    for (int i = 0; i < NUMPARA; ++i)
      d[i] = static_cast<float>(
          f * (static_cast<double>(cell.second.m_pCoef[i]) * kActivity * vdd2));
    dynamicCoefGrid.InsertCoef(cell.first, d);
  }
  // Through the gate's own drain capacitance, and through Vdd itself
  // (dP/dVdd = 2 Vdd f activity Cout), in the gate's cell.
  for (int i = 0; i < NUMPARA; ++i) d[i] = 0.0f;
  // Index i + 1 skips the constant of the linear row. Entries of d from NUMDEVPARA upward keep the
  // zeros just written; without that reset they would carry values of the last load cell.
  for (int i = 0; i < NUMDEVPARA; ++i)
    d[i] = static_cast<float>(f * (static_cast<double>(cDrainCoef[i + 1]) * kActivity * vdd2));
  // Added to the entry instead of replacing it, because the loop has already stored the effect of
  // Vdd on the drain capacitance there. For f = 1 GHz, Vdd = 0.8 V and Cout = 10 fF the added part
  // is 0.8 * 2 * 0.1 * 10 = 1.6 microwatts per volt.
  d[ENUMVDDGATE] = static_cast<float>(static_cast<double>(d[ENUMVDDGATE]) +
                                      static_cast<double>(vdd) * 2 *
                                          (f * (kActivity * static_cast<double>(Cout))));
  dynamicCoefGrid.InsertCoef(drvloc, d);
}

// Gives the nominal numbers of FinCalTimingData without any derivatives. It goes through the same
// helpers with the same float sums, so a change to the load or delay arithmetic in TimingData or
// Dly has to be repeated here to keep the two in agreement.
void FinArcNominal(float lg, float tsi, float tox, float phiN, float phiP, float vdd, float cload,
                   float rload, const CTimingData& in, const float* resCoef,
                   const float* cDrainCoef, const float* riseCoef, const float* fallCoef,
                   float& delay, float& outTr, float& outTf) {
  const float R = FinLinearModel(resCoef, lg, tsi, tox, phiN, phiP, vdd);
  const float Cdrain = FinLinearModel(cDrainCoef, lg, tsi, tox, phiN, phiP, vdd);
  const float Cout = Cdrain + cload;
  const float Rout = R + rload;
  float slopeBase, constRise, constFall;
  // slopeBase and the log terms are by-products that only the sensitivities need; they are dropped
  // here.
  NominalOutSlope(Rout, Cout, riseCoef, fallCoef, in, slopeBase, constRise, constFall, outTr, outTf);
  const float tr = horowitzGeneral(Rout, Cout, 0.5f, riseCoef[3], riseCoef[4], in.Tf);
  const float tf = horowitzGeneral(Rout, Cout, 0.5f, fallCoef[3], fallCoef[4], in.Tr);
  delay = (tf + tr) / 2;
}

// Nominal part of FinCalPowerData, built on the same two helpers. leakLn is a logarithm while
// dynamic is a plain power, so the two can't be added before the first is exponentiated and the
// units are matched.
void FinPowerNominal(float lg, float tsi, float tox, float phiN, float phiP, float vdd, float freq,
                     float cload, const float* leakCoef, const float* cDrainCoef, float& leakLn,
                     float& dynamic) {
  const float Cdrain = FinLinearModel(cDrainCoef, lg, tsi, tox, phiN, phiP, vdd);
  const float Cout = Cdrain + cload;
  leakLn = LeakageLn(lg, tsi, tox, phiN, phiP, vdd, leakCoef);
  dynamic = DynamicPower(freq, Cout, vdd);
}
