#pragma once
// Standard normal draws from the C library's random() (never seeded, so every run
// repeats the same sequence) and independent parameter values clipped at three
// standard deviations. The samplers of the Monte Carlo runs and the per-wire
// independent draw of the interconnect share these, so both consume the one
// random() stream in the same way.

// size standard normal values by Box-Muller on random() / 2^31; an odd size
// still draws a whole pair.
void GenN01(float* z, int size);
// Consumes exactly the random() values GenN01(z, size) would, without making
// normals: a process that leaves some draws to another one advances the stream.
void SkipN01(int size);

// Keeps a sample within three standard deviations of its mean (single precision).
inline float Clip3Sigma(float x, float mu, float s) {
  const float lo = mu - 3.0f * s;
  const float hi = mu + 3.0f * s;
  if (x < lo) return lo;
  if (x > hi) return hi;
  return x;
}

// Independent values x[i] = mu[i] + z * s[i], clipped into mu[i] -/+ 3 s[i].
// Note the argument order: sigmas before means.
void SampleIndependent(float* x, const float* s, const float* mu, int size);
