// Loops over coefficient rows compiled three times: for the x86-64 baseline
// (SSE2), for AVX2 and for x86-64-v4 (AVX-512), the variant picked once, when
// the program loads, by the processor it runs on (GCC's function
// multi-versioning through ifunc).
//
// Every variant does the same operations on every entry in the same order: the
// vectors only widen the loops over independent entries; no reduction is
// reordered (no fast-math), and no multiply and add are fused (the build sets
// -ffp-contract=off, since AVX2 and AVX-512 processors have fused
// multiply-adds). Results are the same bits on every machine.
//
// Elsewhere (other compilers or processors) the macro is empty and the one
// variant is the baseline's; so under ThreadSanitizer, whose instrumented
// variant pickers would run before it is set up.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && \
    !defined(CORVANE_NO_KERNEL_CLONES) && !defined(__SANITIZE_THREAD__)
#define CORVANE_ROW_KERNEL __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define CORVANE_ROW_KERNEL
#endif
