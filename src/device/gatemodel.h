#pragma once
// Analytic FinFET gate models: input pin capacitance, Horowitz delay,
// logarithmic output transition time and their first-order sensitivities to the
// twelve correlated process parameters, and the leakage and dynamic power.
//
// Units: capacitance fF, resistance kOhm, time ps (kOhm x fF = ps), Lg, Tsi and
// Tox in nm, PhiN and PhiP in eV, Vdd in V, temperature in K, frequency in GHz
// x 1e-6 (so that dynamic power comes out in W), leakage as ln(nW).
//
// Parameter indices follow EnumPara: 0..5 are the device parameters Lg, Tsi,
// Tox, PhiN, PhiP, Vdd; 6..11 the wire parameters of the two metal groups.
//
// The models are free functions that fill caller-supplied records. Each timing
// entry exists in two variants: the device-only one (corner and Monte Carlo runs)
// gives the sensitivities to the six device parameters of the gate's own cell;
// the statistical one also gives the derivatives with respect to the driven load
// (CLoadSens), from which the engine forms the sensitivities to the wire and
// sink-pin parameters of every grid cell the load lies in, each cell once.
#include <string>

class CGridPowerCoef;
class CTimingData;
class CTimingDataCoef;
class CStatSlope;
struct CPowerLeakageDataCoef;

// c0 + c1 lg + c2 tsi + c3 tox + c4 phiN + c5 phiP + c6 vdd, accumulated left to
// right in single precision (each product rounded, then added).
float FinLinearModel(const float* c, float lg, float tsi, float tox, float phiN, float phiP,
                     float vdd);

// Input pin capacitance (fF) of a gate of that kind and size; the same for every
// input pin of the gate.
float GetFinGateInCap(float lg, float tsi, float tox, float phiN, float phiP, float vdd,
                      float temp, const std::string& celltype, int size);

// Horowitz delay (ps) of a driver R (kOhm) into Cout (fF) for an input
// transition time `time` (ps): tau sqrt(a + 2 b vth time / tau), tau = R Cout.
float horowitzGeneral(float R, float Cout, float vthValue, float a, float b, float time);

// Derivatives of a gate's rise and fall value (delay or output transition time,
// ps) with respect to the load it drives, per fF of load capacitance and per kOhm
// of load resistance. The model sees the load only through Cout = Cdrain + cload
// and Rout = R + rload, so a parameter that moves the load by dC and dR moves the
// value by m_fCap * dC + m_fRes * dR.
class CLoadSens {
 public:
  float m_fCapTr = 0.0f;  // ps/fF
  float m_fCapTf = 0.0f;
  float m_fResTr = 0.0f;  // ps/kOhm
  float m_fResTf = 0.0f;
};

// Gate delay and output transition time with their sensitivities.
//  name: cell type ("NAND", "NOT", "NOR"); cload, rload: total capacitance and
//  resistance of the driven net seen from the driver; inputSlope.Tr/Tf: nominal
//  input transition times; inputSlopeDerv: the statistical input transition
//  times. Results:
//  delay.Tr/Tf: delays to a rising/falling output, delay.Delay their mean,
//  outslp.Tr/Tf: output transition times (outslp.Delay = 0),
//  CoefTr/CoefTf[p]: derivatives with respect to device parameter p (0..5) of
//  the gate's own cell (entries 6..11 are not written), Rn = Rp = the
//  effective drive resistance 0.5 R + 0.5 rload in both records,
//  inDelayDervCal / inSlopeDervCal: the part of the delay / transition time that
//  follows the input transition-time forms: the rise parts are the input fall
//  form and the fall parts the input rise form (the edges the model drives them
//  from), with their principal-component rows scaled by the derivative with
//  respect to that input transition time; their other members are copied.
// Flip-flops have no slope coefficients and must not be passed here.
//
// Statistical variant: also dlySens and slpSens, the derivatives of the delays
// and of the transition times with respect to cload and rload.
void FinDelay(const std::string& name, float lg, float tsi, float tox, float phiN, float phiP,
              float vdd, float temp, float cload, float rload, const CTimingData& inputSlope,
              const CStatSlope& inputSlopeDerv, CStatSlope& inDelayDervCal,
              CStatSlope& inSlopeDervCal, int size, CTimingDataCoef& delay,
              CTimingDataCoef& outslp, CLoadSens& dlySens, CLoadSens& slpSens);
// The input-slope parts as factors only: dd/dtin of the rise and the fall delay
// (formed in double) and dt/dtin of the rise and fall transition times. The
// rise parts scale the input fall form, the fall parts the input rise form.
struct CInSlopeFactors {
  double delayRise = 0.0, delayFall = 0.0;
  float slopeRise = 0.0f, slopeFall = 0.0f;
};
// Statistical variant for a caller that adds the scaled input forms to its own
// forms in one pass (CCanonForm::SumScaled): the same results, with the factors
// in place of inDelayDervCal and inSlopeDervCal.
void FinDelay(const std::string& name, float lg, float tsi, float tox, float phiN, float phiP,
              float vdd, float temp, float cload, float rload, const CTimingData& inputSlope,
              CInSlopeFactors& factors, int size, CTimingDataCoef& delay, CTimingDataCoef& outslp,
              CLoadSens& dlySens, CLoadSens& slpSens);
