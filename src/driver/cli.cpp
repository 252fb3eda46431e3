/*
 * Turns the argument vector into a checked CRunArgs and supplies the help text. CLI11 reads the
 * options up to the circuit name; what follows stays a plain list of positions, which ParseCmdLine
 * checks by index, leaving the -T values to ParseAnalysisArgs and --paths and --sigma to
 * CheckReportOptions. A refusal goes through Fail, which throws CCmdLineError, so no half-checked
 * result reaches the caller. The mode table decides which -T modes exist and how their argument 9
 * is read. The limits from ModelOperatingRange serve both the checks and the help text, so the two
 * agree.
 */
#include "driver/cli.h"

#include "common/error.h"
#include "device/operating_range.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

// What argument 9 means for a mode of option -T.
enum class Arg9 {
  None,        // not read; further arguments are ignored
  Samples,     // a sample count, at least 1
  QmcSamples,  // a sample count, at least 9 (the 12-dimensional Sobol sets need 5 bits)
  WireOption,  // 1 nominal wires, 0 ideal wires
  Path,        // a file path, used as given
};

// One row of the mode table: func is compared as text with the third position, and arg9 selects
// the check ParseAnalysisArgs applies to pos[8].
struct CModeArgs {
  const char* func;
  Arg9 arg9;
};

// -V has no row because ParseCmdLine rewrites it to -v before the search. A mode added here also
// needs a row in kTModes of main.cpp, or FindTMode throws an internal error, and a mention in
// kTModeList, which is plain text for the error message.
const CModeArgs kTModeArgs[] = {
    {"-stat", Arg9::None},       {"-opt", Arg9::Path},     {"-conv", Arg9::None},
    {"-mc", Arg9::Samples},      {"-mc0", Arg9::Samples},  {"-mct", Arg9::Samples},
    {"-qmc", Arg9::QmcSamples},  {"-v", Arg9::WireOption},
};

const char* const kTModeList = "-stat, -conv, -mc, -mc0, -qmc, -mct, -v (or -V), -opt";

// Being noreturn, it lets a caller carry on after a failed check without an else or a dummy return
// value.
[[noreturn]] void Fail(const std::string& what) { throw CCmdLineError("corvane: " + what); }

std::string Quoted(const std::string& s) { return Excerpt(s); }

