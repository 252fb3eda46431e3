// Reads a source netlist strictly, before anything maps it, and writes the
// circuit as it was understood as a flat BLIF: the input of the mapper and the
// reference of the equivalence check in the preparation flow.
//
// Usage: corvane-source [-q] [-o FILE.blif] <source>
//   <source>  a .bench (AND, NAND, OR, NOR, NOT, BUFF, XOR, XNOR, DFF), a flat
//             .blif (.names and .latch) or an AIGER file (.aag or .aig)
//   -o FILE   where the checked BLIF goes (default: nothing is written)
//   -q        no warnings and no summary (for files a tool wrote, not a user)
// Refused, with the file, the line, what was found and what was expected:
// unbalanced parentheses, unknown gate kinds, nets used but never declared or
// driven, nets driven twice, inputs driven by gates, combinational loops and
// empty circuits. Gates that drive nothing and unused inputs are warnings.
// Prints the warnings and a summary line on standard error.
// Exit status: 0 accepted, 1 refused or unwritable output, 2 usage.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/error.h"
#include "import/source_netlist.h"

namespace {

constexpr const char* kUsage = "usage: corvane-source [-q] [-o FILE.blif] <source.bench|.blif|.aag|.aig>\n";

}  // namespace

int main(int argc, char** argv) {
  std::string source, out;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "-q") {
      quiet = true;
    } else if (arg == "-o" && i + 1 < argc) {
      out = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      std::cerr << "corvane-source: unknown option " << arg << "\n" << kUsage;
      return 2;
    } else if (source.empty()) {
      source = arg;
    } else {
      std::cerr << "corvane-source: unexpected argument " << arg << "\n" << kUsage;
      return 2;
    }
  }
  if (source.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    const CSourceNetlist src = ReadSourceNetlist(source);
    const std::vector<std::string> warnings = CheckSource(src);
    if (!quiet)
      for (const std::string& w : warnings) std::cerr << w << "\n";
    if (!out.empty()) {
      const std::string tmp = out + ".tmp";
      {
        std::ofstream f(tmp);
        WriteSourceBlif(src, f);
        f.flush();
        if (!f) throw CError(tmp + ": cannot write the checked BLIF");
      }
      if (std::rename(tmp.c_str(), out.c_str()) != 0) throw CError(out + ": cannot write the checked BLIF");
    }
    const CSourceCounts c = CountSource(src);
    if (!quiet)
      std::cerr << "corvane-source: " << source << ": " << c.inputs << " inputs, " << c.outputs << " outputs, "
              << c.flipFlops << " flip-flops, " << c.gates << " gates" << std::endl;
    return 0;
  } catch (const CError& e) {
    std::cerr << "corvane-source: error: " << e.what() << std::endl;
    return 1;
  }
}
