// The hot loops, compiled three times: for x86-64 with AVX-512 (x86-64-v4),
// with AVX2 (x86-64-v3) and for any x86-64, the one the processor runs
// chosen when the library loads, so that one build runs everywhere and fast
// where it can. All give the same bits: none contracts a multiply and an add
// (-ffp-contract=off), and vectorising keeps the order of every sum.
#pragma once

// No exception may leave a function compiled in clones: GCC takes a call
// into one from its own file for a call that cannot throw (unless the code is
// position-independent), and the throw ends the program. A clone that meets
// an error reports it, and its caller raises it.
#if defined(SIFTA_DISPATCH) && defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define SIFTA_HOT_LOOPS __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
// A loop written for AVX-512 itself (with intrinsics), run only where
// avx512_present().
#define SIFTA_AVX512 __attribute__((target("arch=x86-64-v4")))

// Whether this processor, and its system, run x86-64-v4's instructions: the
// test that picks the clones.
inline bool avx512_present() {
    static const bool present = __builtin_cpu_supports("x86-64-v4");
    return present;
}
#else
#define SIFTA_HOT_LOOPS
#endif

// A helper of the hot loops, inlined into each of their clones so that it is
// compiled for the clone's instruction set (called, it would run the code
// for any x86-64).
#if defined(__GNUC__)
#define SIFTA_INLINE __attribute__((always_inline)) inline
#else
#define SIFTA_INLINE inline
#endif