// Stream output drops trailing zeros, so 400.0f reads "400", where std::to_string would give
// "400.000000".
std::string Number(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// A whole number written in decimal digits with an optional sign, in int range.
bool ParseWhole(const std::string& text, int& value) {
  // The digits are checked by hand first because strtol alone would skip leading blanks and stop
  // quietly at trailing text, taking "12x" as 12. On failure value is left as it was.
  if (text.empty()) return false;
  std::size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  // A sign with nothing after it is not a number.
  if (i == text.size()) return false;
  for (std::size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return false;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // Where long has 64 bits, 3000000000 converts without ERANGE, so the int limits are compared as
  // well. The lower one is written as a subtraction because 2147483648 does not fit a 32-bit long.
  if (errno == ERANGE || v < -2147483647L - 1 || v > 2147483647L) return false;
  value = static_cast<int>(v);
  return true;
}

// A finite positive decimal number (strtod syntax, the whole text), narrowed to
// single precision; a value that does not fit a float is refused too.
bool ParsePositive(const std::string& text, float& value) {
  // strtod skips leading blanks itself, so " 5" has to be refused before the call.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // In "2.5GHz" the conversion stops at the G, so *end is not the terminator and the text is
  // refused. strtod also reads "inf" and "nan", which the finiteness test turns away.
  if (*end != '\0' || errno == ERANGE || !std::isfinite(v) || !(v > 0.0)) return false;
  const float f = static_cast<float>(v);
  // The test is repeated after narrowing: 1e-50 is positive as a double but becomes 0 as a float.
  if (!std::isfinite(f) || !(f > 0.0f)) return false;
  value = f;
  return true;
}

// Turns a false from ParseWhole into an error that names the argument. The range is left to the
// caller, since each argument has its own.
int WholeArg(const std::string& name, const std::string& text) {
  int v = 0;
  if (!ParseWhole(text, v)) Fail(name + ": expected a whole number, found " + Quoted(text));
  return v;
}

// The unit appears in the message and nowhere else; the number is not scaled by it.
float PositiveArg(const std::string& name, const std::string& unit, const std::string& text) {
  float v = 0.0f;
  if (!ParsePositive(text, v)) Fail(name + ": expected a positive number (" + unit + "), found " + Quoted(text));
  return v;
}

// log2 of a positive power of two, or -1.
int ExactLog2(int n) {
  // A power of two has a single bit set, so n & (n - 1) clears it: 8 & 7 is 0, while 12 & 11 is 8.
  // Zero would pass that test too, hence the separate check for n <= 0.
  if (n <= 0 || (n & (n - 1)) != 0) return -1;
  // For 8 the loop ends at b = 3. It stops at 30 at the latest, the highest power of two an int
  // holds, so the shift does not overflow.
  int b = 0;
  while ((1 << b) != n) ++b;
  return b;
}

// The -T arguments from position 4 on (args[3] is gridsizeX).
void ParseAnalysisArgs(const std::vector<std::string>& pos, const CModeArgs& mode, CRunArgs& run) {
  // In the order of pos[3] to pos[7], so kNames[k] names the argument at pos[3 + k].
  static const char* const kNames[] = {"<gridsizeX>", "<gridsizeY>", "<numlevel>", "<frequency(GHz)>",
                                       "<temperature(K)>"};
  // All five are counted before any is converted, so the indexing below stays in range and the
  // first missing one is named. With "c17 -T -stat 8 8" there are five positions, and k = 2
  // reports <numlevel>.
  for (std::size_t k = 0; k < 5; ++k)
    if (pos.size() <= 3 + k) Fail(std::string("-T ") + run.func + ": missing " + kNames[k]);

  run.gridX = WholeArg("<gridsizeX>", pos[3]);
  // Kept beyond this check because it also bounds <numlevel> below.
  const int b = ExactLog2(run.gridX);
  if (b < 0) Fail("<gridsizeX>: expected a power of two (1, 2, 4, 8, ...), found " + Quoted(pos[3]));
  // Comparing with gridX is enough here: an equal value is a power of two as well.
  run.gridY = WholeArg("<gridsizeY>", pos[4]);
  if (run.gridY != run.gridX)
    Fail("<gridsizeY>: must equal <gridsizeX> (" + std::to_string(run.gridX) + "), found " + Quoted(pos[4]));
  run.numLevel = WholeArg("<numlevel>", pos[5]);
  // An 8 x 8 grid has b = 3 and so accepts 0 to 4 levels; a 1 x 1 grid has b = 0 and accepts 0 or
  // 1.
  if (run.numLevel < 0 || run.numLevel > b + 1)
    Fail("<numlevel>: expected 0 to " + std::to_string(b + 1) + " for a " + std::to_string(run.gridX) + " x " +
         std::to_string(run.gridX) + " grid, found " + Quoted(pos[5]));
  run.frequency = PositiveArg("<frequency(GHz)>", "GHz", pos[6]);
  run.temperature = PositiveArg("<temperature(K)>", "K", pos[7]);
  // PositiveArg has already ensured values above 0, so the frequency needs just the upper limit,
  // while the temperature is held to both ends. The limits themselves are accepted.
  const COperatingRange& range = ModelOperatingRange();
  if (run.frequency > range.maxFrequency_GHz)
    Fail("<frequency(GHz)>: expected at most " + Number(range.maxFrequency_GHz) +
         " GHz, the range the gate models are meant for, found " + Quoted(pos[6]));
  if (run.temperature < range.minTemperature_K || run.temperature > range.maxTemperature_K)
    Fail("<temperature(K)>: expected " + Number(range.minTemperature_K) + " to " + Number(range.maxTemperature_K) +
         " K, the range the gate models are meant for, found " + Quoted(pos[7]));

  // Modes without argument 9 refuse an extra one and return here, leaving loopArg empty and
  // loopCount 0.
  if (mode.arg9 == Arg9::None) {
    if (pos.size() > 8)
      Fail(std::string("-T ") + run.func + ": unexpected argument " + Quoted(pos[8]) +
           " after <temperature(K)>; " + run.func + " takes no further argument");
    return;
  }
  if (pos.size() < 9) {
    // Arg9::None has returned above, so the last branch stands for the two sample-count kinds.
    const char* what = mode.arg9 == Arg9::Path         ? "the optimiser configuration file"
                       : mode.arg9 == Arg9::WireOption ? "the wire option (1 nominal wires, 0 ideal wires)"
                                                       : "the number of samples";
    Fail(std::string("-T ") + run.func + ": missing <loop/monte>, " + what);
  }
  if (pos.size() > 9) Fail(std::string("-T ") + run.func + ": unexpected argument " + Quoted(pos[9]) +
                           " after <loop/monte>");
  // Kept as typed for each mode that takes argument 9; the sample and wire cases below also store
  // it as a number, while a path leaves loopCount at 0.
  run.loopArg = pos[8];
  switch (mode.arg9) {
    case Arg9::Samples:
    case Arg9::QmcSamples: {
      // The two kinds of sample count differ in nothing but this minimum.
      const int least = mode.arg9 == Arg9::QmcSamples ? 9 : 1;
      int n = 0;
      // ParseWhole accepts a sign, so "-5" converts and is then refused by the comparison with
      // least, with the same message as text that is no number.
      if (!ParseWhole(pos[8], n) || n < least)
        Fail("<loop/monte>: expected a whole number of samples, at least " + std::to_string(least) +
             ", found " + Quoted(pos[8]));
      run.loopCount = n;
      break;
    }
    case Arg9::WireOption:
      // Compared as text, so "01" and "+1" are refused although they are numerically 1.
      if (pos[8] != "0" && pos[8] != "1")
        Fail("<loop/monte>: expected the wire option 1 (nominal wires) or 0 (ideal wires), found " +
             Quoted(pos[8]));
      run.loopCount = pos[8] == "1" ? 1 : 0;
      break;
    // Just an empty name is refused; whether the file exists is not looked at here.
    case Arg9::Path:
      if (pos[8].empty()) Fail("<loop/monte>: expected the optimiser configuration file, found \"\"");
      break;
    // Not reached, as this kind returned before the switch; it keeps the cases covering each Arg9
    // value.
    case Arg9::None:
      break;
  }
}

// --paths and --sigma: their values, and that they shape a report that is written.
void CheckReportOptions(bool paths, const std::string& pathsText, bool sigma, const std::string& sigmaText,
                        CRunArgs& run) {
  // The values are checked before their use, so "--paths 0" with -mc is reported as a bad number
  // first and not as a misplaced option.
  if (paths) {
    int n = 0;
    if (!ParseWhole(pathsText, n) || n < 1)
      Fail("--paths: expected a whole number of paths, at least 1, found " + Quoted(pathsText));
    run.reportPaths = n;
  }
  if (sigma) run.sigmaK = PositiveArg("--sigma", "the k of mean + k sigma", sigmaText);
  // Reads option, func and both output paths from run, so they must be set before the call. With
  // both options given and misplaced, the message names --paths.
  if ((paths || sigma) && (run.option != "-T" || run.func != "-stat" || (run.jsonPath.empty() && run.reportPath.empty())))
    Fail(std::string(paths ? "--paths" : "--sigma") + ": applies to -T -stat with --report or --json");
}

}  // namespace

// Works in a fixed order: split off the options, check their values, return for help or version,
// check the positions, then check which options fit the chosen mode. One effect is that a bad
// --opt-seed is an error even next to --help.
CRunArgs ParseCmdLine(const std::vector<std::string>& args) {
  CRunArgs run;
  CLI::App app("Corvane", "corvane");
  app.set_help_flag();  // -h and --help are handled below with the full help text
  app.prefix_command();  // the first positional argument (the circuit) ends the options
  bool help = false, version = false;
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  app.add_option("--workdir", run.workDir)->type_name("DIR");
  app.add_option("--json", run.jsonPath)->type_name("FILE");
  app.add_option("--report", run.reportPath)->type_name("FILE");
  app.add_flag("--opt-rebuild", run.optRebuild);
  app.add_option("--checkpoint", run.checkpointPath)->type_name("FILE");
  app.add_flag("--resume", run.resume);
  // The numeric options are bound to strings, not numbers, so the checks below decide the accepted
  // syntax and the wording of errors instead of CLI11's own conversion.
  std::string qmcSeed;
  app.add_option("--qmc-seed", qmcSeed)->type_name("N");
  std::string optSeed, optTime;
  app.add_option("--opt-seed", optSeed)->type_name("N");
  app.add_option("--opt-time", optTime)->type_name("SECONDS");
  app.add_option("--opt-out", run.optOutDir)->type_name("DIR");
  std::string pathsText, sigmaText;
  app.add_option("--paths", pathsText)->type_name("N");
  app.add_option("--sigma", sigmaText)->type_name("K");

  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    Fail(e.what());
  }
  // An empty path in run means "not given", so an explicit empty value must be caught here;
  // app.count tells the two apart.
  for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"--workdir", &run.workDir},
                                   {"--json", &run.jsonPath},
                                   {"--report", &run.reportPath},
                                   {"--opt-out", &run.optOutDir},
                                   {"--checkpoint", &run.checkpointPath}}) {
    if (app.count(name) == 0) continue;
    // name[2] is the first letter after the dashes: w of --workdir and o of --opt-out mean a
    // folder, the other three a file. A path option added to the list has to fit this test or
    // change it.
    const bool folder = name[2] == 'w' || name[2] == 'o';
    if (value->empty()) Fail(std::string(name) + ": expected a " + (folder ? "folder" : "file") + " name, found \"\"");
    // A name that really starts with a dash can still be given as "./-name".
    if ((*value)[0] == '-')
      Fail(std::string(name) + ": expected a " + (folder ? "folder" : "file") + " name, found " + Quoted(*value));
  }
  if (app.count("--opt-seed") > 0) {
    // A whole number 0 .. 4294967295, the range of srand's seed.
    bool ok = !optSeed.empty() && optSeed.size() <= 10 &&
              optSeed.find_first_not_of("0123456789") == std::string::npos;
    // At most ten digits reach stoull, which therefore cannot throw for range. Ten digits can
    // still exceed the limit, as 9999999999 does, so the value is compared as well.
    const unsigned long long v = ok ? std::stoull(optSeed) : 0;
    if (!ok || v > 4294967295ULL)
      Fail("--opt-seed: expected a whole number from 0 to 4294967295, found " + Quoted(optSeed));
    // A separate flag is needed because 0 is a valid seed and also the default of optSeed.
    run.optSeeded = true;
    run.optSeed = static_cast<unsigned>(v);
  }
  if (app.count("--qmc-seed") > 0) {
    // Nine digits reach 999999999 at most, so the length test doubles as the range test and the
    // value fits even a 32-bit long. Signs are refused, which keeps -1 free to mean "not given".
    const bool ok = !qmcSeed.empty() && qmcSeed.size() <= 9 &&
                    qmcSeed.find_first_not_of("0123456789") == std::string::npos;
    if (!ok) Fail("--qmc-seed: expected a whole number from 0 to 999999999, found " + Quoted(qmcSeed));
    run.qmcSeed = std::stol(qmcSeed);
  }
  if (app.count("--opt-time") > 0) {
    float t = 0.0f;
    if (!ParsePositive(optTime, t)) Fail("--opt-time: expected a positive number (s), found " + Quoted(optTime));
    // A given time is above 0, so the negative default still marks the option as absent in the
    // mode check further down.
    run.optTime_s = static_cast<double>(t);
  }
  // Returns before the positions are looked at, so --help needs no circuit name; cktName, option
  // and func stay empty. If both flags are given, help wins over the version.
  if (help) {
    run.action = CRunArgs::Action::Help;
    return run;
  }
  if (version) {
    run.action = CRunArgs::Action::Version;
    return run;
  }

  std::vector<std::string> pos = app.remaining();
  // A "--" written to end the options can be left as the first entry; dropping it makes the
  // circuit name pos[0].
  if (!pos.empty() && pos[0] == "--") pos.erase(pos.begin());
  if (pos.empty()) Fail("missing <ckt_name>");
  // With prefix_command CLI11 does not reject an option it does not know but leaves it among the
  // remaining arguments, so a misspelt one shows up here. A circuit name therefore cannot start
  // with a dash.
  if (pos[0].empty() || pos[0][0] == '-')
    Fail(Quoted(pos[0]) +
         ": unknown option; expected --workdir, --json, --report, --paths, --sigma, --opt-rebuild, "
         "--opt-seed, --opt-time, --opt-out, --checkpoint, --resume, --qmc-seed or the circuit name");
  run.cktName = pos[0];
  if (pos.size() < 2) Fail("missing -C or -T after the circuit name");
  run.option = pos[1];
  if (run.option != "-C" && run.option != "-T") Fail(Quoted(run.option) + ": expected -C or -T");
  if (pos.size() < 3) Fail(run.option + ": missing <func>");
  run.func = pos[2];

  // An option written after the circuit name would be taken for an ignored
  // extra argument; refuse it rather than silently skip a requested output.
  for (std::size_t k = 3; k < pos.size(); ++k)
    if (pos[k].size() > 2 && pos[k].compare(0, 2, "--") == 0)
      Fail(Quoted(pos[k]) + ": options go before the circuit name");

  // Shared by the -C and -T branches. It must run after run.option and run.func are set, because
  // CheckReportOptions reads them; for -C it refuses --paths and --sigma outright.
  auto checkReport = [&] {
    CheckReportOptions(app.count("--paths") > 0, pathsText, app.count("--sigma") > 0, sigmaText, run);
  };
  if (run.option == "-C") {
    if (run.func != "-gsrc" && run.func != "-router")
      Fail("-C " + Quoted(run.func) + ": expected -gsrc or -router");
    if (pos.size() > 3)
      Fail("-C " + run.func + ": unexpected argument " + Quoted(pos[3]) + " after <func>; -C takes no further argument");
    checkReport();
    return run;
  }
  // Done before the table search, so the rest of the program sees one spelling; the mode table in
  // main.cpp also lists just -v.
  if (run.func == "-V") run.func = "-v";
  // The result points into the static table, and the end pointer means the mode is unknown.
  const auto* mode = std::find_if(std::begin(kTModeArgs), std::end(kTModeArgs),
                                  [&](const CModeArgs& m) { return run.func == m.func; });
  if (mode == std::end(kTModeArgs)) Fail("-T " + Quoted(run.func) + ": expected one of " + kTModeList);
  ParseAnalysisArgs(pos, *mode, run);
  // Each term compares a field with its "not given" default, so the defaults in CRunArgs must stay
  // outside the values a user can set.
  const bool optOptions = run.optRebuild || run.optSeeded || run.optTime_s >= 0.0 || !run.optOutDir.empty();
  // -mct also takes a sample count but is left out: it checks the sampler and keeps no checkpoint.
  const bool sampling = run.func == "-mc" || run.func == "-mc0" || run.func == "-qmc";
  if (!run.checkpointPath.empty() && !sampling)
    Fail("--checkpoint: only for -T -mc, -mc0 and -qmc, found -T " + run.func);
  // A resume that passes has a checkpoint file, and the check before it has already tied that file
  // to a sampling mode.
  if (run.resume && run.checkpointPath.empty()) Fail("--resume: expected --checkpoint FILE with it");
  if (run.qmcSeed >= 0 && run.func != "-qmc") Fail("--qmc-seed: only for -T -qmc, found -T " + run.func);
  if (optOptions && run.func != "-opt")
    Fail("--opt-rebuild, --opt-seed, --opt-time and --opt-out: only for -T -opt, found -T " + run.func);
  checkReport();
  return run;
}

