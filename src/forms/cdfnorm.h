#pragma once
// Tabulated standard normal distribution: cdf[k] = Phi(k * 0.01) and
// pdf[k] = phi(k * 0.01) for k = 0..300 (arguments 0.00 .. 3.00).
#include <string>

#include "common/globals.h"

constexpr int NORMTBL_SIZE = 301;

extern float cdf[NORMTBL_SIZE];
extern float pdf[NORMTBL_SIZE];

// Load "norm01.table" / "pdfnorm01.table" from folder (a prefix ending in
// '/'). A missing file throws CError "can't find <name>" (status 1); a file
// that does not hold exactly 301 numbers throws a CError naming the file.
void readCdfN01(const std::string& folder = NormPath);
void readPdfN01(const std::string& folder = NormPath);
// Reads exactly NORMTBL_SIZE numbers from path into table.
void readNormTable(const std::string& path, const std::string& name, float* table);

// Cumulative distribution of N(mu, sigma^2) at a, interpolated linearly in the
// table; 0 below -3 sigma and 1 above +3 sigma.
float norm1v(float a, float mu, float sigma);
// Standard normal density at (a - mu) / sigma (not divided by sigma); 0
// beyond 3.
float pdfnorm1v(float a, float mu, float sigma);
