// The few operating-system operations that the console streams need. Each platform has one
// source file that implements all of them (os_posix.cpp, os_win32.cpp); tests link a fake.
// Only the console streams include this header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/io_result.h"

// A standard handle: a file descriptor on POSIX, a HANDLE on Windows.
using OsHandle = std::intptr_t;

enum OsStdStream { OsStdInput, OsStdOutput, OsStdError };

// How a handle's bytes are handed over: a console at the end of every write statement,
// a file or pipe through the output buffer. Unusable means no handle, or one whose kind the
// system cannot tell.
enum OsFileKind { OsKindUnusable, OsKindConsole, OsKindBuffered };

enum OsCodePage { OsAnsiCodePage, OsOemCodePage };

// Every operation that can fail returns code 0, or the system's own error code, taken right after
// the failing call, with the message that the code means on this system (a message of its
// own only where the table of messages gives the code one; "I/O error" and the code otherwise):
// SystemFailure in console/io_result.h looks it up.

// Once, before anything is read or written.
void OsStartUp();

OsHandle OsGetStdHandle(OsStdStream stream);
OsFileKind OsGetFileKind(OsHandle handle);

// One read of at most `capacity` bytes. `*count` is 0 at the end of input; a pipe whose
// writer has gone is the end of input too, not a failure.
IoCode OsRead(OsHandle handle, char* buffer, std::size_t capacity, std::size_t* count);

// One write; on success `*count` is from 1 to `length` (a write that takes no bytes fails).
IoCode OsWrite(OsHandle handle, const char* bytes, std::size_t length, std::size_t* count);

// Converts text to bytes in a code page; returns the number of bytes written, at most
// `capacity`. A character is written whole or not at all; one that the code page lacks, or that
// the system fails to convert, becomes a stand-in, and the text goes on.
std::size_t OsWideToBytes(OsCodePage page, const char16_t* text, std::size_t length, char* out,
                          std::size_t capacity);

// The executable's file name without its directory; returns its length in units. When the system
// cannot tell it, the name the program was started by stands in.
std::size_t OsModuleFileName(char16_t* out, std::size_t capacity);

// The offset of a code address inside the executable's image.
std::uintptr_t OsCodeOffset(const void* address);

[[noreturn]] void OsExitProcess(int status);
