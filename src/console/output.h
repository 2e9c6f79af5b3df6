// Standard output: the write statements, their buffer and its flushing, and the failure report's
// unbuffered writes to standard error.
#pragma once

#include <cstddef>
#include <string_view>

// Buffered output leaves in pieces of at most this many bytes: a statement that fills the buffer
// writes it out there and then.
// The product is a constant expression, where an overflow of int would not compile.
// NOLINTNEXTLINE(bugprone-implicit-widening-of-multiplication-result): see the line above
inline constexpr std::size_t OutputCapacity = 32 * 1024;

// Takes the standard-output handle and learns its kind; nothing is written yet.
void OutputStartUp();

// Write statements. Each stores 105 in the I/O result when standard output is unusable, and a
// failed system write's code otherwise. On a console each hands its bytes to the system when it
// ends; into a file or a pipe they wait in the buffer. A line ends with CR LF, the dialogue's and
// the printout's line break on every platform, unless the statement is given another.
void WriteText(std::u16string_view text);
void WriteTextLine(std::u16string_view text, std::string_view lineBreak = "\r\n");
void WriteLineBreak();
void WriteCharInField(char16_t c, int width);

// Hands buffered output to the system.
void FlushOutput();

// Writes the failure report to standard error in the OEM code page, unbuffered, in one write,
// then CR LF in a second. Their results are not checked: there is nowhere left to report them.
void WriteErrorReport(std::u16string_view report);
