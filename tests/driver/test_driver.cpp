/*
 * Runs the corvane program on whole command lines inside temporary working directories and
 * compares its exit status, standard output and standard error with what is expected. Status 0
 * stands for success, 1 for an input that is missing or malformed, and 2 for a command line that
 * is refused. Example circuits are copied in where a run needs input files, and several runs in
 * one test share a directory, so a later run sees the files set up before it. Many messages are
 * compared in full, so a change of wording in the program has to be repeated here.
 */
#include <gtest/gtest.h>

#include "driver/cli.h"
#include "support/testutil.h"

using testutil::CopyExample;
using testutil::RunCorvane;
using testutil::TempDir;

namespace {

// What a command-line error prints after its message: the full help, the same
// text as --help.
const std::string kUsage = HelpText();

}  // namespace

TEST(Driver, HelpAndVersion) {
  TempDir dir("driver");
  // The third form names a folder that was never created: help must win before the folder is
  // checked. In the word list below, "-mc " ends in a space so that -mc0 or -mct cannot satisfy
  // it.
  for (const char* arg : {"-h", "--help", "--workdir x -h"}) {
    auto r = RunCorvane(dir, arg);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Every mode, every option and the exit statuses are described.
    for (const char* word : {"-gsrc", "-router", "-stat", "-conv", "-mc ", "-mc0", "-qmc", "-mct", "-v <w>, -V",
                             "-opt", "--workdir", "--version", "LIB/finfet22.lib", "NORMTBL/", "out.pl", ".tre",
                             "monte.rst", "logDistribution.txt", "circuit.ptrace", "Exit status"})
      EXPECT_NE(r.out.find(word), std::string::npos) << arg << ": " << word;
  }
  auto r = RunCorvane(dir, "--version");
  EXPECT_EQ(r.status, 0);
  // Equality on the whole output means that nothing but this one line may be printed.
  EXPECT_EQ(r.out, std::string("corvane ") + CORVANE_VERSION + "\n");
}