// Starts at 1 to skip the program name. Without further arguments the vector is empty and the call
// ends in the "missing <ckt_name>" error.
CRunArgs ParseCmdLine(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return ParseCmdLine(args);
}

namespace {

// The full help; the model ranges are filled in from the gate models.
const char* const kHelpTemplate = R"(Corvane: statistical timing and power analysis of FinFET gate-level circuits.

Usage:
  corvane [options] <ckt> -C <func>
  corvane [options] <ckt> -T <func> <gridX> <gridY> <numlevel> <freq> <temp> [<arg9>]
  corvane -h | --help | --version

Options (before the circuit name):
  --workdir DIR   run in DIR: inputs are read and result files written there
                  (paths given to --json and --report stay relative to the
                  folder the command was started in)
  --json FILE     also write the inputs and results of the run as JSON; for
                  -stat with the timing yield, the critical path and the most
                  critical gates
  --report FILE   the same as a readable text report; for -stat also the
                  slack at the clock period, the paths to the end points most
                  likely to fail point by point, and each gate's probability of
                  lying on the critical path (both files)
  --paths N       -stat with --report or --json: report the paths to the N
                  end points most likely to fail (default 1)
  --sigma K       -stat with --report or --json: the k of mean + k sigma and
                  mean - k sigma in the timing report (default 3)
  --opt-rebuild   -opt: cost every candidate by reading the placement and the
                  routing trees again and rebuilding the variation model,
                  instead of keeping what no size change alters (same output,
                  slower; for comparisons)
  --checkpoint F  -mc, -mc0, -qmc: record the finished samples in F as the run
                  goes (removed when it completes)
  --resume        with --checkpoint: continue the run F records (same circuit,
                  mode and arguments); the files are those of a run that was
                  never stopped
  --qmc-seed N    -qmc: scramble the Sobol points with seed N (0 to 999999999)
                  instead of the calendar time, so that the run repeats
  --opt-seed N    -opt: seed the optimiser's random stream with N (0 to
                  4294967295); without it the stream is unseeded and a run
                  repeats exactly
  --opt-time S    -opt: end after the generation in which S seconds (wall
                  time) have passed, reporting as at a normal end
  --opt-out DIR   -opt: write into DIR (made when missing) every archive gene's
                  gate-size file <ckt>.gene<N>.bench.gates (every gate, ready
                  to put in DATA/<ckt>/) and archive.csv (per gene: delay mean
                  and sigma in ps, dynamic and leakage power mean and sigma in
                  uW, gates resized, file)
  -h, --help      this text
  --version       the version

