#pragma once
// The C library's random streams, drawn through here only, so that the order
// of draws has one place to be seen and a later decomposition into blocks of
// samples (threads, machines) has one place to advance a stream.
//
//   random()  normal draws of the samplers, myrandint           never seeded
//   rand()    the optimiser's draws                              seeded by --opt-seed only
//   drand48() the Sobol scrambles and point orders               seeded per run
//
// Unseeded streams start from the C library's fixed state, so runs repeat
// exactly. These are process-wide state: only one thread draws at a time (the
// sampling runs draw every sample on the calling thread, in sample order).

// random(): a value in 0 .. 2^31 - 1.
long DrawRandom();
// rand(): a value in 0 .. RAND_MAX.
int DrawRand();
// drand48(): a value in [0, 1).
double DrawDrand48();
// srand48(seed).
void SeedDrand48(long seed);
// srand(seed).
void SeedRand(unsigned seed);
