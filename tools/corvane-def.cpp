// LEF and DEF for a prepared circuit, and a placement made by another tool read
// back from DEF.
//
// Usage: corvane-def write <ckt> <out.lef> <out.def>
//          LEF of the cell library and DEF of DATA/<ckt>/ with its placement out.pl
//        corvane-def read <ckt> <in.def> <out.pl>
//          the gate and pad locations of a DEF made for DATA/<ckt>/<ckt>.bench as a
//          Bookshelf placement (lower-left corners in placement units of 1/6 um)
// Run in the working directory (LIB/finfet22.lib, DATA/<ckt>/). The DEF read needs
// UNITS DISTANCE MICRONS, DIEAREA and every gate in COMPONENTS with + PLACED or
// + FIXED, every pad in PINS; a component not in the netlist, a gate without a
// location or an unknown cell is an error naming the DEF line.
// Exit status: 0 written, 1 bad input or unwritable output, 2 usage.
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>
#include <string>

#include "common/error.h"
#include "design/design.h"
#include "export/lefdef.h"
#include "import/def_reader.h"
#include "netlist/ckt.h"

namespace {

constexpr const char* kUsage =
    "usage: corvane-def write <ckt> <out.lef> <out.def>\n"
    "       corvane-def read <ckt> <in.def> <out.pl>\n";

// Writes through a temporary name, renamed when complete.
template <class Fn>
void WriteFile(const std::string& path, Fn fn) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp);
    fn(out);
    out.flush();
    if (!out) throw CError(path + ": cannot write");
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) throw CError(path + ": cannot write");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    std::cout << kUsage;
    return 0;
  }
  if (argc != 5 || (std::string(argv[1]) != "write" && std::string(argv[1]) != "read")) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string mode = argv[1], ckt = argv[2], a = argv[3], b = argv[4];
  try {
    std::unique_ptr<CDesign> design = CDesign::Load(CDesignFiles::ForCircuit(ckt));
    if (mode == "write") {
      design->ReadLayout(false);
      WriteFile(a, [&](std::ostream& out) { WriteLef(design->Lib(), out); });
      WriteFile(b, [&](std::ostream& out) { WriteDef(design->Ckt(), design->Lib(), ckt, out); });
      std::cerr << "corvane-def: wrote " << a << " and " << b << std::endl;
    } else {
      const std::vector<CPlacedRecord> placed = PlaceFromDef(ReadDef(a), design->Ckt(), design->Lib());
      WriteFile(b, [&](std::ostream& out) {
        out << "UCLA pl 1.0\n# placed from " << a << " (DEF) by corvane-def\n\n\n";
        out << std::setprecision(std::numeric_limits<float>::max_digits10);
        for (const CPlacedRecord& r : placed)
          out << r.name << '\t' << static_cast<float>(r.x) << '\t' << static_cast<float>(r.y) << " : N\n";
      });
      std::cerr << "corvane-def: " << placed.size() << " gates and pads placed from " << a << std::endl;
    }
    return 0;
  } catch (const CError& e) {
    std::cerr << "corvane-def: error: " << e.what() << std::endl;
    return 1;
  }
}
