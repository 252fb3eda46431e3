// Writes a Liberty library of the FinFET cells, characterised from the analytic
// gate models at the nominal process parameters and a given temperature.
//
// Usage: corvane-liberty [--temp K] [--cells FILE] [--slews LIST] [--loads LIST] [-o FILE]
//   --temp K      operating temperature in K (default 300)
//   --cells FILE  cell library with the footprints (default ./LIB/finfet22.lib)
//   --slews LIST  input transitions of the tables, ps, comma-separated, increasing
//   --loads LIST  external loads of the tables, fF, comma-separated, increasing
//   -o FILE       output file (default: standard output)
// Exit status: 0 written, 1 unreadable cell library or unwritable output, 2 usage.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/globals.h"
#include "export/liberty.h"
#include "netlist/lib.h"
#include "netlist/module_lib_reader.h"

namespace {

constexpr const char* kUsage =
    "usage: corvane-liberty [--temp K] [--cells FILE] [--slews LIST] [--loads LIST] [-o FILE]\n";

struct UsageError {
  std::string what;
};

float Number(const std::string& text, const std::string& option) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0') throw UsageError{option + ": expected a number, found \"" + text + "\""};
  return static_cast<float>(v);
}

std::vector<float> NumberList(const std::string& text, const std::string& option) {
  std::vector<float> values;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) values.push_back(Number(item, option));
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  CLibertyOptions opt;
  std::string cells = LibPath + "finfet22.lib";
  std::string out;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "-h" || arg == "--help") {
        std::cout << kUsage;
        return 0;
      }
      if (i + 1 >= argc) throw UsageError{arg + ": expected an option with a value"};
      const std::string value = argv[++i];
      if (arg == "--temp")
        opt.temperature = Number(value, arg);
      else if (arg == "--cells")
        cells = value;
      else if (arg == "--slews")
        opt.slews = NumberList(value, arg);
      else if (arg == "--loads")
        opt.loads = NumberList(value, arg);
      else if (arg == "-o")
        out = value;
      else
        throw UsageError{"unknown option " + arg};
    }
    if (!(opt.temperature > 0.0f)) throw UsageError{"--temp: expected a temperature above 0 K"};
  } catch (const UsageError& e) {
    std::cerr << "corvane-liberty: " << e.what << "\n" << kUsage;
    return 2;
  }
  try {
    CLib lib;
    if (!CReadLib_1(&lib).ReadLib(cells)) return 1;
    std::ostringstream text;
    WriteLiberty(text, lib, opt);
    if (out.empty()) {
      std::cout << text.str();
    } else {
      std::ofstream os(out);
      os << text.str();
      if (!os) throw CError(out + ": cannot write the library");
    }
    return 0;
  } catch (const CError& e) {
    std::cerr << e.what() << std::endl;
    return e.Status();
  }
}
