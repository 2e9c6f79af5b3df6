// The options as Windows programs spell them too: /? besides -h and --help, lines that end with
// CR LF, and the manual as the file that the packages put beside the program.
#include "dialogue/options.h"

bool IsPlatformHelpOption(std::string_view argument) {
  return argument == "/?";
}

std::string_view OptionsLineBreak() {
  return "\r\n";
}

HelpPlatformLines PlatformHelpLines() {
  return {u"  -h, --help, /?  print this help and exit",
          u"  --version       print the version and exit",
          u"Manual: starmatrix.html, beside starmatrix.exe"};
}
