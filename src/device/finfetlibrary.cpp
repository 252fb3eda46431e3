#include "device/finfetlibrary.h"

#include <array>
#include <cassert>
#include <cmath>

#include "common/error.h"

namespace {

using DeviceRow = std::array<float, kDeviceCoefNum>;
using TempRow = std::array<float, kTempCoefNum>;
using SlopeRow = std::array<float, kSlopeCoefNum>;

// ---------------------------------------------------------------------------
// Device rows of the X1 cells.
//   [0..6]   INPUTCAP      c0, dLg, dTsi, dTox, dPhiN, dPhiP, dVdd   (fF)
//   [7..13]  OUTPUTCAP     same linear form                          (fF)
//   [14..20] OUTPUTRES     same linear form                          (kOhm)
//   [21..28] LEAKAGEPOWER  l0 + l1 Lg + l2 Tsi + l3 Tox + l4 PhiN
//                          + l5 PhiP^2 + l6 PhiP + l7 Vdd            (ln nW)
// The flip-flop row is the NAND row except for its own drain capacitance and a
// log-leakage constant larger by 1.7918 (a leakage exp(1.7918) = 6.0 times the
// NAND's).
// ---------------------------------------------------------------------------
constexpr DeviceRow kDeviceX1[kNumGateKinds] = {
    // NAND X1
    {-0.429218f, 0.00110074f, 0.00025319f, -0.0468536f, 0.0302461f, 0.077324f, 0.0359759f,
     0.512228f, -0.000390092f, 0.00115169f, -0.0329019f, -0.0899464f, -0.00676217f, 0.0153498f,
     -30.1429f, 0.5724f, -0.429307f, 1.94052f, 7.36748f, 0.0151099f, -4.06799f,
     808.8051f, -0.228173f, 0.387554f, 1.38538f, -32.6779f, 29.310833f, -279.60062f, 1.638377f},
    // NOT X1
    {0.161466f, -0.000271199f, 0.000385118f, -0.0732024f, -0.104634f, 0.0986029f, 0.0647455f,
     0.149351f, -0.000893338f, 0.0018558f, -0.0191105f, -0.0354367f, 0.0138763f, 0.0181924f,
     -17.7515f, 0.327995f, -0.235967f, 1.28265f, 4.1785f, 0.0158956f, -1.86731f,
     1478.2726f, -0.240096f, 0.407547f, 1.46384f, -30.607f, 59.19896f, -564.4683f, 1.6906247f},
    // NOR X1
    {0.099031694f, 0.00458655f, 0.0016864f, -0.218511f, -0.143213f, 0.209147f, 0.0688945f,
     0.727431f, -0.00291619f, 0.00261274f, -0.0239659f, -0.0729611f, -0.0574847f, 0.0153518f,
     -16.888039f, 0.34564f, -0.242083f, 1.2307f, 3.9529f, -0.00284909f, -1.87927f,
     2318.9663f, -0.235739f, 0.391533f, 1.46901f, -27.8907f, 96.807655f, -922.58527f, 1.6630586f},
    // DFF X1
    {-0.429218f, 0.00110074f, 0.00025319f, -0.0468536f, 0.0302461f, 0.077324f, 0.0359759f,
     0.083f, 0.0007f, 0.0014f, -0.0798f, -0.0597f, 0.0706f, 0.0513f,
     -30.1429f, 0.5724f, -0.429307f, 1.94052f, 7.36748f, 0.0151099f, -4.06799f,
     810.5969f, -0.228173f, 0.387554f, 1.38538f, -32.6779f, 29.310833f, -279.60062f, 1.638377f},
};

// ---------------------------------------------------------------------------
// Device rows X2..X16, derived from the X1 row of the same kind.
// A gate of size s is s X1 devices with their fins in parallel:
//  - input and drain capacitance (INPUTCAP, OUTPUTCAP) are s times the X1
//    capacitance, so the whole linear model, constant and sensitivities, is
//    multiplied by s;
//  - the output resistance (OUTPUTRES) is that of s parallel channels, 1/s
//    times the X1 resistance: the whole linear model is multiplied by 1/s;
//  - the leakage is s times the X1 leakage; the block models its logarithm, so
//    only the constant l0 gains ln(s) and the sensitivities stay.
// s is a power of two, so the capacitance and resistance rows are exact
// multiples of the X1 values; l0 + ln(s) is rounded once to single precision.
// The flip-flop rows follow the same rule from the DFF X1 row, so in every size
// they equal the NAND row except for the drain capacitance and l0 (+1.7918).
// ---------------------------------------------------------------------------
constexpr float kLnSize[kNumSizeRows] = {0.0f, 0.69314718f, 1.3862944f, 2.0794415f, 2.7725887f};
constexpr float kSizeOf[kNumSizeRows] = {1.0f, 2.0f, 4.0f, 8.0f, 16.0f};

constexpr DeviceRow ScaleDeviceRow(const DeviceRow& x1, int row) {
  DeviceRow out = x1;
  const float s = kSizeOf[row];
  for (int i = 0; i < 14; ++i) out[i] = x1[i] * s;           // INPUTCAP, OUTPUTCAP
  for (int i = 14; i < 21; ++i) out[i] = x1[i] * (1.0f / s);  // OUTPUTRES
  out[21] = x1[21] + kLnSize[row];                            // l0 += ln(s)
  return out;
}

struct DeviceTable {
  DeviceRow row[kNumGateKinds][kNumSizeRows];
};

constexpr DeviceTable BuildDeviceTable() {
  DeviceTable t{};
  for (int k = 0; k < kNumGateKinds; ++k)
    for (int r = 0; r < kNumSizeRows; ++r) t.row[k][r] = ScaleDeviceRow(kDeviceX1[k], r);
  return t;
}

constexpr DeviceTable kDevice = BuildDeviceTable();

// ---------------------------------------------------------------------------
// Temperature rows, [kind][log2 size]:
//   aIn, bIn, aOut, bOut, aRes, bRes    factors a*T + b of INPUTCAP, OUTPUTCAP, OUTPUTRES
//   q, l, c                             offset q*T^2 + l*T + c of the log-leakage
// T in K. DFF equals NAND except for the drain-capacitance factor (entries 2, 3).
// ---------------------------------------------------------------------------
constexpr TempRow kTemp[kNumGateKinds][kNumSizeRows] = {
    {  // NAND
     {0.00021108644f, 0.9179421f, 0.00016173912f, 0.9576613f, 0.0017476936f, 0.47923484f, -9.2289956e-05f, 0.09657637f, -20.574724f},
     {0.00040036245f, 0.85897803f, 5.7375662e-05f, 0.9851783f, 0.0017757677f, 0.4715599f, -9.227234e-05f, 0.0965441f, -20.566687f},
     {0.00020300402f, 0.94212437f, 0.00019582997f, 0.945677f, 0.001647035f, 0.50521344f, -9.5070085e-05f, 0.09923531f, -21.119806f},
     {0.00019816666f, 0.93396866f, 9.8164055e-05f, 0.9679422f, 0.0017447881f, 0.48212352f, -9.344103e-05f, 0.09762022f, -20.783415f},
     {0.0002462628f, 0.92377895f, 0.00017170557f, 0.9466016f, 0.001763644f, 0.47132373f, -9.346755e-05f, 0.09759839f, -20.774555f}},
    {  // NOT
     {0.0005240558f, 0.84391236f, -0.00012412293f, 1.0248153f, 0.0015622261f, 0.5348849f, -9.1483824e-05f, 0.09631318f, -20.567978f},
     {0.0003953634f, 0.8942359f, -0.0002788387f, 1.0843997f, 0.0015885548f, 0.52105755f, -9.127991e-05f, 0.09609471f, -20.521006f},
     {0.00026598477f, 0.9236223f, -4.3553104e-05f, 1.0111454f, 0.0015171908f, 0.54196095f, -9.466753e-05f, 0.099326365f, -21.182629f},
     {0.00027979066f, 0.915443f, -0.0003752575f, 1.109289f, 0.0017455113f, 0.47990412f, -9.279732e-05f, 0.09749786f, -20.80412f},
     {0.0003660431f, 0.888664f, -0.00019629418f, 1.051596f, 0.0015115238f, 0.5525978f, -9.273055e-05f, 0.09741307f, -20.784779f}},
    {  // NOR
     {0.0003857623f, 0.884848f, 0.00010197113f, 0.9632768f, 0.0015769679f, 0.5324476f, -9.183244e-05f, 0.09741126f, -20.86434f},
     {0.00029606707f, 0.9173313f, 1.198276e-05f, 0.98958963f, 0.0015546785f, 0.5345088f, -9.205944e-05f, 0.09758032f, -20.894545f},
     {0.0005431004f, 0.84233373f, 0.00013042118f, 0.96364367f, 0.0013744824f, 0.58603674f, -9.562715e-05f, 0.10088532f, -21.562f},
     {0.0004817689f, 0.8617491f, -7.566462e-05f, 1.0172589f, 0.0015107914f, 0.5503908f, -9.356591e-05f, 0.09895164f, -21.169147f},
     {0.00026047556f, 0.9225496f, -0.00020491386f, 1.0524918f, 0.0016916809f, 0.498204f, -9.344505e-05f, 0.09882011f, -21.140682f}},
    {  // DFF
     {0.00021108644f, 0.9179421f, 0.00018641278f, 0.9378017f, 0.0017476936f, 0.47923484f, -9.2289956e-05f, 0.09657637f, -20.574724f},
     {0.00040036245f, 0.85897803f, 0.00022886906f, 0.9220782f, 0.0017757677f, 0.4715599f, -9.227234e-05f, 0.0965441f, -20.566687f},
     {0.00020300402f, 0.94212437f, 0.000199417f, 0.94390064f, 0.001647035f, 0.50521344f, -9.5070085e-05f, 0.09923531f, -21.119806f},
     {0.00019816666f, 0.93396866f, 0.00014816536f, 0.95095545f, 0.0017447881f, 0.48212352f, -9.344103e-05f, 0.09762022f, -20.783415f},
     {0.0002462628f, 0.92377895f, 0.00020898417f, 0.93519026f, 0.001763644f, 0.47132373f, -9.346755e-05f, 0.09759839f, -20.774555f}},
};

// ---------------------------------------------------------------------------
// Slope rows, [kind NAND/NOT/NOR][RISETRANS/FALLTRANS][log2 size]:
//   k0, k1, k2   transition time S * ((k2 ln(tin / S + k1))^2 + k0), S = ln 9 * R * C
//   a, b         Horowitz delay R C sqrt(a + 2 b vth tin / (R C))
// tin is the input transition of the opposite edge. No table for flip-flops.
// ---------------------------------------------------------------------------
constexpr int kNumSlopeKinds = 3;
constexpr SlopeRow kSlope[kNumSlopeKinds][2][kNumSizeRows] = {
    {  // NAND
     {{1.0f, 0.6f, 0.6f, 1.0f, 0.8f}, {1.0f, 1.0f, 0.6f, 1.0f, 0.8f}, {1.0f, 0.8f, 0.5f, 0.9f, 0.7f},
      {0.9f, 0.9f, 0.6f, 1.0f, 0.7f}, {0.9f, 0.7f, 0.6f, 1.0f, 0.7f}},   // rise
     {{1.0f, 0.9f, 0.6f, 0.9f, 0.3f}, {1.0f, 0.8f, 0.6f, 1.0f, 0.2f}, {1.0f, 0.7f, 0.6f, 1.0f, 0.2f},
      {0.9f, 1.0f, 0.6f, 1.0f, 0.2f}, {0.9f, 0.9f, 0.6f, 1.0f, 0.1f}}},  // fall
    {  // NOT
     {{0.9f, 1.0f, 0.6f, 0.8f, 0.6f}, {0.8f, 1.0f, 0.6f, 0.7f, 0.5f}, {0.9f, 0.8f, 0.6f, 0.8f, 0.6f},
      {0.9f, 0.7f, 0.6f, 1.0f, 0.5f}, {0.8f, 1.0f, 0.6f, 1.0f, 0.5f}},   // rise
     {{1.0f, 0.8f, 0.6f, 1.0f, 0.4f}, {1.0f, 0.8f, 0.6f, 1.0f, 0.4f}, {0.9f, 1.0f, 0.6f, 1.0f, 0.3f},
      {0.9f, 1.0f, 0.6f, 1.0f, 0.3f}, {0.9f, 0.8f, 0.6f, 1.0f, 0.2f}}},  // fall
    {  // NOR
     {{0.8f, 0.8f, 0.6f, 0.5f, 0.4f}, {0.8f, 0.9f, 0.6f, 0.6f, 0.4f}, {0.8f, 0.8f, 0.7f, 0.7f, 0.4f},
      {0.8f, 0.7f, 0.7f, 1.0f, 0.3f}, {0.9f, 0.8f, 0.6f, 1.0f, 0.3f}},   // rise
     {{1.0f, 0.9f, 0.5f, 1.0f, 0.5f}, {1.0f, 0.7f, 0.6f, 1.0f, 0.5f}, {0.9f, 0.9f, 0.6f, 1.0f, 0.5f},
      {0.9f, 0.7f, 0.6f, 1.0f, 0.5f}, {0.9f, 0.6f, 0.6f, 1.0f, 0.5f}}},  // fall
};

// Device row of (kind, exact size), or null for a size without a row. Gate
// sizes are checked when the size file is read, so only 1, 2, 4, 8 and 16
// reach here.
const DeviceRow* FindDeviceRow(int kind, int size) {
  int row;
  switch (size) {
    case 1: row = 0; break;
    case 2: row = 1; break;
    case 4: row = 2; break;
    case 8: row = 3; break;
    case 16: row = 4; break;
    default:
      assert(!"gate size must be 1, 2, 4, 8 or 16");
      return nullptr;
  }
  assert(kind >= 0 && kind < kNumGateKinds);
  if (kind < 0 || kind >= kNumGateKinds) return nullptr;
  return &kDevice.row[kind][row];
}

// Row of the temperature and slope tables for size, or -1 outside them.
int TableRow(int size) {
  const int row = SizeLog2(size);
  assert(row >= 0 && row < kNumSizeRows && "gate size outside 1..31");
  return (row >= 0 && row < kNumSizeRows) ? row : -1;
}

// First entry and length of a block in the device row.
void DeviceBlock(COEFTYPE coefType, int& first, int& count) {
  switch (coefType) {
    case INPUTCAP: first = 0; count = kLinearCoefNum; return;
    case OUTPUTCAP: first = 7; count = kLinearCoefNum; return;
    case OUTPUTRES: first = 14; count = kLinearCoefNum; return;
    case LEAKAGEPOWER: first = 21; count = kLeakageCoefNum; return;
  }
  first = 0;
  count = 0;
}

}  // namespace

