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

// What the options are on each platform, one source file per platform (options_posix.cpp,
// options_win32.cpp): its own spelling of the help option besides -h and --help (/? on Windows);
// the line break that ends each line of the texts, the one that the platform's own tools end
// theirs with (LF on POSIX, CR LF on Windows), where the dialogue's lines end with CR LF
// everywhere; and the help's lines that name the options and say where the manual is.
bool IsPlatformHelpOption(std::string_view argument);
std::string_view OptionsLineBreak();
struct HelpPlatformLines {
  std::u16string_view HelpOption;
  std::u16string_view VersionOption;
  std::u16string_view Manual;
};
HelpPlatformLines PlatformHelpLines();
