// Whole runs of the program in-process, over the in-memory seam, and the failure report.
#include <gtest/gtest.h>

#include <regex>

#include "dialogue/dialogue.h"
#include "expected_output.h"
#include "fake_os.h"

namespace {

using fake_os::Os;

// The report as the fake seam's module name and code offset make it.
std::regex Report(const std::string& message) {
  return std::regex("Exception EInOutError in module starmatrix at [0-9A-F]{8}\\.\r\n" + message +
                    "\r\n");
}

int RunOn(const std::string& input, OsFileKind output = OsKindBuffered) {
  fake_os::Reset();
  Os.Input = input;
  Os.OutputKind = output;
  return fake_os::RunProgramInProcess();
}

struct DialogueCase {
  const char* Input;
  int Prompts;
  int Size;
};

const DialogueCase DialogueCases[] = {
    {"5\n\n", 1, 5},
    {"  7  \n\n", 1, 7},
    {"7 9\n\n", 1, 7},
    {"abc\n5\n\n", 2, 5},
    {"12abc\n5\n\n", 2, 5},
    {"$B\n\n", 1, 11},
    {"0x0B\n\n", 1, 11},
    {"+7\n\n", 1, 7},
    {"-7\n3\n\n", 2, 3},
    {"-$FFFFFFF9\n\n", 1, 7},
    {"4\n5\n\n", 2, 5},
    {"100\n99\n\n", 2, 99},
    {"99\n\n", 1, 99},
    {"0\n1\n\n", 2, 1},
    {"\n   \n\t\n5\n\n", 1, 5},
    {"2147483648\n3\n\n", 2, 3},
    {"000000000000000000000000000000007\n9\n\n", 2, 9},
    {"5\r\n\r\n", 1, 5},
    {"5", 1, 5},  // the final wait meets the end at once
    {"5\n", 1, 5},
    {"8 9\n\r\n3\n", 2, 3},  // one line per attempt: the 9 goes with the 8
    {"2\n4\n6\n1\n\n", 4, 1},
};

TEST(Dialogue, AsksUntilAnOddSizeFromOneTo99) {
  for (const OsFileKind kind : {OsKindBuffered, OsKindConsole}) {
    for (const DialogueCase& c : DialogueCases) {
      SCOPED_TRACE(::testing::Message() << "input \"" << c.Input << "\" kind " << kind);
      EXPECT_EQ(RunOn(c.Input, kind), 0);
      EXPECT_EQ(fake_os::Output(), Prompts(c.Prompts) + Star(c.Size));
      EXPECT_EQ(GridSize, c.Size);
      EXPECT_EQ(Os.Error, "");
    }
  }
}

TEST(Dialogue, TheFinalWaitTakesExactlyOneMoreLine) {
  EXPECT_EQ(RunOn("5\nfirst\nsecond\n"), 0);
  EXPECT_EQ(Os.InputPos, Os.Input.size());  // read at once, but only one line consumed
  fake_os::Reset();
  Os.Input = "5\nfirst\nsecond\n";
  Os.ReadChunk = 1;
  EXPECT_EQ(fake_os::RunProgramInProcess(), 0);
  EXPECT_EQ(Os.InputPos, std::string("5\nfirst\n").size());
}

TEST(Dialogue, BufferedOutputLeavesAsThePromptThenThePrintout) {
  EXPECT_EQ(RunOn("4\n99\n\n"), 0);
  ASSERT_EQ(Os.Writes.size(), 3u);
  EXPECT_EQ(Os.Writes[0], Prompt);
  EXPECT_EQ(Os.Writes[1], Prompt);
  EXPECT_EQ(Os.Writes[2], Star(99));
}

TEST(Dialogue, InputThatRunsOutEndsInTheReport) {
  struct Case {
    const char* Input;
    int Prompts;
  } const cases[] = {{"", 1},
                     {"4\n", 2},
                     {"4", 2},
                     {"abc\n", 2},
                     {"\n\n  \n", 1},
                     {"\x1a"
                      "5\n",
                      1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Input);
    EXPECT_EQ(RunOn(c.Input), 1);
    EXPECT_EQ(fake_os::Output(), Prompts(c.Prompts));
    EXPECT_TRUE(std::regex_match(Os.Error, Report("Read beyond end of file\\.\r\n")));
    ASSERT_EQ(Os.ErrorWrites.size(), 2u);
    EXPECT_EQ(Os.ErrorWrites[1], "\r\n");
  }
}

TEST(Dialogue, AReadFailureBeforeATokenEndsInTheReport) {
  fake_os::Reset();
  Os.Input = "5\n\n";
  Os.FailReadAt = 1;
  Os.FailReadCode = 21;
  EXPECT_EQ(fake_os::RunProgramInProcess(), 1);
  EXPECT_EQ(fake_os::Output(), Prompt);
  EXPECT_TRUE(std::regex_match(Os.Error, Report("I/O error 21\\.\r\n")));
}

TEST(Dialogue, AReadFailureInsideATokenOnlyAsksAgain) {
  fake_os::Reset();
  Os.Input = "55\n3\n\n";
  Os.ReadChunk = 1;
  Os.FailReadAt = 2;
  Os.FailReadCode = 13;
  EXPECT_EQ(fake_os::RunProgramInProcess(), 0);
  EXPECT_EQ(fake_os::Output(), Prompts(2) + Star(3));
}

TEST(Dialogue, AFailedFinalWaitEndsInTheReportAfterThePrintout) {
  fake_os::Reset();
  Os.Input = "3\n";
  Os.FailReadAt = 2;
  Os.FailReadCode = 5;
  EXPECT_EQ(fake_os::RunProgramInProcess(), 1);
  EXPECT_EQ(fake_os::Output(), Prompt + Star(3));
  EXPECT_TRUE(std::regex_match(Os.Error, Report("File access denied\\.\r\n")));
}

TEST(Dialogue, AFailedWriteOfThePrintoutIsReported) {
  for (const int failing : {1, 2}) {
    SCOPED_TRACE(failing);
    fake_os::Reset();
    Os.Input = "3\n\n";
    Os.FailWriteAt = failing;
    Os.FailWriteCode = 32;
    EXPECT_EQ(fake_os::RunProgramInProcess(), 1);
    EXPECT_EQ(fake_os::Output(), failing == 1 ? "" : Prompt);
    EXPECT_TRUE(std::regex_match(Os.Error, Report("I/O error 32\\.\r\n")));
    EXPECT_EQ(Os.Reads, failing == 1 ? 0 : 1);  // no final wait after a failed printout
  }
}

TEST(Dialogue, UnusableOutputIsReportedAs105) {
  EXPECT_EQ(RunOn("5\n\n", OsKindUnusable), 1);
  EXPECT_TRUE(Os.Writes.empty());
  EXPECT_TRUE(std::regex_match(Os.Error, Report("I/O error 105\\.\r\n")));
  EXPECT_EQ(Os.Reads, 0);
}

TEST(Dialogue, ShortWritesChangeNothing) {
  for (int at = 1; at <= 4; ++at) {
    fake_os::Reset();
    Os.Input = "4\n5\n\n";
    Os.ShortWriteAt = at;
    EXPECT_EQ(fake_os::RunProgramInProcess(), 0) << at;
    EXPECT_EQ(fake_os::Output(), Prompts(2) + Star(5)) << at;
  }
}

struct MessageCase {
  std::int32_t Code;
  const char* Message;
};

TEST(FailureReport, ChoosesTheMessageByCode) {
  const MessageCase cases[] = {
      {2, "File not found"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {100, "Read beyond end of file"},
      {101, "Disk full"},
      {106, "Invalid numeric input"},
      {0, "I/O error 0"},
      {3, "I/O error 3"},
      {105, "I/O error 105"},
      {112, "I/O error 112"},
      {-7, "I/O error -7"},
      {INT32_MIN, "I/O error -2147483648"},
      {INT32_MAX, "I/O error 2147483647"},
  };
  for (const MessageCase& c : cases) {
    char16_t text[40];
    const std::u16string_view message(text, IoErrorMessage(c.Code, text, std::size(text)));
    EXPECT_EQ(std::string(message.begin(), message.end()), c.Message) << c.Code;
  }
}

TEST(FailureReport, FollowsThePatternWithAFullStopAddedOnce) {
  fake_os::Reset();
  char16_t text[200];
  const auto address = reinterpret_cast<const void*>(std::uintptr_t{0x4A2B});
  const std::u16string_view report(text, ComposeFailureReport({101, address}, text, 200));
  EXPECT_EQ(std::string(report.begin(), report.end()),
            "Exception EInOutError in module starmatrix at 00004A2B.\r\nDisk full.\r\n");
}

}  // namespace
