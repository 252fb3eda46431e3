#pragma once
// Shared small types and the folder prefixes every input path is built from.
#include <cstdlib>
#include <iosfwd>
#include <string>

// A point in placement units (1/6 um), single precision.
struct sLoc {
  float x = 0.0f;
  float y = 0.0f;
  // Manhattan distance |x1 - x2| + |y1 - y2|, in single precision.
  float Distance(const sLoc& other) const;
};
typedef sLoc Loc;

// Writes " x y " (a space before, between and after the two coordinates) in
// the stream's current format.
std::ostream& operator<<(std::ostream& os, const sLoc& loc);

// Variation-grid cell of a gate: column x, row y, cell index x + X*y, and the
// index it had before the last assignment.
struct GridLoc {
  int x = 0;
  int y = 0;
  int index = 0;
  int index_old = 0;
};

// Folder prefixes: "./LIB/", "./DATA/", "./NORMTBL/". Every input path is the
// plain concatenation of a prefix and further pieces.
extern const std::string LibPath;
extern const std::string CktPath;
extern const std::string NormPath;