GateKind GateKindOf(const std::string& celltype) {
  if (const auto kind = FindGateKind(celltype)) return *kind;
  throw CError("cell type " + Excerpt(celltype) + " has no FinFET gate model; expected NAND, NOT, NOR or DFF");
}

int SizeLog2(int size) {
  if (size < 1) return -1;
  return static_cast<int>(std::log(static_cast<double>(size)) / 0.6931471805599453);
}

void parameterReadAll(int size, const std::string& celltype, float* coefData) {
  const DeviceRow* row = FindDeviceRow(static_cast<int>(GateKindOf(celltype)), size);
  if (!row) return;
  for (int i = 0; i < kDeviceCoefNum; ++i) coefData[i] = (*row)[i];
}

void parameterSelect(int size, const std::string& celltype, COEFTYPE coefType, float* outarr) {
  const DeviceRow* row = FindDeviceRow(static_cast<int>(GateKindOf(celltype)), size);
  if (!row) return;
  int first, count;
  DeviceBlock(coefType, first, count);
  for (int i = 0; i < count; ++i) outarr[i] = (*row)[first + i];
}

void tempCoefRead(int size, const std::string& celltype, float* coefData) {
  const int kind = static_cast<int>(GateKindOf(celltype));
  const int row = TableRow(size);
  if (row < 0 || kind < 0 || kind >= kNumGateKinds) return;
  for (int i = 0; i < kTempCoefNum; ++i) coefData[i] = kTemp[kind][row][i];
}

