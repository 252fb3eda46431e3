// Coefficient tables: kind lookup, block selection, temperature correction and
// the derivation of the X2..X16 device rows from the X1 rows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/error.h"
#include "device/finfetlibrary.h"

namespace {

const char* const kKinds[] = {"NAND", "NOT", "NOR", "DFF"};
const int kSizes[] = {1, 2, 4, 8, 16};

class FinfetLibrary : public ::testing::Test {};

// The kind lookup needs no start-up step: the four
// names match exactly, anything else is refused, and a refused name is not
// remembered (a second lookup refuses it again).
TEST(FinfetKinds, ExactNamesOnlyAndUnknownCellTypesAreRefused) {
  const struct {
    const char* name;
    GateKind kind;
  } known[] = {{"NAND", GateKind::Nand}, {"NOT", GateKind::Not}, {"NOR", GateKind::Nor}, {"DFF", GateKind::Dff}};
  for (const auto& k : known) {
    EXPECT_EQ(GateKindOf(k.name), k.kind) << k.name;
    EXPECT_STREQ(GateKindName(k.kind), k.name);
  }
  for (const char* name : {"AND", "SDFF", "DFFX", "dff", "Nand", "NAND ", "unknown", ""}) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        GateKindOf(name);
        ADD_FAILURE() << name << " was given a kind";
      } catch (const CError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "cell type \"" + std::string(name) + "\" has no FinFET gate model; expected NAND, NOT, NOR or DFF");
      }
    }
  }
  // The models refuse an unknown cell type instead of using another kind's row.
  float row[kDeviceCoefNum];
  EXPECT_THROW(parameterReadAll(4, "AND", row), CError);
}

TEST_F(FinfetLibrary, LeakageBlockOfNandAndDff) {
  const float nand[8] = {808.8051f, -0.228173f, 0.387554f, 1.38538f,
                         -32.6779f, 29.310833f, -279.60062f, 1.638377f};
  float out[8];
  parameterSelect(1, "NAND", LEAKAGEPOWER, out);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], nand[i]) << i;
  parameterSelect(1, "DFF", LEAKAGEPOWER, out);
  EXPECT_EQ(out[0], 810.5969f);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(out[i], nand[i]) << i;
}

TEST_F(FinfetLibrary, BlocksAreSlicesOfTheDeviceRow) {
  const COEFTYPE types[] = {INPUTCAP, OUTPUTCAP, OUTPUTRES, LEAKAGEPOWER};
  const int first[] = {0, 7, 14, 21};
  for (const char* kind : kKinds)
    for (int size : kSizes) {
      float row[kDeviceCoefNum];
      parameterReadAll(size, kind, row);
      for (int b = 0; b < 4; ++b) {
        float blk[8];
        parameterSelect(size, kind, types[b], blk);
        const int n = types[b] == LEAKAGEPOWER ? 8 : 7;
        for (int i = 0; i < n; ++i) EXPECT_EQ(blk[i], row[first[b] + i]) << kind << size << b;
      }
    }
}

TEST_F(FinfetLibrary, TemperatureRowsAreSelectedByLog2OfSize) {
  float t[kTempCoefNum];
  tempCoefRead(8, "NAND", t);
  EXPECT_EQ(t[0], 0.00019816666f);
  EXPECT_EQ(t[8], -20.783415f);
  tempCoefRead(16, "NOR", t);
  EXPECT_EQ(t[1], 0.9225496f);
  tempCoefRead(1, "NOT", t);
  EXPECT_EQ(t[2], -0.00012412293f);
  // DFF differs from NAND in the drain-capacitance factor only.
  for (int size : kSizes) {
    float n[kTempCoefNum], d[kTempCoefNum];
    tempCoefRead(size, "NAND", n);
    tempCoefRead(size, "DFF", d);
    for (int i = 0; i < kTempCoefNum; ++i) {
      if (i == 2 || i == 3) continue;
      EXPECT_EQ(n[i], d[i]) << size << " " << i;
    }
    EXPECT_NE(n[2], d[2]);
  }
  float s[3];
  tempCoefSelect(4, "NOR", OUTPUTRES, s);
  EXPECT_EQ(s[0], 0.0013744824f);
  EXPECT_EQ(s[1], 0.58603674f);
  tempCoefSelect(4, "NOR", LEAKAGEPOWER, s);
  EXPECT_EQ(s[0], -9.562715e-05f);
  EXPECT_EQ(s[2], -21.562f);
  EXPECT_EQ(SizeLog2(1), 0);
  EXPECT_EQ(SizeLog2(8), 3);
  EXPECT_EQ(SizeLog2(16), 4);
}

