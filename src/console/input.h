// Standard input, read as raw bytes: the integer token reader and the line discard.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest integer token, in bytes; a longer run of bytes is cut after it.
inline constexpr std::size_t TokenLimit = 32;

// Takes the standard-input handle; nothing is read yet.
void InputStartUp();

// Reads one integer token. Returns false when there was no token: the input ended, or a read
// failed (then the I/O result holds its code); `value` is 0 then. A token that is not a valid
// integer sets the I/O result to 106.
bool ReadInteger(std::int32_t& value);

// Discards the rest of the current input line, up to and including its LF.
void DiscardLine();
