// The help option as Windows programs spell it too: /?.
#include "dialogue/options.h"

bool IsPlatformHelpOption(std::string_view argument) {
  return argument == "/?";
}

std::u16string_view HelpOptionLine() {
  return u"  --help, /?  print this help and exit";
}
