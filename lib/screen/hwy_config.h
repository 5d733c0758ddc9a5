// The Highway targets this build compiles, for every source that includes
// Highway: all the CPU may run (the portable one too, which the tests
// compare with), AVX-512 with VNNI among them; not SSSE3 or the fixed-size
// SVE targets, which add code and no speed here.
#pragma once

#define HWY_COMPILE_ALL_ATTAINABLE
#define HWY_WANT_AVX3_DL
#ifdef GEN_FEW_TARGETS
// Sanitizer and fuzzing builds, which compile each target slowly: the
// best of each kind and the portable one, their loops left rolled (the
// orbit walk's, unrolled under the checks, take clang over ten minutes).
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_SSE4 | HWY_AVX3 | HWY_SVE | HWY_SVE_256 | HWY_SVE2_128)
#define GEN_UNROLL(n)
#else
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_SVE_256 | HWY_SVE2_128)
#define GEN_UNROLL(n) HWY_UNROLL(n)
#endif

// Highway 1.0.3 falls back to its one-lane HWY_SCALAR with GCC before
// 12.3, for a GCC bug in 32-bit builds (GCC 106322). These kernels need
// EMU128's lanes, and the tests compare it with the models on every build.
#ifndef HWY_BROKEN_EMU128
#define HWY_BROKEN_EMU128 0
#endif
