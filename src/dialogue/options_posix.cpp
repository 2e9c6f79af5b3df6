// The help option as POSIX systems spell it: --help alone.
#include "dialogue/options.h"

bool IsPlatformHelpOption(std::string_view) {
  return false;
}

std::u16string_view HelpOptionLine() {
  return u"  --help      print this help and exit";
}
