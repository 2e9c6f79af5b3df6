// Failures as the built program meets them: input that runs out or cannot be read, output that
// cannot be written, faults injected into its system calls, and the report's module name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "elf.h"
#include "expected_output.h"
#include "launch.h"
#include "module_names.h"
#include "program.h"

namespace e2e {
namespace {

// The report for a system error code: the exact code natively, any code from the Windows
// program. The codes are this machine's own, from <cerrno> as built for it, which an emulator
// gives its program too: they differ between machines (EDQUOT is 122 on x86-64, 1133 on MIPS).
std::string SystemError(int posixCode) {
  return ProgramUnderTest().Where != Host::Wine
             ? NumberedMessage(posixCode)
             : std::string(expected::NumberedPrefix) + "-?[0-9]+";
}

TEST(EndToEnd, InputThatRunsOutIsReportedInsteadOfAskingForever) {
  const struct {
    const char* Input;
    int Prompts;
  } cases[] = {{"", 1},
               {"4\n", 2},
               {"abc", 2},
               {"\n\n\n", 1},
               {"\x1a"
                "5\n",
                1}};
  for (const Connection connection : {Connection::Pipes, Connection::Files}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << "input \"" << c.Input << "\" on "
                                        << (connection == Connection::Files ? "files" : "pipes"));
      Launch launch;
      launch.Connect = connection;
      const Finished r = RunWhole(c.Input, launch);
      EXPECT_EQ(r.Status, expected::FailureStatus);
      EXPECT_EQ(r.Out, Prompts(c.Prompts));
      EXPECT_TRUE(IsReport(r.Err, EndOfFileMessage)) << r.Err;
    }
  }
}

