// The hot loops, compiled twice: for x86-64 with AVX2 (x86-64-v3) and for
// any x86-64, the one the processor runs chosen when the library loads, so
// that one build runs everywhere and fast where it can. Both give the same
// bits: neither contracts a multiply and an add (-ffp-contract=off), and
// vectorising keeps the order of every sum.
#pragma once

#if defined(SIFTA_DISPATCH) && defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define SIFTA_HOT_LOOPS __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define SIFTA_HOT_LOOPS
#endif
