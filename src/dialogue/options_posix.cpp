// The options as POSIX systems spell them: -h and --help, and lines that end with LF.
#include "dialogue/options.h"

bool IsPlatformHelpOption(std::string_view) {
  return false;
}

std::string_view OptionsLineBreak() {
  return "\n";
}

HelpPlatformLines PlatformHelpLines() {
  return {u"  -h, --help  print this help and exit", u"  --version   print the version and exit",
          u"See starmatrix(1): man starmatrix"};
}
