#pragma once
// Designs for the tests, loaded by the program's own loading sequence: an
// example circuit of examples/, or a circuit written to a scratch folder over
// the example cell library and normal tables.
#include <memory>
#include <string>

#include "design/design.h"
#include "engine/timing.h"
#include "interconnect/treelist.h"
#include "netlist/ckt.h"
#include "variation/corrmodel.h"

namespace testdesign {

inline const std::string kExampleRoot = std::string(CORVANE_SOURCE_DIR) + "/examples";

// examples/DATA/<name>/ with examples/LIB/ and examples/NORMTBL/.
inline CDesignFiles Example(const std::string& name) { return CDesignFiles::ForCircuitIn(kExampleRoot, name); }

// <dir>/<name>.bench, .bench.gates, out.pl and <name>.tre, with the example
// library and normal tables.
inline CDesignFiles InFolder(const std::string& dir, const std::string& name) {
  CDesignFiles f = Example(name);
  f.gateSizes = dir + "/" + name + ".bench.gates";
  f.netlist = dir + "/" + name + ".bench";
  f.placement = dir + "/out.pl";
  f.trees = dir + "/" + name + ".tre";
  return f;
}

// A square grid of the given side and levels at 1 GHz and 300 K.
inline CAnalysisSetup Grid(int side, int levels, bool reanalysis = false, float temperature = 300.0f) {
  CAnalysisSetup s;
  s.gridX = side;
  s.gridY = side;
  s.numLevel = levels;
  s.frequency_GHz = 1.0f;
  s.temperature_K = temperature;
  s.reanalysis = reanalysis;
  return s;
}

// A loaded design with its parts at hand under the names the tests use.
struct Loaded {
  std::unique_ptr<CDesign> design;
  CCkt& ckt;
  CCorrModel& model;
  CTreeList& trees;
  CTiming* engine;

  Loaded(const CDesignFiles& files, const CAnalysisSetup& setup)
      : design(CDesign::Load(files, setup)),
        ckt(design->Ckt()),
        model(design->CorrModel()),
        trees(design->Trees()),
        engine(&design->Timing()) {}
};

}  // namespace testdesign
