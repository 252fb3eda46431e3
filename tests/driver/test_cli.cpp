// The command-line parser in-process: what it makes of accepted command lines.
// The refused ones are checked end to end, with their messages and status, in
// test_driver.cpp.
#include <gtest/gtest.h>

#include "driver/cli.h"

namespace {

CRunArgs Parse(std::vector<std::string> args) { return ParseCmdLine(args); }

}  // namespace

TEST(Cli, PositionalAnalysisFormIsConverted) {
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
    EXPECT_EQ(a.func, c.func) << c.args[2];
    EXPECT_EQ(a.loopCount, c.count) << c.args[2];
    EXPECT_EQ(a.loopArg, c.text) << c.args[2];
  }
}

TEST(Cli, HelpAndVersionWinOverEverythingElse) {
  EXPECT_EQ(Parse({"--help"}).action, CRunArgs::Action::Help);
  EXPECT_EQ(Parse({"--json", "x", "-h"}).action, CRunArgs::Action::Help);
  EXPECT_EQ(Parse({"--version"}).action, CRunArgs::Action::Version);
  // After the circuit name -h is a positional argument like any other.
  EXPECT_THROW(Parse({"c17", "-h"}), CCmdLineError);
}
