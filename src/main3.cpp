/*
 * Prints one closing line to standard output and returns 0.
 */
#include <cstdio>
#include <iostream>

#include "error.h"

int main(int, char**) {
  std::cout << "Corvane ends." << std::endl;
  return 0;
}
