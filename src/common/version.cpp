/*
 * Wraps the CORVANE_VERSION macro, which the build must define, in a function callers can link to.
 */
#include "common/version.h"

const char* CorvaneVersion() { return CORVANE_VERSION; }
