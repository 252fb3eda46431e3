// Prints the nominal capacitances the preparation flow's drive sizing works with, from
// the analyser's own models at the mean process parameters:
//   CIN <kind> <size> <fF>   input pin capacitance of NAND, NOR, NOT (sizes 1, 2, 4, 8, 16)
//                            and DFF (size 1)
//   WIRE <layer> <fF>        wire capacitance per placement unit of routed length on the
//                            layer of vertical (M1) and of horizontal (M2) tree edges
//   PO <fF>                  the fixed load of a primary output
// Usage: corvane-captable [temperature K, default 300]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/define.h"
#include "device/gatemodel.h"
#include "interconnect/tree.h"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: corvane-captable [temperature K]\n");
    return 2;
  }
  float temp = 300.0f;
  if (argc == 2) {
    char* end = nullptr;
    temp = std::strtof(argv[1], &end);
    if (end == argv[1] || *end != '\0' || !(temp > 0.0f)) {
      std::fprintf(stderr, "corvane-captable: temperature \"%s\": expected a positive number\n",
                   argv[1]);
      return 2;
    }
  }
  const float* m = ParaMean;
  for (const char* kind : {"NAND", "NOR", "NOT"})
    for (int size : {1, 2, 4, 8, 16})
      std::printf("CIN %s %d %.6g\n", kind, size,
                  GetFinGateInCap(m[0], m[1], m[2], m[3], m[4], m[5], temp, kind, size));
  std::printf("CIN DFF 1 %.6g\n", GetFinGateInCap(m[0], m[1], m[2], m[3], m[4], m[5], temp, "DFF", 1));
  // Segmented tree lengths are 0.1 x placement units; wire parameters 6..8 belong to
  // metal group 1 (vertical edges), 9..11 to metal group 2 (horizontal edges).
  for (int layer = 0; layer < 2; ++layer) {
    float res = 0.0f, cap = 0.0f;
    const int p = 6 + 3 * layer;
    CalWireRC(0.1f, m[p], m[p + 1], m[p + 2], MtlSpace[layer], res, cap);
    std::printf("WIRE M%d %.6g\n", layer + 1, cap);
  }
  std::printf("PO 2\n");
  return 0;
}