TEST_F(FinfetLibrary, TemperatureCorrection) {
  const COEFTYPE types[] = {INPUTCAP, OUTPUTCAP, OUTPUTRES};
  for (const char* kind : kKinds)
    for (int size : kSizes) {
      float tr[kTempCoefNum];
      tempCoefRead(size, kind, tr);
      for (int b = 0; b < 3; ++b) {
        float raw[7], t[2], at0[7], at300[7];
        parameterSelect(size, kind, types[b], raw);
        tempCoefSelect(size, kind, types[b], t);
        parameterSelectTemp(size, 0.0f, kind, types[b], at0);
        parameterSelectTemp(size, 300.0f, kind, types[b], at300);
        const float f = t[0] * 300.0f + t[1];
        for (int i = 0; i < 7; ++i) {
          EXPECT_EQ(at0[i], raw[i] * t[1]);
          EXPECT_EQ(at300[i], raw[i] * f);
        }
      }
      float raw[8], at0[8], at300[8];
      parameterSelect(size, kind, LEAKAGEPOWER, raw);
      parameterSelectTemp(size, 0.0f, kind, LEAKAGEPOWER, at0);
      parameterSelectTemp(size, 300.0f, kind, LEAKAGEPOWER, at300);
      EXPECT_EQ(at0[0], raw[0] + tr[8]);
      const double off = double(tr[6]) * 90000.0 + double(tr[7] * 300.0f) + double(tr[8]);
      EXPECT_EQ(at300[0], raw[0] + float(off));
      for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(at0[i], raw[i]);
        EXPECT_EQ(at300[i], raw[i]);
      }
    }
  // Leakage offset of NAND X1 at 300 K.
  float t[3];
  tempCoefSelect(1, "NAND", LEAKAGEPOWER, t);
  const double off = double(t[0]) * 90000.0 + double(t[1] * 300.0f) + double(t[2]);
  EXPECT_NEAR(off, 0.0921, 5e-5);
}

// Sizes 2..16 are s parallel X1 devices: capacitances times s, resistance over
// s, log-leakage constant plus ln s; every sensitivity of the leakage unchanged.
TEST_F(FinfetLibrary, LargerSizesScaleFromX1) {
  for (const char* kind : kKinds) {
    float x1[kDeviceCoefNum];
    parameterReadAll(1, kind, x1);
    for (int size : kSizes) {
      float row[kDeviceCoefNum];
      parameterReadAll(size, kind, row);
      const float s = float(size);
      for (int i = 0; i < 14; ++i) EXPECT_EQ(row[i], x1[i] * s) << kind << size << " " << i;
      for (int i = 14; i < 21; ++i) EXPECT_EQ(row[i], x1[i] / s) << kind << size << " " << i;
      EXPECT_EQ(row[21], x1[21] + static_cast<float>(std::log(double(size)))) << kind << size;
      for (int i = 22; i < 29; ++i) EXPECT_EQ(row[i], x1[i]) << kind << size << " " << i;
    }
  }
  // In every size the flip-flop row is the NAND row except the drain capacitance
  // and a log-leakage constant larger by about 1.7917.
  for (int size : kSizes) {
    float n[kDeviceCoefNum], d[kDeviceCoefNum];
    parameterReadAll(size, "NAND", n);
    parameterReadAll(size, "DFF", d);
    for (int i = 0; i < 29; ++i) {
      if ((i >= 7 && i <= 13) || i == 21) continue;
      EXPECT_EQ(n[i], d[i]) << size << " " << i;
    }
    EXPECT_NEAR(d[21] - n[21], 1.7917, 2e-4);
    EXPECT_EQ(d[7], 0.083f * float(size));
  }
}

TEST_F(FinfetLibrary, SlopeRows) {
  struct Case {
    const char* kind;
    DELAYTYPE edge;
    int size;
    float row[5];
  } cases[] = {
      {"NAND", RISETRANS, 1, {1, 0.6f, 0.6f, 1, 0.8f}},
      {"NAND", FALLTRANS, 16, {0.9f, 0.9f, 0.6f, 1, 0.1f}},
      {"NOT", RISETRANS, 2, {0.8f, 1, 0.6f, 0.7f, 0.5f}},
      {"NOT", FALLTRANS, 4, {0.9f, 1, 0.6f, 1, 0.3f}},
      {"NOR", RISETRANS, 8, {0.8f, 0.7f, 0.7f, 1, 0.3f}},
      {"NOR", FALLTRANS, 16, {0.9f, 0.6f, 0.6f, 1, 0.5f}},
  };
  for (const Case& c : cases) {
    float out[5];
    slopeCoefSelect(c.size, c.kind, c.edge, out);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], c.row[i]) << c.kind << c.size << " " << i;
  }
  // No slope table for flip-flops: the caller's array is untouched.
  float out[5] = {-1, -1, -1, -1, -1};
  slopeCoefSelect(1, "DFF", RISETRANS, out);
  for (float v : out) EXPECT_EQ(v, -1.0f);
}

TEST_F(FinfetLibrary, SizeWithoutDeviceRowWritesNothing) {
  float row[kDeviceCoefNum];
  for (float& v : row) v = -7.0f;
  // Sizes are checked on reading, so in a debug build this is an assertion.
  EXPECT_DEBUG_DEATH(parameterReadAll(3, "NAND", row), "gate size");
  EXPECT_DEBUG_DEATH(parameterSelectTemp(5, 300.0f, "NOR", INPUTCAP, row), "gate size");
  for (float v : row) EXPECT_EQ(v, -7.0f);
}

}  // namespace
