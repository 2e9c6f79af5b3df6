// The options' reading and their texts, which leave through the console like every other line.
#include "dialogue/options.h"

#include "console/console.h"
#include "dialogue/dialogue.h"

// The text of a macro's value, as a string literal.
#define STARMATRIX_TEXT(value) STARMATRIX_TEXT_OF(value)
#define STARMATRIX_TEXT_OF(value) #value

ProgramRequest RequestFromArguments(int argc, const char* const* argv) {
  if (argc < 2) {
    return ProgramRequest::Dialogue;
  }
  const std::string_view first = argv[1];
  if (first == "--version") {
    return ProgramRequest::Version;
  }
  if (first == "--help" || first == "-h" || IsPlatformHelpOption(first)) {
    return ProgramRequest::Help;
  }
  return ProgramRequest::Dialogue;
}

namespace {

// Each line is checked as it is written, so nothing is written after a failed write.
void WriteCheckedLine(std::u16string_view line) {
  WriteTextLine(line, OptionsLineBreak());
  CheckIo();
}

}  // namespace

void WriteRequestedText(ProgramRequest request) {
  if (request == ProgramRequest::Version) {
    // The version is project()'s, given to the build as STARMATRIX_VERSION.
    WriteCheckedLine(u"starmatrix " STARMATRIX_VERSION);
    return;
  }
  WriteCheckedLine(u"Usage: starmatrix [OPTION]");
  WriteCheckedLine(u"Asks for an odd size from 1 to " STARMATRIX_TEXT(
      STARMATRIX_LARGEST_SIZE) ", prints a star of asterisks in a square");
  WriteCheckedLine(u"matrix of that size, and waits for Enter.");
  const HelpPlatformLines platform = PlatformHelpLines();
  WriteCheckedLine(platform.HelpOption);
  WriteCheckedLine(platform.VersionOption);
  WriteCheckedLine(platform.Manual);
}
