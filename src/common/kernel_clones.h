// Loops over coefficient rows compiled twice: for the x86-64 baseline (SSE2)
// and for AVX2, the variant picked once, when the program loads, by the
// processor it runs on (GCC's function multi-versioning through ifunc).
//
// Both variants do the same operations on every entry in the same order: the
// vectors only widen the loops over independent entries; no reduction is
// reordered (no fast-math), and AVX2 brings no fused multiply-add. Results are
// the same bits on every machine.
//
// Elsewhere (other compilers or processors) the macro is empty and the one
// variant is the baseline's; so under ThreadSanitizer, whose instrumented
// variant pickers would run before it is set up.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && \
    !defined(CORVANE_NO_KERNEL_CLONES) && !defined(__SANITIZE_THREAD__)
#define CORVANE_ROW_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define CORVANE_ROW_KERNEL
#endif
