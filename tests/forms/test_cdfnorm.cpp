// Loading of the normal tables: exactly 301 numbers, or an error naming the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "forms/cdfnorm.h"
#include "common/error.h"

namespace {

std::string TmpDir() {
  // One folder per test: CTest runs the tests of this program in parallel processes.
  const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::string dir = std::string(CORVANE_BINARY_DIR) + "/tests/normtbl_tmp_" + test + "/";
  std::string cmd = "mkdir -p '" + dir + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return dir;
}

void WriteTable(const std::string& path, const std::string& body) {
  std::ofstream out(path);
  out << body;
}

std::string Numbers(int count) {
  std::string s;
  for (int k = 0; k < count; ++k) s += std::to_string(k * 0.001) + (k % 7 == 6 ? "\n" : " ");
  return s;
}

// Message of the CError the load throws, or "" when it succeeds.
std::string LoadError(const std::string& dir) {
  try {
    readCdfN01(dir);
  } catch (const CError& e) {
    EXPECT_EQ(e.Status(), 1);
    return e.what();
  }
  return "";
}

TEST(NormTable, LoadsExactly301NumbersInAnyLayout) {
  const std::string dir = TmpDir();
  WriteTable(dir + "norm01.table", Numbers(301));
  EXPECT_EQ(LoadError(dir), "");
  EXPECT_FLOAT_EQ(cdf[300], 0.3f);
  EXPECT_FLOAT_EQ(cdf[1], 0.001f);
}

TEST(NormTable, MalformedTablesAreErrorsNamingTheFile) {
  const std::string dir = TmpDir();
  const std::string path = dir + "norm01.table";
  struct Case {
    std::string body;
    std::string expect;
  } cases[] = {
      {Numbers(300), path + ": expected 301 numbers, found 300"},
      {Numbers(302), path + ":44: expected 301 numbers, found more"},
      {Numbers(10) + "\n0.5 abc 0.7\n", path + ":3: expected a number, found \"abc\""},
      {"0.5x\n", path + ":1: expected a number, found \"0.5x\""},
      {"", path + ": expected 301 numbers, found 0"},
  };
  for (const Case& c : cases) {
    WriteTable(path, c.body);
    EXPECT_EQ(LoadError(dir), c.expect);
  }
  std::remove(path.c_str());
  EXPECT_EQ(LoadError(dir), "can't find norm01.table");
}

}  // namespace
