// A libFuzzer target over one input reader; CORVANE_FUZZ_ENTRY names the entry
// point of support/fuzz_harness.h (the build makes one program per reader).
#include <cstddef>
#include <cstdint>

#include "support/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::CORVANE_FUZZ_ENTRY(data, size);
  return 0;
}
