/*
 * Loads two tables of the standard normal from text files and answers distribution and density
 * queries from them. readCdfN01 and readPdfN01 fill the global arrays through readNormTable and
 * must run before norm1v and pdfnorm1v, which reduce their arguments to t = (a - mu) / sigma,
 * settle NaN and the tails, and leave the rest to Interp.
 */
#include "forms/cdfnorm.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/error.h"
#include "common/text_file.h"

float cdf[NORMTBL_SIZE];
float pdf[NORMTBL_SIZE];

void readNormTable(const std::string& path, const std::string& name, float* table) {
  std::ifstream in(path);
  if (!in) throw CError("can't find " + name, 1, ErrStream::Out, path, 0);
  std::string line;
  int lineNo = 0;
  int count = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    std::istringstream tokens(line);
    std::string tok;
    while (tokens >> tok) {
      const char* s = tok.c_str();
      char* end = nullptr;
      errno = 0;
      const double v = std::strtod(s, &end);
      if (end == s || *end != '\0' || !std::isfinite(v))
        ThrowAt(path, lineNo, "expected a number, found " + Excerpt(tok));
      // Tested before the store, so a 302nd number throws instead of writing past the table; the
      // entries already stored stay overwritten.
      if (count >= NORMTBL_SIZE)
        ThrowAt(path, lineNo,
                "expected " + std::to_string(NORMTBL_SIZE) + " numbers, found more");
      table[count++] = static_cast<float>(v);
    }
  }
  CheckReadThrough(in, path, "a normal table");
  if (count != NORMTBL_SIZE)
    ThrowAt(path, 0,
            "expected " + std::to_string(NORMTBL_SIZE) + " numbers, found " + std::to_string(count));
}

void readCdfN01(const std::string& folder) { readNormTable(folder + "norm01.table", "norm01.table", cdf); }

void readPdfN01(const std::string& folder) {
  readNormTable(folder + "pdfnorm01.table", "pdfnorm01.table", pdf);
}

namespace {
// Linear interpolation in a table at |t| <= 3, tabulated every 0.01. Returns
// the value at |t|; u is t / 0.01 and i its integer part.
inline float Interp(const float* table, float t) {
  const float u = static_cast<float>(static_cast<double>(t) / 0.01);
  const int i = static_cast<int>(u);
  const float at = std::fabs(t);
  if (u == static_cast<float>(i)) return table[i < 0 ? -i : i];
  int lo = i < 0 ? -i : i;
  int hi = lo + 1;
  if (hi > NORMTBL_SIZE - 1) {  // |t| a rounding step below 3.00
    hi = NORMTBL_SIZE - 1;
    lo = hi - 1;
  }
  // For t = -1.234, u is about -123.4, so lo = 123, hi = 124 and the result is about 0.6 *
  // table[123] + 0.4 * table[124].
  const float slope = (table[hi] - table[lo]) / 0.01f;
  return table[hi] - (static_cast<float>(hi) * 0.01f - at) * slope;
}
}  // namespace

float norm1v(float a, float mu, float sigma) {
  const float t = (a - mu) / sigma;
  // a == mu with sigma 0 gives NaN, which would pass both range tests and has no defined
  // conversion to int in Interp.
  if (std::isnan(t)) return t;
  if (t < -3.0f) return 0.0f;
  if (t > 3.0f) return 1.0f;
  const float v = Interp(cdf, t);
  // Reflection for negative t: t = -1 gives 1 - cdf[100].
  return t >= 0.0f ? v : 1.0f - v;
}

float pdfnorm1v(float a, float mu, float sigma) {
  const float t = (a - mu) / sigma;
  if (std::isnan(t)) return t;
  if (t < -3.0f || t > 3.0f) return 0.0f;
  // The density is even, so the value at |t| needs no reflection.
  return Interp(pdf, t);
}
