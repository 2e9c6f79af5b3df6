// The options: which arguments are one, and their texts as they leave through the console, with
// the failure report when a write fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogue/options.h"
#include "expected_output.h"
#include "fake_os.h"

namespace {

using fake_os::Os;

#ifdef _WIN32
// Selects the expected meaning of "/?" and the variant of the help text that the tests compare
// with.
constexpr bool WindowsProgram = true;
#else
constexpr bool WindowsProgram = false;
#endif

TEST(Options, OnlyAFirstArgumentThatIsExactlyAnOptionCounts) {
  const ProgramRequest slashQuestion =
      WindowsProgram ? ProgramRequest::Help : ProgramRequest::Dialogue;
  const struct {
    std::vector<const char*> Arguments;  // after the program's name
    ProgramRequest Request;
  } cases[] = {
      {{}, ProgramRequest::Dialogue},
      {{"--version"}, ProgramRequest::Version},
      {{"--help"}, ProgramRequest::Help},
      {{"-h"}, ProgramRequest::Help},
      {{"/?"}, slashQuestion},
      {{"--version", "--help"}, ProgramRequest::Version},
      {{"--help", "--version"}, ProgramRequest::Help},
      {{"-h", "--version"}, ProgramRequest::Help},
      {{"5", "--version"}, ProgramRequest::Dialogue},
      {{"", "--help"}, ProgramRequest::Dialogue},
      {{"x", "/?"}, ProgramRequest::Dialogue},
      {{"-", "-h"}, ProgramRequest::Dialogue},
      {{""}, ProgramRequest::Dialogue},
      {{"--Version"}, ProgramRequest::Dialogue},
      {{"--versions"}, ProgramRequest::Dialogue},
      {{"--version="}, ProgramRequest::Dialogue},
      {{"-version"}, ProgramRequest::Dialogue},
      {{"-v"}, ProgramRequest::Dialogue},
      {{" --help"}, ProgramRequest::Dialogue},
      {{"--help "}, ProgramRequest::Dialogue},
      {{"-H"}, ProgramRequest::Dialogue},
      {{"-h "}, ProgramRequest::Dialogue},
      {{"-hh"}, ProgramRequest::Dialogue},
      {{"--h"}, ProgramRequest::Dialogue},
      {{"-help"}, ProgramRequest::Dialogue},
      {{"h"}, ProgramRequest::Dialogue},
      {{"/h"}, ProgramRequest::Dialogue},
      {{"-?"}, ProgramRequest::Dialogue},
      {{"/?/"}, ProgramRequest::Dialogue},
      {{"/"}, ProgramRequest::Dialogue},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"starmatrix"};
    argv.insert(argv.end(), c.Arguments.begin(), c.Arguments.end());
    std::string shown;
    for (const char* argument : c.Arguments) {
      shown += std::string(" [") + argument + "]";
    }
    SCOPED_TRACE(shown);
    argv.push_back(nullptr);
    EXPECT_EQ(RequestFromArguments(static_cast<int>(argv.size()) - 1, argv.data()), c.Request);
  }
  // A program may be started with no arguments at all, not even its name.
  const char* const none[] = {nullptr};
  EXPECT_EQ(RequestFromArguments(0, none), ProgramRequest::Dialogue);
}

TEST(Options, PrintTheirTextAndEndWithoutReading) {
  const struct {
    ProgramRequest Request;
    std::vector<std::string> Lines;
  } texts[] = {
      {ProgramRequest::Version, VersionLines(WindowsProgram)},
      {ProgramRequest::Help, HelpLines(WindowsProgram)},
  };
  for (const auto& text : texts) {
    std::string all;
    for (const std::string& line : text.Lines) {
      all += line;
    }
    for (const OsFileKind kind : {OsKindBuffered, OsKindConsole}) {
      // A short first write is finished by the next.
      for (const fake_os::Script& writes : {fake_os::Script{}, fake_os::ShortAt(1, 7)}) {
        SCOPED_TRACE(::testing::Message()
                     << all << "kind " << kind << ", script of " << writes.size() << " writes");
        fake_os::Reset("5\n\n", {}, writes);
        Os.OutputKind = kind;
        EXPECT_EQ(fake_os::RunProgramInProcess(text.Request), 0);
        EXPECT_EQ(fake_os::Output(), all);
        EXPECT_EQ(Os.Error, "");
        EXPECT_EQ(Os.Reads, 0);
        if (kind == OsKindConsole && writes.empty()) {
          // A console gets each line as its statement ends.
          EXPECT_EQ(Os.Writes, text.Lines);
        }
      }
    }
  }
}

TEST(Options, AFailedWriteOfTheirTextIsReportedWithStatusOne) {
  const std::vector<std::string> help = HelpLines(WindowsProgram);
  // The help's first `count` lines.
  const auto helpUpTo = [&help](std::size_t count) {
    std::string lines;
    for (std::size_t i = 0; i < count; ++i) {
      lines += help[i];
    }
    return lines;
  };
  const struct {
    const char* Name;
    ProgramRequest Request;
    OsFileKind Kind;
    fake_os::Script Writes;
    std::string Printed;  // what reached standard output before the failure
    std::string Message;
  } cases[] = {
      {"the version", ProgramRequest::Version, OsKindBuffered, fake_os::FailAt(1, 32), "",
       NumberedMessage(32)},
      {"the version on a console", ProgramRequest::Version, OsKindConsole, fake_os::FailAt(1, 28),
       "", NumberedMessage(28)},
      {"the help", ProgramRequest::Help, OsKindBuffered,
       fake_os::FailAt(1, expected::FileNotFound.Windows), "",
       std::string(expected::FileNotFound.Text)},
      {"the help's third line on a console", ProgramRequest::Help, OsKindConsole,
       fake_os::FailAt(3, expected::FileAccessDenied.Windows), helpUpTo(2),
       std::string(expected::FileAccessDenied.Text)},
      {"the help's last line on a console", ProgramRequest::Help, OsKindConsole,
       fake_os::FailAt(static_cast<int>(help.size()), 112), helpUpTo(help.size() - 1),
       NumberedMessage(112)},
      {"the version on unusable output",
       ProgramRequest::Version,
       OsKindUnusable,
       {},
       "",
       NotOpenMessage},
      {"the help on unusable output", ProgramRequest::Help, OsKindUnusable, {}, "", NotOpenMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fake_os::Reset("5\n\n", {}, c.Writes);
    Os.OutputKind = c.Kind;
    EXPECT_EQ(fake_os::RunProgramInProcess(c.Request), expected::FailureStatus);
    EXPECT_EQ(fake_os::Output(), c.Printed);
    EXPECT_TRUE(MatchesReport(Os.Error, fake_os::ModuleName, c.Message)) << Os.Error;
    // Nothing is written after the failed write.
    EXPECT_EQ(Os.Writes.size(), c.Writes.size());
    EXPECT_EQ(Os.Reads, 0);
  }
}

}  // namespace
