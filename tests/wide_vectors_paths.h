// Runs a test on each form of the paths that have a 256-bit vector form.
#pragma once

#include <gtest/gtest.h>

#include "console/wide_vectors.h"

// Runs `body` with the 256-bit forms on, where the processor has them, and then off.
template <typename Body>
void OnEveryVectorPath(Body body) {
#if STARMATRIX_WIDE_VECTORS
  // Puts the processor's answer back however the body ends.
  struct Restore {
    bool Available = WideVectorsAvailable;
    ~Restore() { WideVectorsAvailable = Available; }
  } restore;
  for (const bool wide : {true, false}) {
    if (wide && !restore.Available) {
      continue;
    }
    SCOPED_TRACE(wide ? "256-bit path" : "portable path");
    WideVectorsAvailable = wide;
    body();
  }
#else
  body();
#endif
}