Conversion (-C):
  -gsrc           Bookshelf placer input DATA/<ckt>/<ckt>.bench.{aux,nodes,nets,
                  wts,scl,pl}
  -router         reads DATA/<ckt>/out.pl; router input DATA/<ckt>/<ckt>.{tech,net}

Analysis (-T) modes:
  -stat           statistical timing and power: area, delay, dynamic and leakage
                  power (mean, sigma); writes circuit.flp and circuit.ptrace
  -conv           deterministic timing and power at every +/-3 sigma corner:
                  mean, sigma, max and min
  -mc <n>         Monte Carlo with spatially correlated parameters per grid cell;
                  writes monte.rst, leakage.rst, dynamic.rst
  -mc0 <n>        Monte Carlo with parameters independent per gate and wire;
                  writes the same files
  -qmc <n>        quasi-Monte Carlo (scrambled Sobol points, n >= 9);
                  writes the same files
  -mct <n>        sampler check: reads two grid cells on standard input, prints
                  the sample means, sigmas and correlations of their parameters
  -v <w>, -V <w>  each device parameter swept alone over its range; w is 1 for
                  nominal wires, 0 for ideal wires; writes logDistribution.txt
  -opt <cfg>      genetic gate-size optimiser with configuration file <cfg>

Arguments of -T:
  <gridX> <gridY> variation grid cells along X and Y: equal powers of two (2^b)
  <numlevel>      covariance levels, 0 to b+1 (0: no neighbour correlation)
  <freq>          operating frequency in GHz, above 0 and at most @FMAX@ (the
                  fastest cell's rise plus fall transition fits in a period)
  <temp>          operating temperature in K, @TMIN@ to @TMAX@ (where the gate
                  models' leakage rises with temperature)
  <arg9>          sample count, wire option or configuration file (see modes)

Working directory (the current one, or --workdir):
  LIB/finfet22.lib              cell library
  NORMTBL/norm01.table          standard normal tables (-T only; made by
  NORMTBL/pdfnorm01.table         corvane-normtbl NORMTBL)
  DATA/<ckt>/<ckt>.bench        netlist (NAND, NOR with one or two inputs, NOT, DFF)
  DATA/<ckt>/<ckt>.bench.gates  gate sizes
  DATA/<ckt>/out.pl             placement (-T and -C -router)
  DATA/<ckt>/<ckt>.tre          routing trees (-T)
tools/prepare-circuit makes a circuit's folder, LIB/ and NORMTBL/ from a
public benchmark or a Verilog, BLIF or AIGER file (and places it from a DEF
with --def); examples/ in the source tree is a ready working directory.

Exit status:
  0  success
  1  unreadable or malformed input, or a failed analysis
  2  command-line error (a one-line message on standard error, then this text)
)";

}  // namespace

