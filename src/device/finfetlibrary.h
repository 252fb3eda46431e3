#pragma once
// Built-in coefficient tables of the fitted FinFET gate models and their
// selection by gate kind, drive size and temperature.
//
// Three families of single-precision tables, one set per gate kind:
//  - device rows (29 values per kind and size): linear models of the input pin
//    capacitance (fF), the output drain capacitance (fF), the output resistance
//    (kOhm) in the six device parameters Lg (nm), Tsi (nm), Tox (nm), PhiN (eV),
//    PhiP (eV), Vdd (V), and the natural logarithm of the leakage (ln nW), which
//    is quadratic in PhiP;
//  - temperature rows (9 values per kind and size): a factor a*T + b on each
//    linear block and an offset q*T^2 + l*T + c on the log-leakage constant;
//  - slope rows (5 values per kind, output edge and size): k0, k1, k2 of the
//    transition-time formula and a, b of the Horowitz delay formula.
#include <string>

#include "common/kinds.h"

enum DELAYTYPE { RISETRANS = 0, FALLTRANS = 1 };
enum COEFTYPE { INPUTCAP = 0, OUTPUTCAP = 1, OUTPUTRES = 2, LEAKAGEPOWER = 3 };

constexpr int kNumSizeRows = 5;        // sizes 1, 2, 4, 8, 16
constexpr int kDeviceCoefNum = 29;     // one device row
constexpr int kLinearCoefNum = 7;      // c0 + six sensitivities
constexpr int kLeakageCoefNum = 8;     // l0..l7
constexpr int kTempCoefNum = 9;        // one temperature row
constexpr int kSlopeCoefNum = 5;       // k0, k1, k2, a, b

// Gate kind of a cell type, matched exactly: "NAND", "NOT", "NOR" or "DFF"
// (GateKind, common/kinds.h). Any other name throws CError naming the cell type
// and the kinds. Reads constant data only, so any thread may call it. Every
// function below takes the cell type and looks its kind up here.
GateKind GateKindOf(const std::string& celltype);

// Row of the temperature and slope tables: the integer part of log2(size),
// computed as ln(size) / ln 2 in double precision. -1 for size < 1.
int SizeLog2(int size);

// The 29-value device row of (kind, size) into coefData[0..28]. Sizes other than
// 1, 2, 4, 8 and 16 have no row: nothing is written.
void parameterReadAll(int size, const std::string& celltype, float* coefData);

// One block of the device row: 7 values for INPUTCAP, OUTPUTCAP, OUTPUTRES,
// 8 values for LEAKAGEPOWER. Nothing is written for sizes without a row.
void parameterSelect(int size, const std::string& celltype, COEFTYPE coefType, float* outarr);

// The 9-value temperature row SizeLog2(size) of the kind.
void tempCoefRead(int size, const std::string& celltype, float* coefData);

// Entries (0,1), (2,3), (4,5) of the temperature row for the three linear blocks,
// entries (6,7,8) for LEAKAGEPOWER.
void tempCoefSelect(int size, const std::string& celltype, COEFTYPE coefType, float* outarr);

// The temperature-corrected block (what every model uses): linear blocks are
// scaled as a whole by t0*T + t1; the log-leakage constant l0 is shifted by
// t0*T^2 + t1*T + t2 (summed in double precision), its sensitivities unchanged.
void parameterSelectTemp(int size, float temperature, const std::string& celltype,
                         COEFTYPE coefType, float* outarr);

// The 5-value slope row SizeLog2(size) of (kind, output edge): k0, k1, k2, a, b.
// Flip-flops have no slope table: nothing is written for DFF.
void slopeCoefSelect(int size, const std::string& celltype, DELAYTYPE delayType, float* outarr);
