// What the fuzz targets share: a failed check ends the run on the spot, where libFuzzer sees it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "expected_output.h"
#include "fake_os.h"

// Each target's entry, which libFuzzer calls, or the main that replays the seeds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Called by libFuzzer once, before its options are read, where a target defines it.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace fuzz_check {

inline void Require(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

// Runs the whole program over the in-memory seam; a run past its bound on calls, or one that ends
// with a status other than 0 or the failure's, is a finding.
inline int RunChecked() {
  int status = -1;
  try {
    status = fake_os::RunProgramInProcess();
  } catch (const fake_os::Runaway&) {
    __builtin_trap();
  }
  Require(status == 0 || status == expected::FailureStatus);
  return status;
}

}  // namespace fuzz_check
