// The program's run: the size prompt, the star, the final wait and the failure report.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "dialogue/options.h"

// The size chosen by the user; every reading attempt stores what it read.
extern std::int32_t GridSize;

// The largest size asked for; the smallest is 1. Written as a macro as well, for the help text,
// which names it in a string literal as the version is named (options.cpp).
#define STARMATRIX_LARGEST_SIZE 99
inline constexpr std::int32_t LargestSize = STARMATRIX_LARGEST_SIZE;

// Asks until `size` holds a value from 1 to LargestSize read without error. Ends the program
// through the failure report when the input ends, or a read fails, before a token.
void ReadSize(std::int32_t& size, std::u16string_view prompt);

// The whole run, from start-up to the exit status: the dialogue, or the text of an option.
[[noreturn]] void RunProgram(ProgramRequest request = ProgramRequest::Dialogue);

// The message that the failure report gives for a failure; returns its length.
std::size_t IoErrorMessage(IoCode failure, char16_t* out, std::size_t capacity);

// Composes the failure report (without the empty line that follows it); returns its length.
std::size_t ComposeFailureReport(const EInOutError& error, char16_t* out, std::size_t capacity);
