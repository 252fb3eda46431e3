// The command-line parser in-process: what it makes of accepted command lines.
// The refused ones are checked end to end, with their messages and status, in
// test_driver.cpp.
#include <gtest/gtest.h>

#include "driver/cli.h"

namespace {

// The vector holds the arguments alone, without a program name, so its first element is what a
// user types first after the command.
CRunArgs Parse(std::vector<std::string> args) { return ParseCmdLine(args); }

}  // namespace

TEST(Cli, PositionalAnalysisFormIsConverted) {
  // The circuit is argument 1 and the temperature argument 8, which makes the word after the
  // temperature argument 9. Both 1.5 and 300 are exact in a float, so plain equality works below.
  const CRunArgs a = Parse({"c432", "-T", "-stat", "8", "8", "4", "1.5", "300"});
  EXPECT_EQ(a.action, CRunArgs::Action::Run);
  EXPECT_EQ(a.cktName, "c432");
  EXPECT_TRUE(a.IsAnalysis());
  EXPECT_EQ(a.func, "-stat");
  EXPECT_EQ(a.gridX, 8);
  EXPECT_EQ(a.gridY, 8);
  EXPECT_EQ(a.numLevel, 4);
  EXPECT_EQ(a.frequency, 1.5f);
  EXPECT_EQ(a.temperature, 300.0f);
  EXPECT_EQ(a.loopArg, "");  // -stat does not read argument 9
  EXPECT_TRUE(a.workDir.empty() && a.jsonPath.empty() && a.reportPath.empty());
}

TEST(Cli, OptionsComeBeforeTheCircuit) {
  // A value may follow its option as the next word or after an equals sign, and both spellings are
  // mixed here on purpose.
  const CRunArgs a = Parse({"--workdir", "w", "--json=r.json", "--report", "r.txt", "c17", "-C", "-router"});
  EXPECT_EQ(a.workDir, "w");
  EXPECT_EQ(a.jsonPath, "r.json");
  EXPECT_EQ(a.reportPath, "r.txt");
  EXPECT_EQ(a.cktName, "c17");
  EXPECT_EQ(a.option, "-C");
  EXPECT_EQ(a.func, "-router");
}

TEST(Cli, ArgumentNineByMode) {
  struct Case {
    std::vector<std::string> args;
    std::string func;
    // Expected loopCount: the number argument 9 stands for, or 0 when the mode reads it as text,
    // as -opt does with ga.cfg. The text field is the same argument exactly as typed.
    int count;
    std::string text;
  };
  const Case cases[] = {
      {{"c17", "-T", "-mc", "4", "4", "3", "1", "300", "250"}, "-mc", 250, "250"},
      {{"c17", "-T", "-qmc", "4", "4", "3", "1", "300", "9"}, "-qmc", 9, "9"},
      {{"c17", "-T", "-V", "4", "4", "3", "1", "300", "1"}, "-v", 1, "1"},  // the usage text's spelling
      {{"c17", "-T", "-v", "4", "4", "3", "1", "300", "0"}, "-v", 0, "0"},
      {{"c17", "-T", "-opt", "1", "1", "0", "1", "300", "ga.cfg"}, "-opt", 0, "ga.cfg"},
  };
  for (const Case& c : cases) {
    const CRunArgs a = Parse(c.args);
    // The label is the mode as typed, which tells the -V row from the -v row although both must
    // end up as -v.
    EXPECT_EQ(a.func, c.func) << c.args[2];
    EXPECT_EQ(a.loopCount, c.count) << c.args[2];
    EXPECT_EQ(a.loopArg, c.text) << c.args[2];
  }
}

TEST(Cli, HelpAndVersionWinOverEverythingElse) {
  EXPECT_EQ(Parse({"--help"}).action, CRunArgs::Action::Help);
  // The help option is found even after another option with its value, and no circuit name is
  // demanded.
  EXPECT_EQ(Parse({"--json", "x", "-h"}).action, CRunArgs::Action::Help);
  EXPECT_EQ(Parse({"--version"}).action, CRunArgs::Action::Version);
  // After the circuit name -h is a positional argument like any other.
  EXPECT_THROW(Parse({"c17", "-h"}), CCmdLineError);
}

// --paths and --sigma shape the timing report of -stat: their values are checked,
// and they are refused where no such report is written.
TEST(Cli, ReportPathsAndSigma) {
  const std::vector<std::string> stat = {"c432", "-T", "-stat", "4", "4", "3", "1", "300"};
  // Options count only before the circuit name, so they are inserted in front of the stat
  // arguments.
  auto with = [&stat](std::vector<std::string> opts) {
    opts.insert(opts.end(), stat.begin(), stat.end());
    return opts;
  };
  // Without the options the report covers 1 path at k = 3.
  const CRunArgs plain = Parse(stat);
  EXPECT_EQ(plain.reportPaths, 1);
  EXPECT_EQ(plain.sigmaK, 3.0);
  const CRunArgs a = Parse(with({"--report", "r.txt", "--paths", "5", "--sigma=2.5"}));
  EXPECT_EQ(a.reportPaths, 5);
  EXPECT_EQ(a.sigmaK, 2.5);
  EXPECT_EQ(Parse(with({"--json", "r.json", "--paths", "2"})).reportPaths, 2);

  struct Refused {
    std::vector<std::string> args;
    const char* message;
  };
  // The first three rows ask for a report, leaving the bad value as the only reason to refuse. The
  // last three have good values but no report of this kind: no output file, the wrong -T mode, or
  // -C.
  const Refused refused[] = {
      {with({"--report", "r", "--paths", "0"}), "corvane: --paths: expected a whole number of paths, at least 1, found \"0\""},
      {with({"--report", "r", "--paths", "2x"}), "corvane: --paths: expected a whole number of paths, at least 1, found \"2x\""},
      {with({"--report", "r", "--sigma", "0"}),
       "corvane: --sigma: expected a positive number (the k of mean + k sigma), found \"0\""},
      {with({"--paths", "3"}), "corvane: --paths: applies to -T -stat with --report or --json"},
      {{"--report", "r", "--sigma", "2", "c17", "-T", "-conv", "4", "4", "3", "1", "300"},
       "corvane: --sigma: applies to -T -stat with --report or --json"},
      {{"--json", "j", "--paths", "2", "c17", "-C", "-gsrc"}, "corvane: --paths: applies to -T -stat with --report or --json"},
  };
  for (const Refused& r : refused) {
    try {
      Parse(r.args);
      // Reached only when Parse returns normally. The failure is not fatal, so the remaining rows
      // still run.
      ADD_FAILURE() << "accepted: " << r.message;
    } catch (const CCmdLineError& e) {
      EXPECT_STREQ(e.what(), r.message);
    }
  }
}
