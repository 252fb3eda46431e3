// Throughput of the FinFET gate models as the analyses call them: the
// device-only delay (corner and Monte Carlo runs, once per pin and sample), the
// statistical delay with a load over a few cells and input transition forms
// over a 16 x 16 grid (statistical engine, once per pin), the power model and
// the input capacitance. Prints nanoseconds per call.
#include <chrono>
#include <cstdio>
#include <vector>

#include "common/define.h"
#include "device/gatemodel.h"
#include "forms/sensitivity.h"
#include "forms/powerpc.h"
#include "forms/timingdata.h"

namespace {

volatile float g_sink;

template <class F>
void Run(const char* name, int n, F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) f(i);
  const auto t1 = std::chrono::steady_clock::now();
  const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
  std::printf("%-36s %10.1f ns/call  (%d calls)\n", name, ns, n);
}

}  // namespace

int main() {
  const char* kinds[] = {"NAND", "NOT", "NOR"};
  const int sizes[] = {1, 2, 4, 8, 16};
  const int n = 200000;

  Run("GetFinGateInCap", n, [&](int i) {
    g_sink = GetFinGateInCap(20.0f + 0.001f * (i % 7), 10.0f, 1.0f, 4.4f, 4.8f, 0.9f, 300.0f,
                             kinds[i % 3], sizes[i % 5]);
  });

  CTimingData in;
  in.Tr = 12.0f;
  in.Tf = 15.0f;
  const CStatSlope noForm;
  Run("FinDelay device-only", n, [&](int i) {
    CStatSlope dDly, dSlp;
    CTimingDataCoef delay, outslp;
    FinDelay(kinds[i % 3], 20.0f, 10.0f, 1.0f, 4.4f, 4.8f, 0.9f, 300.0f, 2.0f + 0.01f * (i % 5),
             0.3f, in, noForm, dDly, dSlp, sizes[i % 5], delay, outslp);
    g_sink = delay.Delay;
  });

  CStatSlope form;
  form.m_RiseTime.m_vCoefPC.assign(NUMPARA, CoefRow(256, 0.01f));
  form.m_FallTime.m_vCoefPC.assign(NUMPARA, CoefRow(256, 0.02f));
  CStatSlope dDly, dSlp;
  Run("FinDelay statistical, 16x16 forms", n / 10, [&](int i) {
    CTimingDataCoef delay, outslp;
    CLoadSens dlySens, slpSens;
    FinDelay(kinds[i % 3], 20.0f, 10.0f, 1.0f, 4.4f, 4.8f, 0.9f, 300.0f, 4.0f, 0.5f, in, form, dDly,
             dSlp, sizes[i % 5], delay, outslp, dlySens, slpSens);
    g_sink = delay.Delay;
  });

  CGridPowerCoef cap;
  float d[NUMPARA] = {0.01f, 0.02f, 0.0f, 0.0f, 0.0f, 0.03f, 0.1f, 0.1f, 0.1f, 0.0f, 0.0f, 0.0f};
  cap.InsertCoef(3, d);
  cap.InsertCoef(17, d);
  Run("FinPower", n, [&](int i) {
    CPowerLeakageDataCoef leak;
    CGridPowerCoef dyn;
    FinPower(kinds[i % 3], 20.0f, 10.0f, 1.0f, 4.4f, 4.8f, 0.9f, 300.0f, 1e-6f, 3.0f, sizes[i % 5],
             leak, dyn, cap, 17);
    g_sink = leak.power;
  });
  return 0;
}
