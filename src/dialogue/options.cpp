// The options' reading and their texts, which leave through the console like every other line.
#include "dialogue/options.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "console/console.h"
#include "dialogue/dialogue.h"

ProgramRequest RequestFromArguments(int argc, const char* const* argv) {
  if (argc < 2) {
    return ProgramRequest::Dialogue;
  }
  const std::string_view first = argv[1];
  if (first == "--version") {
    return ProgramRequest::Version;
  }
  if (first == "--help" || IsPlatformHelpOption(first)) {
    return ProgramRequest::Help;
  }
  return ProgramRequest::Dialogue;
}

namespace {

// The number of decimal digits of a positive `value`.
constexpr std::size_t DigitCount(std::int32_t value) {
  std::size_t count = 1;
  for (; value >= 10; value /= 10) {
    ++count;
  }
  return count;
}

// The help's line of the sizes asked for, the largest one the dialogue's own, made as the
// program is compiled.
constexpr std::u16string_view SizesBefore = u"Asks for an odd size from 1 to ";
constexpr std::u16string_view SizesAfter = u", prints a star of asterisks in a square";
constexpr auto SizesLine = [] {
  constexpr std::size_t digits = DigitCount(LargestSize);
  std::array<char16_t, SizesBefore.size() + digits + SizesAfter.size()> line{};
  std::ranges::copy(SizesBefore, line.begin());
  std::size_t end = SizesBefore.size() + digits;
  for (std::int32_t rest = LargestSize; rest != 0; rest /= 10) {
    line[--end] = static_cast<char16_t>(u'0' + rest % 10);
  }
  std::ranges::copy(SizesAfter, line.end() - static_cast<std::ptrdiff_t>(SizesAfter.size()));
  return line;
}();

// Each line is checked as it is written, so nothing is written after a failed write.
void WriteCheckedLine(std::u16string_view line) {
  WriteTextLine(line);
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
  WriteCheckedLine({SizesLine.data(), SizesLine.size()});
  WriteCheckedLine(u"matrix of that size, and waits for Enter.");
  WriteCheckedLine(HelpOptionLine());
  WriteCheckedLine(u"  --version   print the version and exit");
  WriteCheckedLine(u"See starmatrix(1): man starmatrix");
}
