/*
 * Forwards draws and seeds unchanged to the C library's process-wide generators.
 */
#include "common/randstream.h"

#include <cstdlib>

long DrawRandom() { return random(); }

int DrawRand() { return std::rand(); }

double DrawDrand48() { return drand48(); }

void SeedDrand48(long seed) { srand48(seed); }

void SeedRand(unsigned seed) { std::srand(seed); }
