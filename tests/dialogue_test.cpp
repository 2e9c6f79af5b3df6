// Whole runs of the program in-process, over the in-memory seam, and the failure report.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "console/io_messages.h"
#include "console/io_result.h"
#include "dialogue/dialogue.h"
#include "expected_output.h"
#include "fake_os.h"

namespace {

using fake_os::Os;

// The token rules have their own table; these cases are about the attempts around them.
struct DialogueCase {
  const char* Input;
  int Prompts;
  int Size;
};

const DialogueCase DialogueCases[] = {
    {"5\n\n", 1, 5},
    {"abc\n5\n\n", 2, 5},        // an invalid token asks again
    {"-7\n3\n\n", 2, 3},         // below the range
    {"0\n1\n\n", 2, 1},          // the smallest size
    {"100\n99\n\n", 2, 99},      // above the range, then the largest size
    {"4\n5\n\n", 2, 5},          // in the range but even
    {"2\n4\n6\n1\n\n", 4, 1},    // even sizes, one after another
    {"\n   \n\t\n5\n\n", 1, 5},  // blank lines bring no prompt
    {"7 9\n\n", 1, 7},           // the rest of the line is dropped
    {"8 9\n\r\n3\n", 2, 3},      // one line per attempt: the 9 goes with the 8
    {"000000000000000000000000000000007\n9\n\n", 2, 9},  // the 7 past a full token is dropped
    {"5\r\n\r\n", 1, 5},
    {"5", 1, 5},  // the final wait meets the end at once
    {"5\n", 1, 5},
};

TEST(Dialogue, AsksUntilAnOddSizeFromOneTo99) {
  for (const OsFileKind kind : {OsKindBuffered, OsKindConsole}) {
    for (const DialogueCase& c : DialogueCases) {
      SCOPED_TRACE(::testing::Message() << "input \"" << c.Input << "\" kind " << kind);
      fake_os::Reset(c.Input);
      Os.OutputKind = kind;
      EXPECT_EQ(fake_os::RunProgramInProcess(), 0);
      EXPECT_EQ(fake_os::Output(), Prompts(c.Prompts) + Star(c.Size));
      EXPECT_EQ(GridSize, c.Size);
      EXPECT_EQ(Os.Error, "");
    }
  }
}

TEST(Dialogue, TheFinalWaitTakesExactlyOneMoreLine) {
  fake_os::Reset("5\nfirst\nsecond\n");
  Os.ReadChunk = 1;
  EXPECT_EQ(fake_os::RunProgramInProcess(), 0);
  EXPECT_EQ(Os.InputPos, std::string("5\nfirst\n").size());
}

TEST(Dialogue, BufferedOutputLeavesAsThePromptsThenThePrintout) {
  fake_os::Reset("4\n99\n\n");
  EXPECT_EQ(fake_os::RunProgramInProcess(), 0);
  EXPECT_EQ(Os.Writes, (std::vector<std::string>{Prompt, Prompt, Star(99)}));
}

// A run that ends in the report: what reached standard output before it, and its message.
struct FailureCase {
  const char* Name;
  const char* Input;
  std::size_t ReadChunk;
  int FailReadAt;   // with code 21
  int FailWriteAt;  // with code 32
  OsFileKind Output;
  std::string Printed;
  std::string Message;
  int Reads;  // how many reads the run made
};

const FailureCase FailureCases[] = {
    {"no input", "", 0, 0, 0, OsKindBuffered, Prompt, EndOfFileMessage, 1},
    {"input ends after an even size", "4\n", 0, 0, 0, OsKindBuffered, Prompts(2), EndOfFileMessage,
     2},
    {"input ends after a bad token", "abc", 0, 0, 0, OsKindBuffered, Prompts(2), EndOfFileMessage,
     2},
    {"only blank lines", "\n\n  \n", 0, 0, 0, OsKindBuffered, Prompt, EndOfFileMessage, 2},
    {"Ctrl+Z before the size",
     "\x1a"
     "5\n",
     0, 0, 0, OsKindBuffered, Prompt, EndOfFileMessage, 1},
    {"a failed read before a token", "5\n\n", 0, 1, 0, OsKindBuffered, Prompt, NumberedMessage(21),
     1},
    {"a failed final wait", "3\n", 0, 2, 0, OsKindBuffered, Prompt + Star(3), NumberedMessage(21),
     2},
    {"a failed prompt", "3\n\n", 0, 0, 1, OsKindBuffered, "", NumberedMessage(32), 0},
    {"a failed printout", "3\n\n", 0, 0, 2, OsKindBuffered, Prompt, NumberedMessage(32), 1},
    {"a failed cell on a console", "3\n\n", 0, 0, 4, OsKindConsole, Prompt + Heading + "  *",
     NumberedMessage(32), 1},
    {"unusable output", "5\n\n", 0, 0, 0, OsKindUnusable, "", NotOpenMessage, 0},
};

TEST(Dialogue, FailuresEndInTheReportWithStatusOne) {
  for (const FailureCase& c : FailureCases) {
    SCOPED_TRACE(c.Name);
    fake_os::Reset(c.Input, fake_os::FailAt(c.FailReadAt, 21), fake_os::FailAt(c.FailWriteAt, 32));
    Os.ReadChunk = c.ReadChunk;
    Os.OutputKind = c.Output;
    EXPECT_EQ(fake_os::RunProgramInProcess(), expected::FailureStatus);
    EXPECT_EQ(fake_os::Output(), c.Printed);
    EXPECT_TRUE(MatchesReport(Os.Error, fake_os::ModuleName, c.Message)) << Os.Error;
    // The report in one write, its empty line in a second.
    ASSERT_EQ(Os.ErrorWrites.size(), 2u);
    EXPECT_EQ(Os.ErrorWrites[1], expected::ReportEnd);
    EXPECT_EQ(Os.Reads, c.Reads);
  }
}

TEST(Dialogue, AReadFailureInsideATokenOnlyAsksAgain) {
  fake_os::Reset("55\n3\n\n", fake_os::FailAt(2, 13));
  Os.ReadChunk = 1;
  EXPECT_EQ(fake_os::RunProgramInProcess(), 0);
  EXPECT_EQ(fake_os::Output(), Prompts(2) + Star(3));
}

TEST(FailureReport, ChoosesTheMessageByWhatTheFailureMeans) {
  const struct {
    IoCode Failure;
    std::string Message;
  } cases[] = {
      {ReadBeyondEndOfFile, EndOfFileMessage},
      {InvalidNumericInput, std::string(expected::InvalidNumericInput.Text)},
      {{expected::NotOpenCode, IoMessage::Numbered}, NotOpenMessage},
      {{101, IoMessage::DiskFull}, std::string(expected::DiskFull.Text)},
      {{2, IoMessage::FileNotFound}, std::string(expected::FileNotFound.Text)},
      {{24, IoMessage::TooManyOpenFiles}, std::string(expected::TooManyOpenFiles.Text)},
      {{13, IoMessage::FileAccessDenied}, std::string(expected::FileAccessDenied.Text)},
      // A system's code that equals one of the program's is reported by its number.
      {{5, IoMessage::Numbered}, NumberedMessage(5)},
      {{100, IoMessage::Numbered}, NumberedMessage(100)},
      {{106, IoMessage::Numbered}, NumberedMessage(106)},
      {{112, IoMessage::Numbered}, NumberedMessage(112)},
      {{-7, IoMessage::Numbered}, NumberedMessage(-7)},
      {{INT32_MIN, IoMessage::Numbered}, NumberedMessage(INT32_MIN)},
      {{INT32_MAX, IoMessage::Numbered}, NumberedMessage(INT32_MAX)},
  };
  for (const auto& c : cases) {
    char16_t text[40];
    const std::u16string_view message(text, IoErrorMessage(c.Failure, text, std::size(text)));
    EXPECT_EQ(std::string(message.begin(), message.end()), c.Message) << c.Failure.Code;
  }
}

// The program's table of messages, row by row, against the tests' list: each row's text and
// codes are a listed message's, or the numbered message's, and each listed one has its row. This
// is the one test that reads the table; every other one judges the program by the list alone.
TEST(FailureReport, TheTableOfMessagesHoldsTheListedAnswers) {
  struct Row {
    std::string Text;
    std::string Posix;  // as <errno.h> names it, or "0" for none
    int Own;
    int Windows;
    bool operator==(const Row&) const = default;
  };
  const Row table[] = {
#define STARMATRIX_TESTED_ROW(message, text, own, posix, windows) {text, #posix, own, windows},
      STARMATRIX_IO_MESSAGES(STARMATRIX_TESTED_ROW)
#undef STARMATRIX_TESTED_ROW
  };
  std::vector<Row> listed = {{"", "0", expected::NotOpenCode, 0}};
  for (const expected::Message& message : expected::Messages) {
    listed.push_back({std::string(message.Text),
                      message.Posix.empty() ? "0" : std::string(message.Posix), message.Own,
                      message.Windows});
  }
  for (const Row& row : table) {
    EXPECT_EQ(std::count(listed.begin(), listed.end(), row), 1)
        << "the table's row \"" << row.Text << "\", " << row.Own << ", " << row.Posix << ", "
        << row.Windows;
  }
  for (const Row& row : listed) {
    EXPECT_EQ(std::count(std::begin(table), std::end(table), row), 1)
        << "no row of the table for \"" << row.Text << "\", " << row.Own << ", " << row.Posix
        << ", " << row.Windows;
  }
}

// Each system's column of the table of messages: a code takes the message of its own row, and a
// code of no row, or 0 (no such code), is numbered; no code may stand in two rows.
TEST(FailureReport, ASystemsCodeTakesTheMessageOfItsRowInItsColumn) {
  const auto row = [](IoMessage message) { return static_cast<std::size_t>(message); };
  std::int32_t codes[IoMessageCount] = {};
  codes[row(IoMessage::FileNotFound)] = 2;
  codes[row(IoMessage::InvalidNumericInput)] = 9;  // the last row
  const struct {
    std::int32_t Code;
    IoMessage Message;
  } cases[] = {
      {2, IoMessage::FileNotFound},
      {9, IoMessage::InvalidNumericInput},
      {3, IoMessage::Numbered},
      {0, IoMessage::Numbered},
  };
  for (const auto& c : cases) {
    const IoCode failure = SystemFailure(codes, c.Code);
    EXPECT_EQ(failure.Code, c.Code);
    EXPECT_EQ(failure.Message, c.Message) << c.Code;
  }
  EXPECT_TRUE(EachCodeOnce(codes));
  codes[row(IoMessage::DiskFull)] = 9;
  EXPECT_FALSE(EachCodeOnce(codes));
  codes[row(IoMessage::DiskFull)] = 0;
  codes[row(IoMessage::Numbered)] = 2;  // the first row
  EXPECT_FALSE(EachCodeOnce(codes));
  // Code 0 stands for no code, even where the first row has one and a later row has 0.
  codes[row(IoMessage::FileNotFound)] = 0;
  EXPECT_EQ(SystemFailure(codes, 0).Message, IoMessage::Numbered);
  EXPECT_EQ(SystemFailure(codes, 2).Message, IoMessage::Numbered);
}

TEST(FailureReport, FollowsThePatternWithAFullStopAddedOnce) {
  const struct {
    EInOutError Error;
    std::string Message;
  } cases[] = {
      {{{101, IoMessage::DiskFull}, 0x4A2B}, std::string(expected::DiskFull.Text)},
      {{{-1, IoMessage::Numbered}, 0xFFFFFFFF}, NumberedMessage(-1)},
      {{InvalidNumericInput, 0}, std::string(expected::InvalidNumericInput.Text)},
  };
  for (const auto& c : cases) {
    fake_os::Reset();
    char16_t text[200];
    const std::u16string_view report(text, ComposeFailureReport(c.Error, text, std::size(text)));
    EXPECT_EQ(std::string(report.begin(), report.end()),
              Report(fake_os::ModuleName, c.Error.Position, c.Message));
  }
}

TEST(FailureReport, TooSmallABufferHoldsTheReportsBeginning) {
  fake_os::Reset();
  const std::string whole = Report(fake_os::ModuleName, 0x10, expected::DiskFull.Text);
  constexpr std::size_t capacities[] = {0, 1, 30, 45, 66, 70};
  for (const std::size_t capacity : capacities) {
    char16_t text[80];
    const std::u16string_view report(
        text, ComposeFailureReport({{101, IoMessage::DiskFull}, 0x10}, text, capacity));
    EXPECT_EQ(std::string(report.begin(), report.end()), whole.substr(0, capacity)) << capacity;
  }
}

}  // namespace
