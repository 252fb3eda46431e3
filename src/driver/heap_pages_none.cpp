// CHeapPrefault for a program on the C library's heap: nothing to fault ahead.
#include "driver/heap_pages.h"

struct CHeapPrefault::CState {};

CHeapPrefault::CHeapPrefault(int) {}
CHeapPrefault::~CHeapPrefault() = default;
