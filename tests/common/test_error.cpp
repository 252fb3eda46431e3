/*
 * Pins the exact text, line and status of an error thrown with a file location.
 */
#include <gtest/gtest.h>

#include "common/error.h"

TEST(Error, LocatedMessageNamesFileAndLine) {
  try {
    ThrowAt("c432.tre", 118, "expected an integer x coordinate, found \"12x\"");
    FAIL();
  } catch (const CError& e) {
    EXPECT_STREQ(e.what(), "c432.tre:118: expected an integer x coordinate, found \"12x\"");
    EXPECT_EQ(e.Line(), 118);
    EXPECT_EQ(e.Status(), 1);
  }
  EXPECT_EQ(FormatLoc("a.lib", 0, "x"), "a.lib: x");
}
