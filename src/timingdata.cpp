// Timing records are plain values; see timingdata.h.
#include "timingdata.h"