void tempCoefSelect(int size, const std::string& celltype, COEFTYPE coefType, float* outarr) {
  const int kind = static_cast<int>(GateKindOf(celltype));
  const int row = TableRow(size);
  if (row < 0 || kind < 0 || kind >= kNumGateKinds) return;
  const TempRow& t = kTemp[kind][row];
  switch (coefType) {
    case INPUTCAP: outarr[0] = t[0]; outarr[1] = t[1]; break;
    case OUTPUTCAP: outarr[0] = t[2]; outarr[1] = t[3]; break;
    case OUTPUTRES: outarr[0] = t[4]; outarr[1] = t[5]; break;
    case LEAKAGEPOWER: outarr[0] = t[6]; outarr[1] = t[7]; outarr[2] = t[8]; break;
  }
}

void parameterSelectTemp(int size, float temperature, const std::string& celltype,
                         COEFTYPE coefType, float* outarr) {
  // One kind lookup: this runs for every gate evaluation.
  const int kind = static_cast<int>(GateKindOf(celltype));
  const DeviceRow* dev = FindDeviceRow(kind, size);
  const int row = TableRow(size);
  if (!dev || row < 0) return;
  int first, count;
  DeviceBlock(coefType, first, count);
  const float* raw = dev->data() + first;
  const TempRow& t = kTemp[kind][row];
  if (coefType == LEAKAGEPOWER) {
    // Temperature shifts the log-leakage constant only:
    // offset = q T^2 + (l T) + c, T^2 and the sum in double precision.
    const float offset = static_cast<float>(
        static_cast<double>(t[6]) * (static_cast<double>(temperature) * temperature) +
        static_cast<double>(t[7] * temperature) + static_cast<double>(t[8]));
    outarr[0] = raw[0] + offset;
    for (int i = 1; i < kLeakageCoefNum; ++i) outarr[i] = raw[i];
  } else {
    // The whole linear model, constant and sensitivities, scales with a T + b.
    const int a = 2 * static_cast<int>(coefType);
    const float factor = t[a] * temperature + t[a + 1];
    for (int i = 0; i < kLinearCoefNum; ++i) outarr[i] = raw[i] * factor;
  }
}

void slopeCoefSelect(int size, const std::string& celltype, DELAYTYPE delayType, float* outarr) {
  const int kind = static_cast<int>(GateKindOf(celltype));
  const int row = TableRow(size);
  if (kind < 0 || kind >= kNumSlopeKinds || row < 0) return;  // no slope table for DFF
  const int edge = delayType == FALLTRANS ? 1 : 0;
  for (int i = 0; i < kSlopeCoefNum; ++i) outarr[i] = kSlope[kind][edge][row][i];
}