// A command-line error prints one line on standard error naming the argument and
// what is wrong with it, then the usage text, and ends with 2; nothing is read.
TEST(Driver, CommandLineErrorsNameTheArgumentAndExitTwo) {
  TempDir dir("driver");
  // With real inputs in place, a bad line that slipped through would go on to a real circuit
  // instead of stopping at the first missing file.
  CopyExample(dir, "c17");
  struct Case {
    const char* args;
    // The text after the "corvane: " prefix, which the loop below adds.
    const char* message;
  };
  // Some numbers sit just past a limit. 16777217 is 2^24 + 1, which a float would round to the
  // power of two 16777216, so the size must be checked as an integer. 1e39 is finite as a double
  // but beyond the largest float, about 3.4e38. An 8 x 8 grid allows log2(8) + 1 = 4 levels, so 5
  // is refused. Where several arguments are bad, the earlier one is reported: with frequency 300
  // and temperature 1 both are out of range, but the message names the frequency.
  const Case cases[] = {
      {"", "missing <ckt_name>"},
      {"c17", "missing -C or -T after the circuit name"},
      {"c17 -C", "-C: missing <func>"},
      {"-x c17 -C -gsrc", "\"-x\": unknown option; expected --workdir, --json, --report, --paths, --sigma, --opt-rebuild, --opt-seed, --opt-time, --opt-out, --checkpoint, --resume, --qmc-seed or the circuit name"},
      {"--bogus c17 -C -gsrc", "\"--bogus\": unknown option; expected --workdir, --json, --report, --paths, --sigma, --opt-rebuild, --opt-seed, --opt-time, --opt-out, --checkpoint, --resume, --qmc-seed or the circuit name"},
      {"--workdir", "--workdir: 1 required DIR missing"},
      {"--workdir --json x c17 -C -gsrc", "--workdir: expected a folder name, found \"--json\""},
      {"c17 -t -stat 4 4 3 1 300", "\"-t\": expected -C or -T"},
      {"c17 -C -bogus", "-C \"-bogus\": expected -gsrc or -router"},
      {"c17 -T -bogus 4 4 3 1 300", "-T \"-bogus\": expected one of -stat, -conv, -mc, -mc0, -qmc, -mct, -v (or -V), -opt"},
      {"c17 -T -stat 4 4 3 1", "-T -stat: missing <temperature(K)>"},
      {"c17 -T -mc", "-T -mc: missing <gridsizeX>"},
      {"c17 -T -stat 4 4 3 1 300 --json x", "\"--json\": options go before the circuit name"},
      // Grid sizes: whole numbers, powers of two, equal.
      {"c17 -T -stat 4.5 4.5 3 1 300", "<gridsizeX>: expected a whole number, found \"4.5\""},
      {"c17 -T -stat abc abc 0 1 300", "<gridsizeX>: expected a whole number, found \"abc\""},
      {"c17 -T -stat 4x 4 3 1 300", "<gridsizeX>: expected a whole number, found \"4x\""},
      {"c17 -T -stat 99999999999 4 3 1 300", "<gridsizeX>: expected a whole number, found \"99999999999\""},
      {"c17 -T -stat 6 6 1 1 300", "<gridsizeX>: expected a power of two (1, 2, 4, 8, ...), found \"6\""},
      {"c17 -T -stat 0 0 0 1 300", "<gridsizeX>: expected a power of two (1, 2, 4, 8, ...), found \"0\""},
      {"c17 -T -stat -4 -4 0 1 300", "<gridsizeX>: expected a power of two (1, 2, 4, 8, ...), found \"-4\""},
      {"c17 -T -stat 16777217 16777217 1 1 300",
       "<gridsizeX>: expected a power of two (1, 2, 4, 8, ...), found \"16777217\""},
      {"c17 -T -stat 4 2 2 1 300", "<gridsizeY>: must equal <gridsizeX> (4), found \"2\""},
      {"c17 -T -stat 4 4.0 2 1 300", "<gridsizeY>: expected a whole number, found \"4.0\""},
      // Levels: 0 .. log2(gridsizeX) + 1.
      {"c17 -T -stat 4 4 4 1 300", "<numlevel>: expected 0 to 3 for a 4 x 4 grid, found \"4\""},
      {"c17 -T -stat 8 8 5 1 300", "<numlevel>: expected 0 to 4 for a 8 x 8 grid, found \"5\""},
      {"c17 -T -stat 1 1 2 1 300", "<numlevel>: expected 0 to 1 for a 1 x 1 grid, found \"2\""},
      {"c17 -T -stat 4 4 -1 1 300", "<numlevel>: expected 0 to 3 for a 4 x 4 grid, found \"-1\""},
      {"c17 -T -stat 4 4 2.5 1 300", "<numlevel>: expected a whole number, found \"2.5\""},
      // Frequency and temperature: positive numbers.
      {"c17 -T -stat 4 4 3 abc 300", "<frequency(GHz)>: expected a positive number (GHz), found \"abc\""},
      {"c17 -T -stat 4 4 3 -1 300", "<frequency(GHz)>: expected a positive number (GHz), found \"-1\""},
      {"c17 -T -stat 4 4 3 0 300", "<frequency(GHz)>: expected a positive number (GHz), found \"0\""},
      {"c17 -T -stat 4 4 3 1GHz 300", "<frequency(GHz)>: expected a positive number (GHz), found \"1GHz\""},
      {"c17 -T -stat 4 4 3 nan 300", "<frequency(GHz)>: expected a positive number (GHz), found \"nan\""},
      {"c17 -T -stat 4 4 3 1e39 300", "<frequency(GHz)>: expected a positive number (GHz), found \"1e39\""},
      {"c17 -T -stat 4 4 3 1 xyz", "<temperature(K)>: expected a positive number (K), found \"xyz\""},
      {"c17 -T -stat 4 4 3 1 -5", "<temperature(K)>: expected a positive number (K), found \"-5\""},
      {"c17 -T -stat 4 4 3 1 inf", "<temperature(K)>: expected a positive number (K), found \"inf\""},
      // Argument 9 of the modes that read it.
      {"c17 -T -mc 4 4 3 1 300", "-T -mc: missing <loop/monte>, the number of samples"},
      {"c17 -T -mc 4 4 3 1 300 abc", "<loop/monte>: expected a whole number of samples, at least 1, found \"abc\""},
      {"c17 -T -mc0 4 4 3 1 300 0", "<loop/monte>: expected a whole number of samples, at least 1, found \"0\""},
      {"c17 -T -mct 4 4 3 1 300 -3", "<loop/monte>: expected a whole number of samples, at least 1, found \"-3\""},
      {"c17 -T -mc 4 4 3 1 300 2.5", "<loop/monte>: expected a whole number of samples, at least 1, found \"2.5\""},
      {"c17 -T -qmc 4 4 3 1 300 8", "<loop/monte>: expected a whole number of samples, at least 9, found \"8\""},
      {"c17 -T -mc0 4 4 3 1 300 10 extra", "-T -mc0: unexpected argument \"extra\" after <loop/monte>"},
      {"c17 -T -v 4 4 3 1 300 2", "<loop/monte>: expected the wire option 1 (nominal wires) or 0 (ideal wires), found \"2\""},
      {"c17 -T -V 4 4 3 1 300", "-T -v: missing <loop/monte>, the wire option (1 nominal wires, 0 ideal wires)"},
      {"c17 -T -opt 4 4 3 1 300", "-T -opt: missing <loop/monte>, the optimiser configuration file"},
      {"c17 -T -opt 4 4 3 1 300 cfg extra", "-T -opt: unexpected argument \"extra\" after <loop/monte>"},
      // Nothing after the last argument a mode takes.
      {"c17 -T -stat 4 4 3 1 300 junk",
       "-T -stat: unexpected argument \"junk\" after <temperature(K)>; -stat takes no further argument"},
      {"c17 -C -router out.pl", "-C -router: unexpected argument \"out.pl\" after <func>; -C takes no further argument"},
      // The ranges the gate models are meant for; frequency and temperature swapped.
      {"c17 -T -stat 4 4 3 300 1",
       "<frequency(GHz)>: expected at most 272 GHz, the range the gate models are meant for, found \"300\""},
      {"c17 -T -stat 4 4 3 1 73.9",
       "<temperature(K)>: expected 74 to 521 K, the range the gate models are meant for, found \"73.9\""},
      {"c17 -T -conv 4 4 3 1 522",
       "<temperature(K)>: expected 74 to 521 K, the range the gate models are meant for, found \"522\""},
      {"--workdir nowhere c17 -C -gsrc", "--workdir: expected an existing folder, found \"nowhere\""},
  };
  for (const Case& c : cases) {
    auto r = RunCorvane(dir, c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    // The whole of standard error is compared, so a second message or a stray warning fails the
    // row.
    EXPECT_EQ(r.err, std::string("corvane: ") + c.message + "\n") << c.args;
    // The usage text goes to standard output, apart from the message, and must equal the help text
    // exactly.
    EXPECT_EQ(r.out, kUsage) << c.args;
  }
}

// Accepted arguments get past every check: no usage text, status not 2.
TEST(Driver, ArgumentsAtTheirLimitsAreAccepted) {
  TempDir dir("driver");
  CopyExample(dir, "c17");
  // These rows sit on the limits themselves: the top level of a grid (3 for 4 x 4, 4 for 8 x 8, 1
  // for 1 x 1), 9 samples for -qmc, 272 GHz, and 74 and 521 K. The others try spellings that must
  // be read as numbers, such as +2, 1e0 and 3.0e2, and "--" as the end of the options.
  for (const char* args : {"c17 -T -stat 4 4 3 1 300", "c17 -T -stat 1 1 1 1 300", "c17 -T -stat 1 1 0 1 300",
                           "c17 -T -conv 8 8 4 1 300", "c17 -T -stat +2 2 0 1e0 3.0e2", "c17 -T -mc 4 4 3 1 300 10",
                           "c17 -T -V 4 4 3 1 300 0", "c17 -T -qmc 4 4 3 1 300 9",
                           "c17 -T -stat 4 4 3 272 74", "c17 -T -stat 4 4 3 1 521", "-- c17 -T -stat 4 4 3 0.5 250"}) {
    auto r = RunCorvane(dir, args);
    // The check is for "not 2" rather than 0, because an accepted run may still stop with status 1
    // over a missing input such as the normal tables.
    EXPECT_NE(r.status, 2) << args;
    EXPECT_EQ(r.out.find("Usage:"), std::string::npos) << args;
    // Messages about a positional argument begin this way, for example "corvane: <numlevel>: ...".
    EXPECT_EQ(r.err.find("corvane: <"), std::string::npos) << args;
  }
}

// A grid whose correlation model cannot fit in memory is refused up front,
// with the largest grid the machine allows, not by running out of memory.
TEST(Driver, GridTooLargeForMemoryIsRefused) {
  TempDir dir("driver");
  CopyExample(dir, "c17");
  // 1048576 is 2^20 and one level is within its range, so the ordinary grid checks pass and only
  // the memory estimate, for 2^40 cells, can refuse it.
  auto r = RunCorvane(dir, "c17 -T -stat 1048576 1048576 1 1 300");
  EXPECT_EQ(r.status, 2);
  // Only the fixed parts of the message are searched for, since the amounts after them depend on
  // the machine.
  EXPECT_NE(r.err.find("a 1048576 x 1048576 variation grid needs about "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the largest grid that fits is "), std::string::npos) << r.err;
  // Unlike the other refusals with status 2, this one does not print the usage text.
  EXPECT_EQ(r.out.find("Usage:"), std::string::npos) << r.out;
}

// Fatal errors go to standard error with the full path that was tried and,
// for a missing input, what to do about it.
TEST(Driver, InputErrorsNameTheFullPathAndExitOne) {
  TempDir dir("driver");
  // The messages show the resolved path, so the expected texts are built from the canonical form;
  // a temporary folder reached through a symbolic link would otherwise not match.
  const std::string full = testutil::fs::canonical(dir.path()).string();
  const std::string workDirHint =
      "corvane runs in a working directory holding LIB/, DATA/<ckt>/ and NORMTBL/ (examples/ in the source tree "
      "is one): start it there or pass --workdir DIR";
  // From here the steps depend on their order: each supplies what the one before lacked, so that
  // the run gets as far as the next check. The first starts from an empty directory and stops at
  // the cell library.
  auto r = RunCorvane(dir, "c17 -C -gsrc");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "can't find the cell library " + full + "/LIB/finfet22.lib; " + workDirHint + "\n");

  // This brings in LIB/ as well as c17, so the library is now found and the gate sizes of c99 are
  // the first thing missing.
  CopyExample(dir, "c17");
  r = RunCorvane(dir, "c99 -C -gsrc");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "can't find the gate sizes " + full +
                       "/DATA/c99/c99.bench.gates; tools/prepare-circuit <source> c99 <working dir> makes DATA/c99/; "
                       "circuits here: c17\n");

  // An empty file is enough to pass the check for gate sizes. It also creates DATA/c99, which is
  // why the next message lists c99 among the circuits although its netlist is still missing.
  testutil::WriteFile(dir / "DATA/c99/c99.bench.gates", "");
  r = RunCorvane(dir, "c99 -T -stat 4 4 3 1 300");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "can't find the netlist " + full +
                       "/DATA/c99/c99.bench; tools/prepare-circuit <source> c99 <working dir> makes DATA/c99/; "
                       "circuits here: c17 c99\n");

  // The first line is valid and the second lacks its closing bracket, so the message must carry
  // line number 2 and quote that line.
  testutil::WriteFile(dir / "DATA/c99/c99.bench", "INPUT(a)\nb = NOT(a\n");
  r = RunCorvane(dir, "c99 -C -gsrc");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, full + "/DATA/c99/c99.bench:2: expected INPUT(name), OUTPUT(name) or name = GATE(fan-in, ...), "
                          "found \"b = NOT(a\"\n");

  // It starts with the semicolon because it is joined directly to the path in the message.
  const std::string layoutHint =
      "; tools/prepare-circuit --skip-map c17 <working dir> places and routes the netlist in DATA/c17/\n";
  r = RunCorvane(dir, "c17 -C -router");  // no placement yet
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "can't find the placement " + full + "/DATA/c17/out.pl" + layoutHint);

  // The normal tables are checked before the analysis objects are built.
  r = RunCorvane(dir, "c17 -T -stat 4 4 3 1 300");
  // The c17 folder still has no placement at this point, so a message about the table, not about
  // out.pl, shows that the tables are checked first.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "can't find the normal table " + full +
                       "/NORMTBL/norm01.table; corvane-normtbl NORMTBL writes both tables (tools/prepare-circuit "
                       "adds them to a working directory)\n");
}

