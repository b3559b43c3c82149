#pragma once

// The x86 vector intrinsics, for the files whose kernels pick an instruction set at run time.
#if defined(__x86_64__)
// GCC 12 warns inside its own AVX-512 headers (their "undefined" vectors) when they are inlined.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#endif
