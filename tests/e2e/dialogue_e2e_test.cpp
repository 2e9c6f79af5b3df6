// The dialogue as the built program runs it: exact input bytes in; exact output, standard error
// and exit status out, on pipes, on files and on a terminal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "expected_output.h"
#include "launch.h"
#include "program.h"

namespace e2e {
namespace {

class Dialogue : public ::testing::TestWithParam<Connection> {
 protected:
  void SetUp() override {
    if (GetParam() == Connection::Terminal) {
      SKIP_UNLESS(Need::TerminalBytes);
    }
  }

  static Finished RunOn(const std::string& input) {
    Launch launch;
    launch.Connect = GetParam();
    return RunWhole(input, launch);
  }
};

// A typed line, then "5" after it in case the line is rejected, then the final Enter.
std::string Typed(std::string_view line) {
  return std::string(line) + "\n5\n\n";
}

struct DialogueCase {
  std::string Input;
  int Prompts;  // prompts shown until a size is taken
  int Size;
  bool EndsEarly = false;  // the input ends before the final Enter, which no terminal can do
};

// The token rules are tested in full in-process; here, the raw bytes as the program meets them.
const DialogueCase DialogueCases[] = {
    {Typed("5"), 1, 5},
    {Typed("  7  "), 1, 7},
    {Typed("3\r"), 1, 3},  // CR LF line ends reach the reader as they are
    {Typed("$B"), 1, 11},
    {Typed("-$FFFFFFF9"), 1, 7},
    {Typed("abc"), 2, 5},
    {Typed("4"), 2, 5},
    {Typed("99"), 1, 99},
    {Typed(""), 1, 5},
    {Typed("-2147483648"), 2, 5},
    {Typed("\xef\xbc\x95"), 2, 5},               // a full-width digit five is not a digit
    {Typed(std::string_view("\0 5", 3)), 1, 5},  // a NUL is a blank like any byte up to 32
    // Several attempts from one input.
    {"\n  \n4\nabc 5\n-3\r\n101\n\x01 9 7\n\r\nrest\n", 5, 9},
    // The largest star, whole.
    {"98\n99\n\n", 2, 99},
    // The input ends after the size: a normal end.
    {"5\n", 1, 5, true},
};

TEST_P(Dialogue, TakesTheFirstOddSizeFromOneTo99) {
  for (const DialogueCase& c : DialogueCases) {
    if (c.EndsEarly && GetParam() == Connection::Terminal) {
      continue;
    }
    SCOPED_TRACE(::testing::Message() << "input \"" << c.Input << "\"");
    const Finished r = RunOn(c.Input);
    EXPECT_EQ(r.Out, Prompts(c.Prompts) + Star(c.Size));
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Status, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Dialogue, ::testing::ValuesIn(EveryConnection),
                         [](const ::testing::TestParamInfo<Connection>& param) {
                           return std::string(ConnectionName(param.param));
                         });

TEST(EndToEnd, NonBlockingPipesLeftByTheParentAreWaitedOn) {
  // The input comes late, and the output is read late through a pipe too small for it.
  Launch launch;
  launch.NonBlocking = true;
  Running program(launch);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  program.Type("99\n\n");
  program.EndInput();
  const Finished r = program.Wait();
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out, Prompt + Star(99));
  EXPECT_EQ(r.Err, "");
}

// While it waits on pipes left non-blocking, for input and then for a reader of its output, the
// program sleeps: it neither burns the processor nor calls the system again and again.
TEST(EndToEnd, WaitsOnNonBlockingPipesWithoutSpinning) {
  SKIP_UNLESS(Need::OwnProcess);
  Launch launch;
  launch.NonBlocking = true;
  Running program(launch);
  ASSERT_TRUE(program.ReadUntil(Prompt)) << program.OutSoFar();
  const auto idleSecond = [&program](const char* wait) {
    SCOPED_TRACE(wait);
    const Usage before = program.UsageSoFar();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const Usage after = program.UsageSoFar();
    EXPECT_LT(after.Cpu - before.Cpu, std::chrono::milliseconds(200));
    // A few calls at most: the one that would block, and the one after the start of the wait.
    if (before.Reads && after.Reads) {
      EXPECT_LE(*after.Reads - *before.Reads, 2);
    }
    if (before.Writes && after.Writes) {
      EXPECT_LE(*after.Writes - *before.Writes, 3);
    }
  };
  idleSecond("waiting for input");
  program.Type("99\n");
  idleSecond("waiting for a reader of the printout, which fills the pipe many times over");
  program.Type("\n");
  program.EndInput();
  const Finished r = program.Wait();
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out, Prompt + Star(99));
  EXPECT_EQ(r.Err, "");
}

// The input ends while the program waits on a non-blocking pipe: an end like any other.
TEST(EndToEnd, InputThatEndsDuringTheWaitOnANonBlockingPipeIsTheEnd) {
  const struct {
    const char* Typed;  // the input before its end
    std::string Out;
    int Status;
  } cases[] = {
      {"", Prompt, expected::FailureStatus},  // no size: the report
      {"5\n", Prompt + Star(5), 0},           // while waiting for the last line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "typed \"" << c.Typed << "\"");
    Launch launch;
    launch.NonBlocking = true;
    Running program(launch);
    program.Type(c.Typed);
    ASSERT_TRUE(program.ReadUntil(c.Out)) << program.OutSoFar();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into the wait, most likely
    program.EndInput();
    const Finished r = program.Wait();
    EXPECT_EQ(r.Status, c.Status);
    EXPECT_EQ(r.Out, c.Out);
    EXPECT_TRUE(c.Status == 0 ? r.Err.empty() : IsReport(r.Err, EndOfFileMessage)) << r.Err;
  }
}

TEST(EndToEnd, OnATerminalShowsEachPromptAndWaitsForEnterAtTheEnd) {
  SKIP_UNLESS(Need::TerminalBytes);
  Launch launch;
  launch.Connect = Connection::Terminal;
  Running program(launch);
  ASSERT_TRUE(program.ReadUntil(Prompt)) << program.OutSoFar();
  program.Type("4\n");
  ASSERT_TRUE(program.ReadUntil(Prompts(2))) << program.OutSoFar();
  program.Type("5\n");
  ASSERT_TRUE(program.ReadUntil(Star(5))) << program.OutSoFar();
  EXPECT_TRUE(program.RunsAfter(std::chrono::milliseconds(100))) << "ended before the final Enter";
  program.Type("\n");
  const Finished r = program.Wait();
  EXPECT_EQ(r.Out, Prompts(2) + Star(5));
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(r.Status, 0);
}

TEST(EndToEnd, OnATerminalHandsOverEveryWriteStatementOnItsOwn) {
  SKIP_UNLESS(Need::TerminalBytes);
  const std::string trace = TempPath("trace");
  Launch launch;
  launch.Connect = Connection::Terminal;
  launch.Before = {"strace", "-qq", "-e", "trace=write", "-e", "signal=none", "-o", trace};
  const Finished r = RunWhole("3\n\n", launch);
  EXPECT_EQ(r.Out, Prompt + Star(3));
  EXPECT_EQ(r.Status, 0);

  // The prompt, the heading line, then each cell and each row's line break: 2 + n(n + 1).
  std::vector<std::string> writes;
  std::ifstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("write(1, ")) {
      writes.push_back(line.substr(9, line.find("\", ") - 8));
    }
  }
  unlink(trace.c_str());
  ASSERT_EQ(writes.size(), 2u + 3u * 4u);
  // strace shows each write quoted, CR LF as \r\n.
  EXPECT_EQ(writes[0], '"' + Prompt + '"');
  EXPECT_EQ(writes[1], '"' + Heading.substr(0, Heading.size() - 2) + "\\r\\n\"");
  EXPECT_EQ(writes[2], "\"  *\"");
  EXPECT_EQ(writes[5], "\"\\r\\n\"");
}

}  // namespace
}  // namespace e2e
