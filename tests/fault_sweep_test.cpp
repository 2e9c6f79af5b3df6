// Every read and every write of whole runs made to fail, or a write to go short, in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "expected_output.h"
#include "fake_os.h"

namespace {

using fake_os::Os;

struct Outcome {
  int Status;
  std::string Output;
  std::string Error;
  std::vector<std::size_t> InputPosAtWrite;
  int Reads;
};

// One run with every read returning a single byte, so that read K takes input byte K-1 (or
// meets the end there) and a fault can be placed at each byte.
Outcome RunWith(const std::string& input, OsFileKind kind, void (*fault)(int), int at) {
  fake_os::Reset(input);
  Os.ReadChunk = 1;
  Os.OutputKind = kind;
  Os.ReadLimit = 2 * static_cast<int>(input.size()) + 8;
  if (fault != nullptr) {
    fault(at);
  }
  int status = -1;
  try {
    status = fake_os::RunProgramInProcess();
  } catch (const fake_os::Runaway&) {
    ADD_FAILURE() << "the run went on reading";
  }
  return {status, fake_os::Output(), Os.Error, Os.InputPosAtWrite, Os.Reads};
}

constexpr int ReadCode = 21;
constexpr int WriteCode = 28;

void FailRead(int at) {
  Os.ReadScript = fake_os::FailAt(at, ReadCode);
}
void FailWrite(int at) {
  Os.WriteScript = fake_os::FailAt(at, WriteCode);
}
void ShortWrite(int at) {
  Os.WriteScript = fake_os::ShortAt(at, 1);
}

bool IsReport(const std::string& error, int code) {
  return MatchesReport(error, fake_os::ModuleName, NumberedMessage(code));
}

// What a failed read at input byte `pos` must lead to: either the report with the read's code,
// after `Output`, or exactly what a clean run on `Input` gives.
struct Expected {
  bool Report;
  std::string Output;
  std::string Input;
};

// A failed read takes no byte. Before a token (among the blanks that precede it, or at the
// end) nothing is left to ask with: the report. Inside a token, the token ends there and its
// attempt is void; the next read goes on from the same byte, and the rest of the line is
// dropped, as after a bad token. In the rest of the line, the attempt is void and what
// follows is read as the next answer. In the final wait: the report, after the printout.
Expected AfterFailedRead(const std::string& input, const Outcome& clean, std::size_t pos) {
  std::size_t prompts = 0;
  while (clean.Output.compare(prompts * Prompt.size(), Prompt.size(), Prompt) == 0) {
    ++prompts;
  }
  // Where each attempt began, and where the final wait began; the end of input that closes
  // a last line with no LF is met by that line's attempt, not by what comes after.
  const auto begins = [&](std::size_t k) {
    const std::size_t at = clean.InputPosAtWrite[k];
    return at <= pos && at > 0 && input[at - 1] == '\n';
  };
  if (clean.Status == 0 && begins(prompts)) {
    return {true, clean.Output, ""};
  }
  std::size_t attempt = 0;
  while (attempt + 1 < prompts && begins(attempt + 1)) {
    ++attempt;
  }
  const auto blank = [&](std::size_t k) { return static_cast<unsigned char>(input[k]) <= ' '; };
  std::size_t token = clean.InputPosAtWrite[attempt];
  while (token < input.size() && blank(token)) {
    ++token;
  }
  if (pos <= token) {
    return {true, Prompts(static_cast<int>(attempt) + 1), ""};
  }
  std::size_t tokenEnd = token;
  while (tokenEnd < input.size() && !blank(tokenEnd)) {
    ++tokenEnd;
  }
  std::string voided = input;
  if (pos <= tokenEnd) {
    const std::size_t lf = std::min(input.find('\n', token), input.size());
    voided.replace(token, lf - token, "x");
  } else {
    voided.replace(token, pos - token, "x\n");
  }
  return {false, "", voided};
}

// The largest star on buffered output, where it takes one write. On a console every statement is
// a write, and the sweep's cost grows with the square of their number: a small star there.
std::vector<std::string> Inputs(OsFileKind kind) {
  return {"4\n5\n\n", "abc\n3\n\n",       kind == OsKindConsole ? "9\n\n" : "99\n\n",
          "5",        " \n\t7 9\r\n  \n", "\n 4 x\n"};
}

class FaultSweep : public ::testing::TestWithParam<OsFileKind> {};

TEST_P(FaultSweep, EachFailedReadEndsInTheReportOrAsksAgain) {
  int swept = 0;
  for (const std::string& input : Inputs(GetParam())) {
    const Outcome clean = RunWith(input, GetParam(), nullptr, 0);
    ASSERT_GT(clean.Reads, 0);
    for (int at = 1; at <= clean.Reads; ++at) {
      SCOPED_TRACE(::testing::Message() << "input \"" << input << "\" read " << at);
      const Outcome got = RunWith(input, GetParam(), FailRead, at);
      const Expected want = AfterFailedRead(input, clean, static_cast<std::size_t>(at - 1));
      if (want.Report) {
        EXPECT_EQ(got.Status, expected::FailureStatus);
        EXPECT_EQ(got.Output, want.Output);
        EXPECT_TRUE(IsReport(got.Error, ReadCode)) << got.Error;
      } else {
        const Outcome voided = RunWith(want.Input, GetParam(), nullptr, 0);
        EXPECT_EQ(got.Status, voided.Status);
        EXPECT_EQ(got.Output, voided.Output);
        EXPECT_EQ(got.Error, voided.Error);
      }
      ++swept;
    }
  }
  RecordProperty("ReadsSwept", swept);
}

TEST_P(FaultSweep, EachFailedWriteEndsInTheReportWithWhatCameBefore) {
  int swept = 0;
  for (const std::string& input : Inputs(GetParam())) {
    const Outcome clean = RunWith(input, GetParam(), nullptr, 0);
    const auto writes = static_cast<int>(clean.InputPosAtWrite.size());
    ASSERT_GT(writes, 0);
    for (int at = 1; at <= writes; ++at) {
      SCOPED_TRACE(::testing::Message() << "input \"" << input << "\" write " << at);
      RunWith(input, GetParam(), FailWrite, at);
      std::string before;
      for (int k = 0; k + 1 < at; ++k) {
        before += Os.Writes[static_cast<std::size_t>(k)];
      }
      EXPECT_EQ(Os.Writes.size(), static_cast<std::size_t>(at));  // nothing after the failure
      EXPECT_EQ(fake_os::Output(), before);
      EXPECT_EQ(clean.Output.compare(0, before.size(), before), 0);
      EXPECT_TRUE(IsReport(Os.Error, WriteCode)) << Os.Error;
      ++swept;
    }
  }
  RecordProperty("WritesSwept", swept);
}

TEST_P(FaultSweep, EachShortWriteChangesNothing) {
  for (const std::string& input : Inputs(GetParam())) {
    const Outcome clean = RunWith(input, GetParam(), nullptr, 0);
    const auto writes = static_cast<int>(clean.InputPosAtWrite.size());
    ASSERT_GT(writes, 0);
    for (int at = 1; at <= writes; ++at) {
      SCOPED_TRACE(::testing::Message() << "input \"" << input << "\" write " << at);
      const Outcome got = RunWith(input, GetParam(), ShortWrite, at);
      EXPECT_EQ(got.Status, clean.Status);
      EXPECT_EQ(got.Output, clean.Output);
      EXPECT_EQ(got.Error, clean.Error);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OnEveryKindOfOutput, FaultSweep,
                         ::testing::Values(OsKindBuffered, OsKindConsole),
                         [](const ::testing::TestParamInfo<OsFileKind>& param) {
                           return param.param == OsKindConsole ? "Console" : "Buffered";
                         });

}  // namespace
