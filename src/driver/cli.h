#pragma once
// The command line: options, then the positional run arguments, checked and
// converted into a CRunArgs without reading any file or running anything, so
// the parser can be driven on any argument vector (tests, fuzzing).
//
//   corvane [options] <ckt_name> -C <func>
//   corvane [options] <ckt_name> -T <func> <gridsizeX> <gridsizeY> <numlevel>
//           <frequency(GHz)> <temperature(K)> [<loop/monte>]
#include <stdexcept>
#include <string>
#include <vector>

// What one invocation asks for.
struct CRunArgs {
  enum class Action { Run, Help, Version };
  Action action = Action::Run;

  // Options before the circuit name; an empty text means "not given".
  std::string workDir;     // --workdir DIR: inputs read and result files written there
  std::string jsonPath;    // --json FILE
  std::string reportPath;  // --report FILE
  // --opt-rebuild: -opt costs every candidate by reading placement and trees
  // again and rebuilding the correlation model (same output, slower).
  bool optRebuild = false;
  // --opt-seed N: seed of the optimiser's random stream (unseeded without).
  bool optSeeded = false;
  unsigned optSeed = 0;
  // --opt-time SECONDS: -opt ends after the generation in which this wall time
  // passes; below 0: not given.
  double optTime_s = -1.0;
  // --opt-out DIR: every archive gene's gate-size file and archive.csv.
  std::string optOutDir;
  // -stat with --report or --json: the end points whose paths are reported
  // (--paths N, at least 1) and k of mean +/- k sigma (--sigma K, positive).
  int reportPaths = 1;
  double sigmaK = 3.0;

  // --checkpoint FILE: -mc, -mc0, -qmc record their finished samples there;
  // --resume continues the run the file records.
  std::string checkpointPath;
  bool resume = false;
  // --qmc-seed N: the scrambling seed of -qmc (else the calendar time); -1: not given.
  long qmcSeed = -1;

  // Positional run arguments.
  std::string cktName;
  std::string option;  // "-C" or "-T"
  std::string func;    // the mode; "-V" is taken as "-v"
  // Option -T only.
  int gridX = 0, gridY = 0;  // variation grid cells along X and Y: equal powers of two
  int numLevel = 0;          // covariance levels, 0 .. log2(gridX) + 1
  float frequency = 0.0f;    // GHz, above 0, at most the gate models' ModelOperatingRange()
  float temperature = 0.0f;  // K, within the gate models' ModelOperatingRange()
  // Argument 9 of the modes that read it, as given (the -opt configuration file)
  // and as a number: the sample count of -mc, -mc0, -mct, -qmc (at least 1, at
  // least 9 for -qmc) or the wire option of -v (1 nominal wires, 0 ideal wires).
  std::string loopArg;
  int loopCount = 0;

  bool IsAnalysis() const { return option == "-T"; }
};

// A command-line error: one line saying which argument is wrong and why. The
// driver prints it on standard error, then the usage text, and ends with status 2.
class CCmdLineError : public std::runtime_error {
 public:
  explicit CCmdLineError(const std::string& what) : std::runtime_error(what) {}
};

// Parses the arguments after the program name. Throws CCmdLineError.
CRunArgs ParseCmdLine(const std::vector<std::string>& args);
CRunArgs ParseCmdLine(int argc, const char* const* argv);

// Refuses a --workdir that is not an existing folder. Throws CCmdLineError.
void CheckWorkDir(const CRunArgs& run);

// The text printed after a command-line error: the full help.
const char* UsageText();
// The full help of -h and --help: modes, options, working directory, files, exit statuses.
const char* HelpText();