TEST(EndToEnd, StandardInputThatCannotBeReadIsReported) {
  // A socket's code is one of those that differ between machines (107 on x86-64, 134 on MIPS). The
  // socket is never connected: no traffic.
  const struct {
    const char* Name;
    int (*Open)();
    int Code;
  } cases[] = {
      {"a folder", [] { return open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }, EISDIR},
      {"a socket that is not connected",
       [] { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }, ENOTCONN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Launch launch;
    launch.Input = c.Open;
    const Finished r = RunWhole("", launch);
    EXPECT_EQ(r.Status, expected::FailureStatus);
    EXPECT_EQ(r.Out, Prompt);
    EXPECT_TRUE(IsReport(r.Err, SystemError(c.Code))) << r.Err;
  }
}

// Standard output that takes nothing, for the dialogue and for each option's text alike.
TEST(EndToEnd, OutputThatCannotBeWrittenIsReported) {
  Launch closed;
  closed.OutputClosed = true;
  Launch readerGone;
  readerGone.OutputReaderGone = true;
  Launch full;
  full.Output = [] { return open("/dev/full", O_WRONLY | O_CLOEXEC); };
  const struct {
    const char* Name;
    const Launch& Streams;
    std::string Message;
  } outputs[] = {
      // No standard output is no usable file, the program's own code 105; under Wine the code is
      // whichever Wine gives.
      {"closed", closed, ProgramUnderTest().Where != Host::Wine ? NotOpenMessage : SystemError(0)},
      {"a pipe whose reader has gone", readerGone, SystemError(EPIPE)},
      {"a full device", full, SystemError(ENOSPC)},
  };
  for (const auto& output : outputs) {
    for (const char* argument : {"", "--version", "--help"}) {
      SCOPED_TRACE(::testing::Message() << output.Name << ", argument \"" << argument << "\"");
      Launch launch = output.Streams;
      if (*argument != '\0') {
        launch.Arguments = {argument};
      }
      const Finished r = RunWhole("5\n\n", launch);
      EXPECT_EQ(r.Status, expected::FailureStatus);
      EXPECT_TRUE(IsReport(r.Err, output.Message)) << r.Err;
    }
  }
}

TEST(EndToEnd, AFileThatMayNotGrowKeepsAPrefixAndTheFailureIsReported) {
  SKIP_UNLESS(Need::PosixSignals);
  // As a user meets it: a shell's file-size limit of 8 blocks of 512 bytes, which by default
  // would end the program by a signal at its first write past the limit.
  const std::string path = TempPath("limited");
  Launch launch;
  launch.Before = {"/bin/sh", "-c", "ulimit -f 8 && exec \"$@\" >\"$OUT\"", "sh"};
  setenv("OUT", path.c_str(), 1);
  const Finished r = RunWhole("99\n\n", launch);
  unsetenv("OUT");
  EXPECT_EQ(r.Status, expected::FailureStatus);
  EXPECT_TRUE(IsReport(r.Err, SystemError(EFBIG))) << r.Err;
  EXPECT_EQ(ReadFile(path), (Prompt + Star(99)).substr(0, 4096));
  unlink(path.c_str());
}

// strace's words that inject `inject` (a call's name, a colon and strace's fault) into the call.
std::vector<std::string> Inject(const std::string& inject) {
  const std::string call = inject.substr(0, inject.find(':'));
  return {"strace", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e", "inject=" + inject};
}

// The errno values that the system's calls can give, made to happen with strace's fault
// injection: each names its own failure, or none where the call is only to be made again, and
// input that ends right after a read had to be made again ends the run as any end does. On x86-64
// and most other Linux machines ENETDOWN, ENETUNREACH and EISCONN are 100, 101 and 106, the
// program's own codes, which a system's code must not be taken for.
TEST(EndToEnd, EachSystemFailureIsReportedAsWhatItIs) {
  SKIP_UNLESS(Need::OwnSystemCalls);
  const std::string dialogue = Prompt + Star(5);
  constexpr int failed = expected::FailureStatus;
  struct Case {
    std::string Inject;  // strace's injection, on the call's use that `when` counts
    const char* Input;
    int Status;
    std::string Out;
    std::string Message;  // the report's (a regular expression), or empty for none
  };
  std::vector<Case> cases = {
      // A terminal read by a background job.
      {"read:error=EIO:when=1", "5\n\n", failed, Prompt, SystemError(EIO)},
      {"read:error=ENETDOWN:when=1", "5\n\n", failed, Prompt, SystemError(ENETDOWN)},
      {"write:error=ENETUNREACH:when=1", "5\n\n", failed, "", SystemError(ENETUNREACH)},
      {"write:error=EISCONN:when=1", "5\n\n", failed, "", SystemError(EISCONN)},
      {"write:error=EPERM:when=1", "5\n\n", failed, "", SystemError(EPERM)},  // 1: no message
      {"write:retval=0:when=1", "5\n\n", failed, "", SystemError(EIO)},       // a write of no bytes
      // A signal's handler ran: the call is made again.
      {"read:error=EINTR:when=1", "5\n\n", 0, dialogue, ""},
      {"write:error=EINTR:when=1", "5\n\n", 0, dialogue, ""},
      // Would block: wait, then read again.
      {"read:error=EAGAIN:when=1", "5\n\n", 0, dialogue, ""},
      {"write:error=EAGAIN:when=1", "5\n\n", 0, dialogue, ""},
      // A fault of the last read, the one that finds the end.
      {"read:error=EINTR:when=1", "", failed, Prompt, EndOfFileMessage},
      {"read:error=EAGAIN:when=1", "", failed, Prompt, EndOfFileMessage},
      {"read:error=EINTR:when=2", "5\n", 0, dialogue, ""},
      {"read:error=EAGAIN:when=2", "5\n", 0, dialogue, ""},
  };
  // Each code that POSIX gives a message of its own, on a read and on a write.
  for (const expected::Message& message : expected::Messages) {
    if (!message.Posix.empty()) {
      const std::string error = ":error=" + std::string(message.Posix) + ":when=1";
      cases.push_back({"read" + error, "5\n\n", failed, Prompt, std::string(message.Text)});
      cases.push_back({"write" + error, "5\n\n", failed, "", std::string(message.Text)});
    }
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Inject << ", input \"" << c.Input << "\"");
    Launch launch;
    launch.Before = Inject(c.Inject);
    const Finished r = RunWhole(c.Input, launch);
    EXPECT_EQ(r.Status, c.Status);
    EXPECT_EQ(r.Out, c.Out);
    if (c.Message.empty()) {
      EXPECT_EQ(r.Err, "");
    } else {
      EXPECT_TRUE(IsReport(r.Err, c.Message)) << r.Err;
    }
  }
}

// The wait on a standard stream that the parent left non-blocking, with faults injected into it:
// a signal during the wait is waited through, a failed wait is reported as what it is. The poll
// call may be either of two on a machine.
TEST(EndToEnd, AWaitOnANonBlockingStreamIsInterruptedOrFails) {
  SKIP_UNLESS(Need::OwnSystemCalls);
  const struct {
    const char* Inject;
    bool Typed;  // whether the input comes, after the wait has begun
    int Code;    // the code reported, or 0 for a run that ends well
  } cases[] = {
      {"?poll,?ppoll:error=EINTR:when=1", true, 0},
      {"?poll,?ppoll:error=ENOMEM:when=1", false, ENOMEM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Inject);
    Launch launch;
    launch.Before = Inject(c.Inject);
    launch.NonBlocking = true;
    Running program(launch);
    ASSERT_TRUE(program.ReadUntil(Prompt)) << program.OutSoFar();
    if (c.Typed) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // into the wait, most likely
      program.Type("5\n\n");
      program.EndInput();
    }
    const Finished r = program.Wait();
    if (c.Code == 0) {
      EXPECT_EQ(r.Status, 0);
      EXPECT_EQ(r.Out, Prompt + Star(5));
      EXPECT_EQ(r.Err, "");
    } else {
      EXPECT_EQ(r.Status, expected::FailureStatus);
      EXPECT_EQ(r.Out, Prompt);
      EXPECT_TRUE(IsReport(r.Err, SystemError(c.Code))) << r.Err;
    }
  }
}