// Device-only variant.
void FinDelay(const std::string& name, float lg, float tsi, float tox, float phiN, float phiP,
              float vdd, float temp, float cload, float rload, const CTimingData& inputSlope,
              const CStatSlope& inputSlopeDerv, CStatSlope& inDelayDervCal, CStatSlope& inSlopeDervCal,
              int size, CTimingDataCoef& delay, CTimingDataCoef& outslp);

// The steps of FinDelay after the coefficient selection: resCoef and cDrainCoef
// are the temperature-corrected OUTPUTRES and OUTPUTCAP blocks (7 values),
// riseCoef and fallCoef the slope rows (k0, k1, k2, a, b).
void FinCalTimingData(float lg, float tsi, float tox, float phiN, float phiP, float vdd,
                      float cload, float rload, const CTimingData& inputSlope,
                      const CStatSlope& inputSlopeDerv, CStatSlope& inDelayDervCal,
                      CStatSlope& inSlopeDervCal, const float* resCoef, const float* cDrainCoef,
                      const float* riseCoef, const float* fallCoef, CTimingDataCoef& delay,
                      CTimingDataCoef& outslp, CLoadSens& dlySens, CLoadSens& slpSens);
void FinCalTimingData(float lg, float tsi, float tox, float phiN, float phiP, float vdd,
                      float cload, float rload, const CTimingData& inputSlope,
                      const CStatSlope& inputSlopeDerv, CStatSlope& inDelayDervCal,
                      CStatSlope& inSlopeDervCal, const float* resCoef, const float* cDrainCoef,
                      const float* riseCoef, const float* fallCoef, CTimingDataCoef& delay,
                      CTimingDataCoef& outslp);

// Output transition times (10%-90%) for the total driver resistance Rout and
// load Cout, their derivatives and the input-slope part.
void FinCalStatOutSlpCoef(float Rout, float Cout, const float* resCoef, const float* cDrainCoef,
                          const float* riseCoef, const float* fallCoef,
                          const CTimingData& inputSlope, const CStatSlope& inputSlopeDerv,
                          CStatSlope& inSlopeDervCal, CTimingDataCoef& outslp, CLoadSens& sens);
void FinCalStatOutSlpCoef(float Rout, float Cout, const float* resCoef, const float* cDrainCoef,
                          const float* riseCoef, const float* fallCoef,
                          const CTimingData& inputSlope, const CStatSlope& inputSlopeDerv,
                          CStatSlope& inSlopeDervCal, CTimingDataCoef& outslp);

// Horowitz delays, their derivatives and the input-slope part.
void FinCalStatDlyCoef(float Rout, float Cout, const float* resCoef, const float* cDrainCoef,
                       const float* riseCoef, const float* fallCoef, const CTimingData& inputSlope,
                       const CStatSlope& inputSlopeDerv, CStatSlope& inDelayDervCal,
                       CTimingDataCoef& delay, CLoadSens& sens);
void FinCalStatDlyCoef(float Rout, float Cout, const float* resCoef, const float* cDrainCoef,
                       const float* riseCoef, const float* fallCoef, const CTimingData& inputSlope,
                       const CStatSlope& inputSlopeDerv, CStatSlope& inDelayDervCal,
                       CTimingDataCoef& delay);

// The nominal results of FinDelay alone (same arithmetic, no sensitivities), from
// the coefficient blocks FinDelay selects: the arc delay (mean of rise and fall,
// ps) and the output rise and fall transition times (ps).
void FinArcNominal(float lg, float tsi, float tox, float phiN, float phiP, float vdd, float cload,
                   float rload, const CTimingData& inputSlope, const float* resCoef,
                   const float* cDrainCoef, const float* riseCoef, const float* fallCoef,
                   float& delay, float& outTr, float& outTf);

// Leakage (ln nW, with its six device sensitivities) and dynamic switching power
// (W, activity 0.1) of one gate. cload: load capacitance driven (fF); freq: GHz x
// 1e-6; capCoefGrid: per-cell derivatives of the load capacitance; drvloc: the
// gate's grid cell. leak.power and leak.coefLeakage are set; dynamicCoefGrid
// gets the mean and, per cell, the twelve derivatives (added to what it holds).
void FinPower(const std::string& name, float lg, float tsi, float tox, float phiN, float phiP,
              float vdd, float temp, float freq, float cload, int size,
              CPowerLeakageDataCoef& leak, CGridPowerCoef& dynamicCoefGrid,
              const CGridPowerCoef& capCoefGrid, int drvloc);

// FinPower given the temperature-corrected LEAKAGEPOWER (8 values) and
// OUTPUTCAP (7 values) blocks.
void FinCalPowerData(float lg, float tsi, float tox, float phiN, float phiP, float vdd, float freq,
                     float cload, const float* leakCoef, const float* cDrainCoef,
                     CPowerLeakageDataCoef& leak, CGridPowerCoef& dynamicCoefGrid,
                     const CGridPowerCoef& capCoefGrid, int drvloc);
// The nominal results of FinCalPowerData alone: leak.power (ln nW) and the
// dynamic power mean (W).
void FinPowerNominal(float lg, float tsi, float tox, float phiN, float phiP, float vdd, float freq,
                     float cload, const float* leakCoef, const float* cDrainCoef, float& leakLn,
                     float& dynamic);
