// Asks the processor, once, whether 256-bit vector code may run.
#include "console/wide_vectors.h"

#if STARMATRIX_WIDE_VECTORS

#include <cpuid.h>
#include <immintrin.h>

namespace {

[[gnu::target("xsave")]] bool ProcessorRunsAvx2() {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid_max(0, nullptr) < 7) {
    return false;
  }
  __cpuid(1, eax, ebx, ecx, edx);
  if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) {
    return false;
  }
  // The system must save the 256-bit registers on a switch: XCR0 holds the SSE and AVX states.
  if ((_xgetbv(0) & 0x6) != 0x6) {
    return false;
  }
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return (ebx & bit_AVX2) != 0;
}

}  // namespace

bool WideVectorsAvailable = ProcessorRunsAvx2();

#endif
