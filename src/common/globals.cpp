/*
 * Defines the input folder prefixes, each ending in a slash so that names append directly, and the
 * arithmetic and printing of points.
 */
#include "common/globals.h"

#include <cmath>
#include <ostream>

const std::string LibPath = "./LIB/";
const std::string CktPath = "./DATA/";
const std::string NormPath = "./NORMTBL/";

float sLoc::Distance(const sLoc& other) const {
  return std::fabs(x - other.x) + std::fabs(y - other.y);
}

std::ostream& operator<<(std::ostream& os, const sLoc& loc) {
  return os << ' ' << loc.x << ' ' << loc.y << ' ';
}
