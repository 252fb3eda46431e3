#pragma once
// Reader of the MODULE ... ENDMODULE cell library format:
//   MODULE <name> <width> <height> { <pin> <direction> } ENDMODULE
// Tokens are separated by any white space; there is no comment syntax; tokens
// outside a block are skipped. A direction is input or output, in any letter
// case; any other word is refused with its file and line.
#include <string>

#include "netlist/lib_reader.h"

class CReadLib_1 : public CReadLib {
 public:
  explicit CReadLib_1(CLib* lib) : CReadLib(lib) {}
  bool ReadLib(const std::string& filename) override;
};
