// An in-memory OS seam for tests: scripted standard input, recorded output, and every read and
// every write to standard output following a script, call by call, that can make it fail or come
// up short.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "console/os.h"
#include "dialogue/options.h"

namespace fake_os {

// Thrown by OsExitProcess, so a whole run can be driven inside a test.
struct Exit {
  int Status;
};

// How one read of standard input or one write to standard output ends.
struct Outcome {
  enum Kind : unsigned char { Whole, Short, Fail };
  Kind How = Whole;
  std::size_t Bytes = 0;  // Short: the most bytes the call moves, at least 1
  int Code = 0;           // Fail: the system's code
};

using Script = std::vector<Outcome>;

// A script whose call `call` (1-based) fails with `code`, every call before it moving what it can;
// no call fails for `call` 0.
Script FailAt(int call, int code);

// A script whose call `call` (1-based) moves at most `bytes` bytes.
Script ShortAt(int call, std::size_t bytes);

// One read or write as the program made it, in the order made.
struct Call {
  OsStdStream Stream;
  std::string Bytes;  // a write's bytes as offered; a read's bytes as delivered
  std::size_t Count;  // how many bytes the call moved
  int Code;           // 0, or the code of its failure
};

// The code a call on an unusable handle fails with, the home platform's "invalid handle".
inline constexpr int InvalidHandleCode = 6;

// The name of the executable's file, which a failure report gives as the module's.
inline const std::string ModuleName = "starmatrix";

struct State {
  std::string Input;          // what standard input holds
  std::size_t ReadChunk = 0;  // most bytes one read returns; 0 for no limit
  OsFileKind OutputKind = OsKindBuffered;
  // A console's read ends after the first LF; every call on an unusable handle fails.
  OsFileKind InputKind = OsKindBuffered;
  OsFileKind ErrorKind = OsKindConsole;

  // The outcome of each read and of each write to standard output, call by call; a call past the
  // end of its script moves what it can.
  Script ReadScript;
  Script WriteScript;

  int ReadLimit = 0;   // reads allowed before the run counts as runaway; 0 for no limit
  int WriteLimit = 0;  // writes to standard output allowed, likewise

  std::size_t InputPos = 0;
  int Reads = 0;
  std::vector<std::string> Writes;           // each write call's bytes to standard output
  std::vector<std::size_t> InputPosAtWrite;  // how much input was taken at each of those writes
  std::string Error;                         // everything written to standard error
  std::vector<std::string> ErrorWrites;
  std::vector<Call> Calls;  // every read and write, standard error's too
};

extern State Os;

// Thrown by a read past State::ReadLimit or a write past State::WriteLimit, so a run that would not
// end fails its test instead.
struct Runaway {};

// A fresh state: `input` on standard input, buffered output, and the reads and the writes to
// standard output following their scripts.
void Reset(std::string input = {}, Script reads = {}, Script writes = {});

// Everything that reached standard output.
std::string Output();

// Runs the whole program in-process on the current state; returns its exit status.
int RunProgramInProcess(ProgramRequest request = ProgramRequest::Dialogue);

}  // namespace fake_os
