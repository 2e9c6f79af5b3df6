// Whether the processor runs 256-bit vector code (AVX2), for the paths that have a form using it.
#pragma once

// Only x86-64 builds by GCC or Clang have such forms.
#if defined(__x86_64__) && defined(__GNUC__)
#define STARMATRIX_WIDE_VECTORS 1
#else
#define STARMATRIX_WIDE_VECTORS 0
#endif

#if STARMATRIX_WIDE_VECTORS
// Set before main from what the processor and the system report. Tests clear it to reach the
// portable forms.
extern bool WideVectorsAvailable;
#endif
