// Timing records are plain values; see timingdata.h.
#include "forms/timingdata.h"
