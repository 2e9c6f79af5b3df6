// The console text streams as the program meets them: standard input, standard output, the I/O
// result, the start of the run and its end.
#pragma once

#include <cstddef>

#include "console/input.h"
#include "console/io_result.h"
#include "console/output.h"

// Start-up of the streams; nothing is written or read.
void ConsoleStartUp();

// The file name of the program's executable without its directory; returns its length in units,
// at most `capacity`.
std::size_t ProgramFileName(char16_t* out, std::size_t capacity);

// Ends the process with `status`; nothing more is written.
[[noreturn]] void ExitProgram(int status);
