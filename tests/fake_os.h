// An in-memory OS seam for tests: scripted standard input, recorded output, and a read or a
// write made to fail, or a write made short, at a chosen call.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "console/os.h"

namespace fake_os {

// Thrown by OsExitProcess, so a whole run can be driven inside a test.
struct Exit {
  int Status;
};

struct State {
  std::string Input;          // what standard input holds
  std::size_t ReadChunk = 0;  // most bytes one read returns; 0 for no limit
  OsFileKind OutputKind = OsKindBuffered;

  int FailReadAt = 0;  // the 1-based read call that fails, with FailReadCode; 0 for none
  int FailReadCode = 0;
  int FailWriteAt = 0;  // the 1-based write to standard output that fails; 0 for none
  int FailWriteCode = 0;
  int ShortWriteAt = 0;  // the 1-based write to standard output that takes only one byte
  int ReadLimit = 0;     // reads allowed before the run counts as runaway; 0 for no limit

  std::size_t InputPos = 0;
  int Reads = 0;
  std::vector<std::string> Writes;           // each write call's bytes to standard output
  std::vector<std::size_t> InputPosAtWrite;  // how much input was taken at each of those writes
  std::string Error;                         // everything written to standard error
  std::vector<std::string> ErrorWrites;
};

extern State Os;

// Thrown by a read past State::ReadLimit, so a run that would not end fails its test instead.
struct Runaway {};

// A fresh state: no input, buffered output, no faults.
void Reset();

// Everything that reached standard output.
std::string Output();

// Runs the whole program in-process on the current state; returns its exit status.
int RunProgramInProcess();

}  // namespace fake_os
