// Times the corner run of a circuit twice: evaluating all 16384 selector
// combinations, and evaluating each of the 4096 distinct corners once. Both must
// print the same nine lines; the tool says whether they do.
//
// Usage (from a folder holding LIB/ and DATA/, like corvane itself):
//   corvane-cornerbench <ckt_name> <gridsizeX> <gridsizeY> <numlevel> <frequency(GHz)> <temperature(K)>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "common/error.h"
#include "design/design.h"
#include "engine/timing.h"
#include "interconnect/treelist.h"

namespace {

// Runs the corner analysis with or without reuse; returns its output, the
// processor time and the wall time in seconds.
std::string TimedRun(CDesign& design, bool reuse, double& cpu, double& wall) {
  CTiming& engine = design.Timing();
  design.Trees().Clear();
  design.ReadLayout();
  std::ostringstream out;
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  const auto t0 = std::chrono::steady_clock::now();
  const std::clock_t c0 = std::clock();
  try {
    engine.RunConvTiming(reuse);
  } catch (...) {
    std::cout.rdbuf(old);
    throw;
  }
  cpu = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
  wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::cout.rdbuf(old);
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::cerr << "usage: corvane-cornerbench <ckt_name> <gridsizeX> <gridsizeY> <numlevel> "
                 "<frequency(GHz)> <temperature(K)>\n";
    return 2;
  }
  try {
    const std::string name = argv[1];
    CAnalysisSetup setup;
    setup.gridX = std::atoi(argv[2]);
    setup.gridY = std::atoi(argv[3]);
    setup.numLevel = std::atoi(argv[4]);
    setup.frequency_GHz = static_cast<float>(std::atof(argv[5]));
    setup.temperature_K = static_cast<float>(std::atof(argv[6]));
    setup.normalTables = false;  // the corner run is deterministic
    auto design = CDesign::Load(CDesignFiles::ForCircuit(name), setup);

    double fullCpu = 0.0, fullWall = 0.0, reuseCpu = 0.0, reuseWall = 0.0;
    const std::string a = TimedRun(*design, false, fullCpu, fullWall);
    const std::string b = TimedRun(*design, true, reuseCpu, reuseWall);
    std::cout << name << " -conv, all 16384 combinations: " << fullCpu << " s cpu, " << fullWall
              << " s wall\n";
    std::cout << name << " -conv, 4096 distinct corners:  " << reuseCpu << " s cpu, " << reuseWall
              << " s wall (x" << (reuseCpu > 0.0 ? fullCpu / reuseCpu : 0.0) << " cpu)\n";
    std::cout << "outputs " << (a == b ? "identical" : "DIFFER") << "\n" << b;
    return a == b ? 0 : 1;
  } catch (const CError& e) {
    std::cerr << e.what() << std::endl;
    return e.Status();
  }
}