// Kept apart from ParseCmdLine because it looks at the file system, which the parser does not. An
// empty workDir stands for the current folder and passes.
void CheckWorkDir(const CRunArgs& run) {
  if (run.workDir.empty()) return;
  std::error_code ec;
  // The overload with an error code returns false instead of throwing, so a missing path, an
  // unreadable one and a plain file all give this one message.
  if (!std::filesystem::is_directory(run.workDir, ec))
    Fail("--workdir: expected an existing folder, found " + Quoted(run.workDir));
}

const char* UsageText() { return HelpText(); }

// The text is built on the first call and kept in a static, so the returned pointer stays valid
// for later use and the caller must not free it.
const char* HelpText() {
  static const std::string text = [] {
    const COperatingRange& r = ModelOperatingRange();
    std::string t = kHelpTemplate;
    // Replaces the first occurrence of key. Each key must stand in kHelpTemplate: otherwise find
    // returns npos and replace throws std::out_of_range, so rename a marker in both places.
    auto put = [&t](const std::string& key, float v) { t.replace(t.find(key), key.size(), Number(v)); };
    put("@FMAX@", r.maxFrequency_GHz);
    put("@TMIN@", r.minTemperature_K);
    put("@TMAX@", r.maxTemperature_K);
    return t;
  }();
  return text.c_str();
}

