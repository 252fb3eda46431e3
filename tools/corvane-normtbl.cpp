// Writes the two standard normal tables read by the analysis:
//   norm01.table     Phi(k * 0.01), k = 0..300
//   pdfnorm01.table  phi(k * 0.01), k = 0..300
// one value a line with 10 significant digits, into the folder given as the
// first argument (default: the current folder).
#include <cmath>
#include <cstdio>
#include <string>

namespace {
bool WriteTable(const std::string& path, bool density) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "%s: cannot open for writing\n", path.c_str());
    return false;
  }
  const double invSqrt2 = 1.0 / std::sqrt(2.0);
  const double invSqrt2Pi = 1.0 / std::sqrt(2.0 * M_PI);
  for (int k = 0; k <= 300; ++k) {
    const double x = k * 0.01;
    const double v = density ? invSqrt2Pi * std::exp(-0.5 * x * x) : 0.5 * std::erfc(-x * invSqrt2);
    std::fprintf(f, "%.10g\n", v);
  }
  const bool ok = std::fclose(f) == 0;
  if (!ok) std::fprintf(stderr, "%s: write failed\n", path.c_str());
  return ok;
}
}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : ".";
  if (argc > 2) {
    std::fprintf(stderr, "usage: corvane-normtbl [<output folder>]\n");
    return 2;
  }
  if (!dir.empty() && dir.back() != '/') dir += '/';
  if (!WriteTable(dir + "norm01.table", false)) return 1;
  if (!WriteTable(dir + "pdfnorm01.table", true)) return 1;
  return 0;
}
