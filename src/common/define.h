#pragma once
// Shared enumerations, constants and the process-parameter tables.
//
// Twelve correlated process parameters are indexed 0..11: the six device
// parameters, then wire width, wire thickness and dielectric height of metal
// group 1 (6..8) and of metal group 2 (9..11). A wire segment on layer L uses
// parameters 6 + 3*L, 7 + 3*L and 8 + 3*L.

// Number of spatially correlated process parameters.
constexpr int NUMPARA = 12;
// Number of device (transistor) parameters among them: indices 0..5.
constexpr int NUMDEVPARA = 6;
// Number of per-transistor independent parameters.
constexpr int NUMINDPARA = 2;
// Slots of the per-gate independent record (one per gate input pin).
constexpr int NUMINDSLOT = 4;

enum EnumPara {
  ENUMLGATE = 0,     // gate length, nm
  ENUMTSIGATE = 1,   // fin (silicon) thickness, nm
  ENUMTOXOGATE = 2,  // gate oxide thickness, nm
  ENUMPHINGATE = 3,  // n-type gate work function, eV
  ENUMPHIPGATE = 4,  // p-type gate work function, eV
  ENUMVDDGATE = 5,   // supply voltage, V
  ENUMWINT = 6,      // wire width, metal group 1
  ENUMTINT = 7,      // wire thickness, metal group 1
  ENUMHILD = 8       // inter-layer dielectric height, metal group 1
};

enum EnumIndPara {
  ENUMNOGATE = 0,
  ENUMNAGATE = 1
};

// Gate kinds (GateKind) and pin directions (PinDir) are in kinds.h; the output
// edges (DELAYTYPE) and coefficient blocks (COEFTYPE) of the FinFET models are
// declared with the models, in finfetlibrary.h.

// Corner selector values of a CCorner.
constexpr int PARATYPE_MEAN = 1;      // mean
constexpr int PARATYPE_PLUS3S = 2;    // mean + 3 sigma
constexpr int PARATYPE_MINUS3S = 3;   // mean - 3 sigma

// Process-parameter tables (defined in the corrmodel unit).
// ParaMean: nominal value (nm, eV, V; wire dimensions in the unit of MtlSpace).
// ParaVar: total variation as a fraction of the mean at three sigma.
// PercInter: share of the variance that is die-wide; the rest is spatial.
extern float ParaMean[NUMPARA];
extern float ParaVar[NUMPARA];
extern float PercInter[NUMPARA];
// Nominal values of the two independent parameters.
extern float IndParaMean[NUMINDPARA];
// Spacing to the neighbouring wire, metal group 1 and 2.
extern float MtlSpace[2];
// The corner a deterministic pass evaluates: a selector per parameter (0..11
// correlated, 12..13 independent), PARATYPE_MEAN, PARATYPE_PLUS3S or
// PARATYPE_MINUS3S. A value handed to the passes that read it; nothing global
// holds the present corner.
struct CCorner {
  int m_iType[NUMPARA + NUMINDPARA] = {};
  // Every selector at the mean: the nominal point.
  static CCorner Mean() {
    CCorner c;
    for (int& t : c.m_iType) t = PARATYPE_MEAN;
    return c;
  }
  int operator[](int p) const { return m_iType[p]; }
};