// --workdir: inputs read and result files written in the folder given.
TEST(Driver, WorkDirRunsAsIfStartedThere) {
  // Only the first folder receives the circuit. The run starts in the second, empty one, so it can
  // succeed only by following --workdir.
  TempDir dir("driver"), elsewhere("driver");
  CopyExample(dir, "c17");
  // The quotes keep the path a single argument, since the command line is passed as one string.
  auto r = RunCorvane(elsewhere, "--workdir '" + dir.path().string() + "' c17 -C -gsrc");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(testutil::ReadFile(dir / "DATA/c17/c17.bench.nodes").empty());
  // The closing line is 14 characters long with its newline. Output shorter than that would make
  // the start position wrap round and substr throw, which also fails the test.
  EXPECT_EQ(r.out.substr(r.out.size() - 14), "Corvane ends.\n");

}

TEST(Driver, ConversionEndsWithClosingLine) {
  TempDir dir("driver");
  CopyExample(dir, "cnt2");
  auto r = RunCorvane(dir, "cnt2 -C -gsrc");
  EXPECT_EQ(r.status, 0);
  // The greeting is also 14 characters with its newline and is compared letter for letter, so it
  // must stay in step with what the program prints.
  EXPECT_EQ(r.out.substr(0, 14), "Hello Wolrd A\n");
  EXPECT_EQ(r.out.substr(r.out.size() - 14), "Corvane ends.\n");
  // A successful conversion leaves standard error empty.
  EXPECT_EQ(r.err, "");
}