// A printout that cannot be written is reported as soon as it fails, while the input stays open
// with no last line: the report does not wait for Enter, and no later read replaces it.
TEST(EndToEnd, AFailedPrintoutIsReportedWithoutWaitingForTheLastLine) {
  const std::string path = TempPath("limited");
  const struct {
    const char* Name;
    std::optional<Need> Needs;
    std::vector<std::string> Before;
    bool ReaderGoes;  // the reader of the output pipe goes once the prompt is read
    const char* Typed;
    int Code;
  } cases[] = {
      {"a pipe whose reader has gone", std::nullopt, {}, true, "5\n", EPIPE},
      {"a pipe whose reader has gone, and a last read that would fail", Need::OwnSystemCalls,
       Inject("read:error=EIO:when=2"), true, "5\n", EPIPE},
      {"a file that may not grow",
       Need::PosixSignals,
       {"/bin/sh", "-c", "ulimit -f 8 && exec \"$@\" >\"$OUT\"", "sh"},
       false,
       "99\n",
       EFBIG},
  };
  setenv("OUT", path.c_str(), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Needs) {
      if (const auto unmet = Unmet(*c.Needs); unmet) {
        std::cout << "Left out: " << c.Name << ": " << *unmet << '\n';
        continue;
      }
    }
    Launch launch;
    launch.Before = c.Before;
    Running program(launch);
    if (c.ReaderGoes) {
      ASSERT_TRUE(program.ReadUntil(Prompt)) << program.OutSoFar();
      program.CloseOutput();
    }
    program.Type(c.Typed);
    const Finished r = program.Wait();
    EXPECT_EQ(r.Status, expected::FailureStatus);
    EXPECT_TRUE(IsReport(r.Err, SystemError(c.Code))) << r.Err;
  }
  unsetenv("OUT");
  unlink(path.c_str());
}

