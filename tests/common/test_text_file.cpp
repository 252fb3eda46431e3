// Whole-file and line-by-line reads: a file's bytes as they are, and a
// directory refused by name instead of read as an empty file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/error.h"
#include "common/text_file.h"
#include "support/testutil.h"

namespace {

TEST(TextFile, ReadsEveryByteOfFilesOfAnySize) {
  testutil::TempDir tmp("text-file");
  // Empty, one short line without its end, and more than one 64 KiB buffer
  // with carriage returns and a zero byte.
  std::string big;
  for (int i = 0; big.size() < 200000; ++i) big += "line " + std::to_string(i) + "\r\n";
  big[70000] = '\0';
  for (const std::string& text : {std::string(), std::string("INPUT(a)"), big}) {
    const std::string path = tmp / "f.txt";
    testutil::WriteFile(path, text);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(ReadWholeFile(in, path, "text"), text);
  }
}

TEST(TextFile, RefusesADirectoryWholeAndLineByLine) {
  testutil::TempDir tmp("text-file-dir");
  const std::string path = tmp / "c17.bench";
  std::filesystem::create_directory(path);
  const std::string expected = path + ": is a directory; expected a file with a netlist";
  try {
    std::ifstream in(path);
    ASSERT_TRUE(in) << "a directory opens as a stream here";
    ReadWholeFile(in, path, "a netlist");
    FAIL() << "a directory was read";
  } catch (const CError& e) {
    EXPECT_EQ(e.what(), expected);
    EXPECT_EQ(e.File(), path);
    EXPECT_EQ(e.Status(), 1);
  }
  std::ifstream in(path);
  std::string line;
  EXPECT_FALSE(std::getline(in, line));
  EXPECT_THROW(CheckReadThrough(in, path, "a netlist"), CError);
  // A file read to its end passes.
  const std::string file = tmp / "ok.txt";
  testutil::WriteFile(file, "a\nb\n");
  std::ifstream ok(file);
  while (std::getline(ok, line)) {
  }
  EXPECT_NO_THROW(CheckReadThrough(ok, file, "text"));
}

}  // namespace
