#include <gtest/gtest.h>

#include "support/testutil.h"

using testutil::CopyExample;
using testutil::RunCorvane;
using testutil::TempDir;

namespace {

const char* const kUsage =
    "Usage: corvane <ckt_name> -C <func>\n"
    "       corvane <ckt_name> -T <func> <gridsizeX> <gridsizeY> <numlevel> <frequency(GHz)> <temperature(K)> "
    "<loop/monte>\n"
    "<option>:\n"
    "-C: format conversion\n"
    "\t<func> -gsrc   -- to GSRC format for placer\n"
    "\t<func> -router -- to format for router\n"
    "-T: statistical timing analysis\n"
    "\t<func> -stat   -- statistical timing analysis\n"
    "\t       -conv   -- conventional static timing analysis (multi-process corners)\n"
    "\t       -mc     -- monte-carlo timing analysis ignoring spatial correlations\n"
    "\t       -mc0    -- monte-carlo timing analysis with zero correlation among gates\n"
    "\t       -V      -- impacts of parameter variation on circuit\n"
    "\t<gridsizeX>    -- #grids along X direction (2^b). Curretly gridsizeX MUST equal gridsizeY\n"
    "\t<gridsizeY>    -- $grids along Y direction (2^b). Curretly gridsizeX MUST equal gridsizeY\n"
    "\t<numlevel>     -- levels of covariance. No larger than b+1. (model2)\n"
    "\t<frequency>    -- operating frequency of the circuit in GHz\n"
    "\t<temperature>  -- operating temperature of the circuit in K\n"
    "\t<loop/monte>   -- used for monte carlo simulation only\n"
    "\t<option/v>     -- 1 interconnect on; 0 interconnect off\n";

}  // namespace

TEST(Driver, HelpAndVersion) {
  TempDir dir("driver");
  for (const char* arg : {"-h", "--help"}) {
    auto r = RunCorvane(dir, arg);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kUsage);
  }
  auto r = RunCorvane(dir, "--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("corvane ") + CORVANE_VERSION + "\n");
}

// Command-line errors print the usage text (and nothing else) and end with 2.
TEST(Driver, CommandLineErrorsPrintUsageAndExitTwo) {
  TempDir dir("driver");
  CopyExample(dir, "c17");
  const char* const cases[] = {
      "",                                    // too few arguments
      "c17",                                 //
      "c17 -C",                              //
      "-h x",                                // -h is only help on its own
      "c17 -T -stat 4 4 3 1",                // -T with 8 arguments or fewer
      "c17 -t -stat 4 4 3 1 300",            // option is case-sensitive
      "c17 -X -gsrc",                        //
      "c17 -C -bogus",                       // unknown conversion
      "c17 -T -bogus 4 4 3 1 300",           // unknown analysis
      "c17 -T -stat 4 2 2 1 300",            // gridsizeX != gridsizeY
      "c17 -T -stat 6 6 1 1 300",            // not a power of two
      "c17 -T -stat 16777217 16777217 1 1 300",  // 2^24 + 1: log2 is 24 in single precision
      "c17 -T -stat 0 0 0 1 300",            //
      "c17 -T -stat abc abc 0 1 300",        // atoi gives 0
      "c17 -T -stat -4 -4 0 1 300",          // log2 of a negative number
      "c17 -T -stat 4 4 4 1 300",            // numlevel above log2(4) + 1
      "c17 -T -stat 8 8 5 1 300",            //
      "c17 -T -stat 1 1 2 1 300",            //
      "c17 -T -mc 4 4 3 1 300",              // sampling modes need exactly 10 arguments
      "c17 -T -mc0 4 4 3 1 300 10 extra",    //
      "c17 -T -mct 4 4 3 1 300",             //
      "c17 -T -qmc 4 4 3 1 300",             //
      "c17 -T -v 4 4 3 1 300",               //
      "c17 -T -opt 4 4 3 1 300",             // -opt needs exactly 10 too
      "c17 -T -opt 4 4 3 1 300 cfg extra",   //
  };
  for (const char* args : cases) {
    auto r = RunCorvane(dir, args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.out, kUsage) << args;
    EXPECT_EQ(r.err, "") << args;
  }
}

// Accepted grid arguments get past every check: no usage text, status not 2.
TEST(Driver, GridArgumentsAtTheirLimitsAreAccepted) {
  TempDir dir("driver");
  CopyExample(dir, "c17");
  for (const char* args : {"c17 -T -stat 4 4 3 1 300", "c17 -T -stat 1 1 1 1 300", "c17 -T -stat 1 1 0 1 300",
                           "c17 -T -conv 8 8 4 1 300", "c17 -T -stat 2 2 -3 1 300", "c17 -T -mc 4 4 3 1 300 10",
                           "c17 -T -stat 4 4 3 1 300 ignored extra"}) {
    auto r = RunCorvane(dir, args);
    EXPECT_NE(r.status, 2) << args;
    EXPECT_EQ(r.out.find("Usage:"), std::string::npos) << args;
  }
}

// A grid whose correlation model cannot fit in memory is refused up front,
// with the largest grid the machine allows, not by running out of memory.
TEST(Driver, GridTooLargeForMemoryIsRefused) {
  TempDir dir("driver");
  CopyExample(dir, "c17");
  auto r = RunCorvane(dir, "c17 -T -stat 1048576 1048576 1 1 300");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("a 1048576 x 1048576 variation grid needs about "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("the largest grid that fits is "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Usage:"), std::string::npos) << r.out;
}

TEST(Driver, UnreadableInputsExitOneWithTheReadersMessage) {
  TempDir dir("driver");
  auto r = RunCorvane(dir, "c17 -C -gsrc");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "can't open file ./LIB/finfet22.lib\n");

  CopyExample(dir, "c17");
  r = RunCorvane(dir, "c99 -C -gsrc");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "unable to open gate file ./DATA/c99/c99.bench.gates\n");

  testutil::WriteFile(dir / "DATA/c99/c99.bench.gates", "");
  r = RunCorvane(dir, "c99 -T -stat 4 4 3 1 300");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "unable to open ckt file ./DATA/c99/c99.bench\n");

  testutil::WriteFile(dir / "DATA/c99/c99.bench", "INPUT(a)\nb = NOT(a\n");
  r = RunCorvane(dir, "c99 -x y");  // the inputs are read before the option is checked
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "./DATA/c99/c99.bench:2: expected INPUT(name), OUTPUT(name) or name = GATE(fan-in, ...), found \"b = NOT(a\"\n");

  r = RunCorvane(dir, "c17 -C -router");  // no placement yet
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "can't find the instance location file ./DATA/c17/out.pl!\n");
}

TEST(Driver, ConversionEndsWithClosingLine) {
  TempDir dir("driver");
  CopyExample(dir, "cnt2");
  auto r = RunCorvane(dir, "cnt2 -C -gsrc");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, 14), "Hello Wolrd A\n");
  EXPECT_EQ(r.out.substr(r.out.size() - 14), "Corvane ends.\n");
  EXPECT_EQ(r.err, "");
}
