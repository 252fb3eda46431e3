/*
 * Turns the shared random stream into normal values and clipped parameter samples.
 * SampleIndependent draws through GenN01, and SkipN01 must mirror GenN01's consumption, so a
 * change to the drawing in one needs the same change in the other.
 */
#include "variation/normaldraw.h"
#include "common/randstream.h"

#include <cmath>
#include <cstdlib>
#include <vector>

void GenN01(float* z, int size) {
  if (size <= 0) return;
  const int m = size + (size & 1);
  std::vector<float> u(static_cast<std::size_t>(m));
  for (int i = 0; i < m; ++i) {
    // Zero is redrawn because log(0) would make the radius infinite.
    do {
      u[i] = static_cast<float>(DrawRandom()) / 2147483648.0f;  // exact: divides by 2^31
    } while (u[i] == 0.0f);
  }
  // Box-Muller in double precision; the angle factor is 6.2831852, not exactly 2 pi,
  // which the stored sample sequences depend on.
  for (int i = 0; i < m; i += 2) {
    const double r = std::sqrt(-2.0 * std::log(static_cast<double>(u[i])));
    z[i] = static_cast<float>(r * std::sin(6.2831852 * u[i + 1]));
    // For odd size the cosine half of the last pair is dropped: size 3 draws 4 uniforms and writes
    // 3 values.
    if (i + 1 < size) z[i + 1] = static_cast<float>(r * std::cos(6.2831852 * u[i + 1]));
  }
}

void SampleIndependent(float* x, const float* s, const float* mu, int size) {
  if (size <= 0) return;
  std::vector<float> z(static_cast<std::size_t>(size));
  GenN01(z.data(), size);
  for (int i = 0; i < size; ++i) x[i] = Clip3Sigma(mu[i] + z[i] * s[i], mu[i], s[i]);
}

void SkipN01(int size) {
  if (size <= 0) return;
  const int m = size + (size & 1);
  // Zeros don't count towards m, just as GenN01 redraws them.
  for (int i = 0; i < m; ++i)
    while (DrawRandom() == 0) {
    }
}
