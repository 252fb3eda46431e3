#pragma once
// Timing records of a gate arc and a pin. Times in ps, resistances in kOhm,
// voltages in V.
#include "common/define.h"
#include "forms/delaypc.h"
#include "forms/inddatacoef.h"

// Nominal timing of a gate arc.
class CTimingData {
 public:
  float Delay = 0.0f;
  float Tr = 0.0f;      // rise transition time
  float Tf = 0.0f;      // fall transition time
  float resPre = 0.0f;  // drive resistance of the stage that produced the transition
};

// Nominal timing with sensitivities, filled by the gate models.
class CTimingDataCoef : public CTimingData {
 public:
  float CoefTr[NUMPARA] = {};  // derivatives of the rise value per parameter
  float CoefTf[NUMPARA] = {};  // derivatives of the fall value per parameter
  CIndDataCoef CoefIndTr;
  CIndDataCoef CoefIndTf;
  float Rn = 0.0f;   // pull-down drive resistance
  float Rp = 0.0f;   // pull-up drive resistance
  float Vtn = 0.0f;  // n-type threshold voltage
  float Vtp = 0.0f;  // p-type threshold voltage
};

// Statistical transition times at a pin.
class CStatSlope {
 public:
  float resPre = 0.0f;
  CDelayPC m_RiseTime;
  CDelayPC m_FallTime;
};

// Statistical timing of a gate arc.
class CStatTimingData {
 public:
  CDelayPC m_Delay;
  CDelayPC m_RiseTime;
  CDelayPC m_FallTime;
};

// Means and sigmas at a pin (ps) that a statistical pass keeps for the path
// reports when the engine records them: the wire delay from the net's driver
// to the pin and the arrival there; at a gate input pin also the pin's arc
// delay (the average of the rise and fall arcs), the candidate arrival at the
// output through the pin (arrival + arc), the sigma of the output arrival
// minus that candidate (the statistical maximum's part, from the covariance of
// the two forms) and the mean rise and fall input transition times.
struct CPinTimingRecord {
  float wireMean = 0.0f, wireSigma = 0.0f;
  float arrMean = 0.0f, arrSigma = 0.0f;
  float arcMean = 0.0f, arcSigma = 0.0f;
  float candMean = 0.0f, candSigma = 0.0f;
  float maxSigma = 0.0f;
  float inRise = 0.0f, inFall = 0.0f;
};
