// The program's options: a first argument that is exactly one of them prints a text instead of
// the dialogue. Every other argument, and every argument after the first, is ignored.
#pragma once

#include <string_view>

enum class ProgramRequest : unsigned char { Dialogue, Version, Help };

// What the arguments ask for; argv[0] is the program's own name.
ProgramRequest RequestFromArguments(int argc, const char* const* argv);

// Writes the text of the version or of the help, whichever `request` (never the dialogue) asks
// for, through the write statements, checking each.
void WriteRequestedText(ProgramRequest request);

// The platform's own spelling of the help option besides --help (/? on Windows), and the help's
// line about it; one source file per platform (options_posix.cpp, options_win32.cpp).
bool IsPlatformHelpOption(std::string_view argument);
std::u16string_view HelpOptionLine();
