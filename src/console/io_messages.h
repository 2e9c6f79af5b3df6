// The failure report's messages and the codes that carry each one, written once here. The I/O
// result takes the messages' names and the program's own codes from it, each platform's seam its
// own system's codes, and the failure report the texts.
#pragma once

// One row per message: XX(Message, Text, Own, Posix, Windows)
//   Message  its name in IoMessage.
//   Text     what the report says; empty for Numbered, which says "I/O error" and the code.
//   Own      the program's own code that carries it. Numbered's is the one own code that has no
//            message of its own: 105, standard output not open.
//   Posix    the code that means it on POSIX, as <errno.h> names it.
//   Windows  the code that means it on Windows: 2 ERROR_FILE_NOT_FOUND, 4 ERROR_TOO_MANY_OPEN_FILES
//            and 5 ERROR_ACCESS_DENIED. Written as numbers, as the system's headers' names carry
//            a suffix L that the analyzer rejects wherever a table like this one expands them.
// 0 stands for no such code: no system and no part of the program uses 0 for a failure.
// A system's code takes a message only from its own system's column. The same number on the other
// system, or equal to one of the program's own codes, means something else there, and is reported
// as "I/O error" and its number.
// The POSIX column is expanded only in the POSIX seam, where <errno.h> names its codes.
// clang-format off
#define STARMATRIX_IO_MESSAGES(XX)                                   \
  XX(Numbered,            "",                        105, 0,      0) \
  XX(FileNotFound,        "File not found",          0,   ENOENT, 2) \
  XX(TooManyOpenFiles,    "Too many open files",     0,   EMFILE, 4) \
  XX(FileAccessDenied,    "File access denied",      0,   EACCES, 5) \
  XX(ReadBeyondEndOfFile, "Read beyond end of file", 100, 0,      0) \
  XX(DiskFull,            "Disk full",               101, 0,      0) \
  XX(InvalidNumericInput, "Invalid numeric input",   106, 0,      0)
// clang-format on