// Deleted as it starts: the report names the file by the name it had.
TEST(EndToEnd, TheReportNamesAnExecutableDeletedAsItStartsByItsFileName) {
  SKIP_UNLESS(Need::PosixFileNames);
  std::optional<Copy> copy(std::in_place, ProgramUnderTest().File(), TempPath("gone"));
  const std::string path = copy->Path();
  Launch launch;
  launch.File = path;
  Running program(launch);
  // Once the copy runs, which the system's link to the process's executable tells.
  const std::string exe = "/proc/" + std::to_string(program.Pid()) + "/exe";
  char target[4096];
  for (int tries = 0; tries < 2000; ++tries) {
    const ssize_t n = readlink(exe.c_str(), target, sizeof target);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  copy.reset();
  program.EndInput();
  const Finished r = program.Wait();
  EXPECT_EQ(r.Status, expected::FailureStatus);
  EXPECT_TRUE(IsReport(r.Err, EndOfFileMessage, path)) << r.Err;
}

// The report names the executable by its file's name, whose bytes it keeps, UTF-8 or not.
TEST(EndToEnd, TheReportKeepsTheBytesOfEveryFileName) {
  SKIP_UNLESS(Need::PosixFileNames);
  for (const ModuleNameCase& name : ModuleNames) {
    const Copy copy(ProgramUnderTest().File(), TempPath(name.Name));
    SCOPED_TRACE(FileName(copy.Path()));
    Launch launch;
    launch.File = copy.Path();
    const Finished r = RunWhole("", launch);
    EXPECT_EQ(r.Status, expected::FailureStatus);
    EXPECT_TRUE(IsReport(r.Err, EndOfFileMessage, copy.Path())) << r.Err;
  }
}

// The executable's file changes while the program waits for input: the report names the file
// the program was started from, as it was named, never with the system's mark of a deleted file.
TEST(EndToEnd, TheReportNamesTheExecutableThatRanWhateverBecameOfItsFile) {
  SKIP_UNLESS(Need::PosixFileNames);
  enum class Change { None, Removed, Replaced };
  const struct {
    const char* Name;
    Change Then;
  } cases[] = {
      {"removed", Change::Removed},
      {"replaced", Change::Replaced},
      {"kept (deleted)", Change::None},  // a name that has the mark in it
      {"removed (deleted)", Change::Removed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::optional<Copy> copy(std::in_place, ProgramUnderTest().File(), TempPath(c.Name));
    const std::string path = copy->Path();
    Launch launch;
    launch.File = path;
    Running program(launch);
    ASSERT_TRUE(program.ReadUntil(Prompt)) << program.OutSoFar();
    if (c.Then != Change::None) {
      copy.reset();
    }
    if (c.Then == Change::Replaced) {
      std::ofstream(path) << "another file\n";
    }
    program.EndInput();
    const Finished r = program.Wait();
    if (c.Then == Change::Replaced) {
      unlink(path.c_str());
    }
    EXPECT_EQ(r.Status, expected::FailureStatus);
    EXPECT_TRUE(IsReport(r.Err, EndOfFileMessage, path)) << r.Err;
  }
}

// The report's position is an offset into the program's code, for the check of each kind.
TEST(EndToEnd, TheReportsPositionLiesInTheProgramsCode) {
  SKIP_UNLESS(Need::ElfForThisMachine);
  const auto program = elf::File::Read(ProgramUnderTest().File());
  ASSERT_TRUE(program) << ProgramUnderTest().File() << " is no ELF file";
  const auto text = program->TextSection();
  ASSERT_TRUE(text) << "no .text section in " << ProgramUnderTest().File();
  const Launch plain;
  Launch readerGone;
  readerGone.OutputReaderGone = true;
  const struct {
    const char* Name;
    const Launch& Streams;
    const char* Input;
  } cases[] = {
      {"input that runs out", plain, ""},
      {"a prompt that cannot be written", readerGone, "5\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const Finished r = RunWhole(c.Input, c.Streams);
    // The first line ends " at XXXXXXXX.", eight upper-case hexadecimal digits.
    const std::string line = r.Err.substr(0, r.Err.find("\r\n"));
    ASSERT_GE(line.size(), 13U) << r.Err;
    const std::string digits = line.substr(line.size() - 9, 8);
    ASSERT_EQ(line.substr(line.size() - 13, 4), " at ") << r.Err;
    ASSERT_EQ(line.back(), '.') << r.Err;
    ASSERT_EQ(digits.find_first_not_of("0123456789ABCDEF"), std::string::npos) << r.Err;
    const std::uint64_t position = std::stoull(digits, nullptr, 16);
    EXPECT_GE(position, text->first) << digits;
    EXPECT_LT(position, text->second) << digits;
  }
}

TEST(EndToEnd, WithNoProcToAskTheReportNamesTheProgramByTheNameItWasStartedBy) {
  SKIP_UNLESS(Need::OwnSystemCalls);
  const std::string link = TempPath("by-another-name");
  ASSERT_EQ(symlink(ProgramUnderTest().File().c_str(), link.c_str()), 0);
  Launch blind;
  blind.Before = Inject("readlink:error=ENOENT");
  blind.File = link;
  const Finished r = RunWhole("", blind);
  unlink(link.c_str());
  EXPECT_EQ(r.Status, expected::FailureStatus);
  EXPECT_TRUE(IsReport(r.Err, EndOfFileMessage, link)) << r.Err;
}

}  // namespace
}  // namespace e2e
