// The optimiser's configuration file: option checks, keyword warnings, the
// converted values and the derived replacement count.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "optimiser/gaconfig.h"
#include "support/testutil.h"

namespace {

// One row of the option table: a configuration text and what reading it must give. The text is
// written to a file and read by a fresh GAconfig, so a row depends on no other row.
struct ConfigCase {
  const char* what;
  const char* text;
  // The expected result of CheckValid(), not of ProcessConfig(): the latter must return true for a
  // bad value too, as the file itself could be read.
  bool valid;
  // Compared as a whole, so "" demands that nothing is printed. The rows with a rejected value
  // have "" here: such a value is recorded in m_problems, while an unknown keyword or option only
  // prints a warning and leaves the configuration valid.
  const char* out;                              // expected standard output
  // Runs for invalid rows as well, which is how the edr 1.5 row sees that a rejected value is
  // still stored.
  std::function<void(const GAconfig&)> check;  // further expectations, or empty
};

TEST(GAconfig, OptionTable) {
  // Nearly every row sets -pop 5, the smallest accepted population, because a text without -pop is
  // invalid by itself and would hide the effect of the option under test. The replacement count is
  // derived and cut to a whole number: 10 x 0.35 = 3.5 gives 3.
  const ConfigCase cases[] = {
      {"pop 4 is too small", "-pop 4\n", false, "", nullptr},
      {"pop 5 is enough", "-pop 5\n", true, "", [](const GAconfig& c) { EXPECT_EQ(c.popsize, 5); }},
      {"no population at all", "-edr 0.5\n", false, "", nullptr},
      {"edr 0", "-pop 5\n-edr 0\n", false, "", nullptr},
      {"edr 1", "-pop 5\n-edr 1\n", true, "", nullptr},
      {"edr 1.5 keeps its value", "-pop 5\n-edr 1.5\n", false, "",
       [](const GAconfig& c) { EXPECT_EQ(c.edr, 1.5f); }},
      {"elitism 0", "-pop 5\n-elitism 0\n", false, "", nullptr},
      {"elitism not a number", "-pop 5\n-elitism nan\n", false, "", nullptr},
      {"mutations 2.9 truncate", "-pop 5\n-mutations 2.9\n", true, "",
       [](const GAconfig& c) { EXPECT_EQ(c.num_mutations, 2); }},
      {"mutations beyond int range are held to it", "-pop 5\n-mutations 1e30\n", true, "",
       [](const GAconfig& c) { EXPECT_EQ(c.num_mutations, INT_MAX); }},
      {"pop 10 with replace ratio 0.35", "-pop 10\n-replace_ratio 0.35\n", true, "",
       [](const GAconfig& c) { EXPECT_EQ(c.num_newgenes, 3); }},
      {"mutation rate above 1", "-pop 5\n-mutation_rate 1.01\n", false, "", nullptr},
      {"negative crossovers", "-pop 5\n-crossovers -3\n", false, "", nullptr},
      {"max_evol 0", "-pop 5\n-max_evol 0\n", false, "", nullptr},
      {"zero leakage constraint", "-pop 5\n-leakage_power_constraint 0\n", false, "", nullptr},
      {"lower-case keyword keeps DIST", "-pop 5\n-rank_by sigma\n", true,
       "Warning: -rank_by option NOT supported, use default: DIST\n",
       [](const GAconfig& c) { EXPECT_EQ(c.ranking_scheme, 0); }},
      {"unknown word keeps the earlier keyword", "-pop 5\n-rank_by MEAN\n-rank_by bogus\n", true,
       "Warning: -rank_by option NOT supported, use default: DIST\n",
       [](const GAconfig& c) { EXPECT_EQ(c.ranking_scheme, 3); }},
      {"keyword with a trailing space", "-pop 5\n-incremental ON \n", true,
       "Warning: -incremental option is NOT valid, use default: ON\n", nullptr},
      {"prune target warning ends with a space", "-pop 5\n-prune_target timing\n", true,
       "Warning: -prune_target option NOT supported, use default: TIMING \n", nullptr},
      {"line without a space", "-pop 5\n-prune_on\n", true, "-prune_on: not right option, ignored\n", nullptr},
      {"unknown option", "-pop 5\n-speed 3\n", true, "Warning: -speed unknown option, ignored\n", nullptr},
      {"comments and empty lines", "# a comment\n\n-pop 5\n", true, "", nullptr},
      {"keywords and numbers as read",
       "-pop 10\n-reproduce 2\n-opt_method 0\n-prune_target LEAKAGE_POWER\n-incremental OFF\n"
       "-prune_on 1\n-prune_value    1000\n-timing_constraint 300\n-pop 12\n",
       true, "", [](const GAconfig& c) {
         EXPECT_EQ(c.popsize, 12);  // a later line overwrites
         EXPECT_EQ(c.reproduce_sel, 2);
         EXPECT_EQ(c.opt_method, 0);
         EXPECT_EQ(c.prune_target, 2);
         EXPECT_FALSE(c.inc);
         EXPECT_TRUE(c.prune_on);
         // The run of spaces between this option and its number in the text is skipped.
         EXPECT_EQ(c.prune_value, 1000.0f);
         EXPECT_EQ(c.timing_cstr, 300.0f);
       }},
  };
  testutil::TempDir tmp("gaconfig");
  const std::string path = tmp / "ga.cfg";
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.what);
    testutil::WriteFile(path, c.text);
    GAconfig config;
    // The capture spans ProcessConfig() alone and has to be ended before the next row starts
    // another; output of CheckValid() is not compared.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(config.ProcessConfig(path));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
    EXPECT_EQ(config.CheckValid(), c.valid);
    // Every failed check says where and what was expected.
    EXPECT_EQ(config.m_problems.empty(), c.valid);
    // A row with nullptr leaves the function empty, and calling an empty std::function throws.
    if (c.check) c.check(config);
  }
}

TEST(GAconfig, ProblemsNameTheLine) {
  testutil::TempDir tmp("gaconfig-problems");
  const std::string path = tmp / "ga.cfg";
  testutil::WriteFile(path, "-pop 5\n# comment\n-edr 1.5\n");
  GAconfig c;
  ASSERT_TRUE(c.ProcessConfig(path));
  // Stops the test here if the list is empty, since the next line indexes it.
  ASSERT_EQ(c.m_problems.size(), 1u);
  EXPECT_EQ(c.m_problems[0], path + ":3: -edr \"1.5\": expected a factor above 0 and at most 1");
}

TEST(GAconfig, DirectoryIsAProblemNotAnEmptyFile) {
  testutil::TempDir tmp("gaconfig-dir");
  const std::string path = tmp / "ga.cfg";
  std::filesystem::create_directory(path);
  GAconfig c;
  // Unlike a missing file, a directory gives true here; the refusal shows in valid and m_problems.
  ASSERT_TRUE(c.ProcessConfig(path));
  EXPECT_FALSE(c.valid);
  ASSERT_FALSE(c.m_problems.empty());
  EXPECT_EQ(c.m_problems[0], path + ": is a directory; expected a file with optimiser settings");
}

TEST(GAconfig, MissingFileIsReportedOnStandardError) {
  GAconfig c;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(c.ProcessConfig("/nonexistent/ga.cfg"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: config file /nonexistent/ga.cfg doesn't exist\n");
}

}  // namespace
