// Failures as the built program meets them: input that runs out or cannot be read, output that
// cannot be written, faults injected into its system calls, and the report's module name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "expected_output.h"
#include "launch.h"
#include "program.h"

namespace e2e {
namespace {

// The report for a system error code: the exact code natively, any code from the Windows
// program. The codes are this machine's own, from <cerrno> as built for it, which an emulator
// gives its program too: they differ between machines (EDQUOT is 122 on x86-64, 1133 on MIPS).
std::string SystemError(int posixCode) {
  return ProgramUnderTest().Where != Host::Wine ? "I/O error " + std::to_string(posixCode)
                                                : "I/O error -?[0-9]+";
}

bool IsReport(const std::string& error, const std::string& message) {
  return std::regex_match(error, Report(FileName(ProgramUnderTest().File()), message));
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
      EXPECT_EQ(r.Status, 1);
      EXPECT_EQ(r.Out, Prompts(c.Prompts));
      EXPECT_TRUE(IsReport(r.Err, "Read beyond end of file")) << r.Err;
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
    EXPECT_EQ(r.Status, 1);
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
      {"closed", closed, ProgramUnderTest().Where != Host::Wine ? "I/O error 105" : SystemError(0)},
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
      EXPECT_EQ(r.Status, 1);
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
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(IsReport(r.Err, SystemError(EFBIG))) << r.Err;
  EXPECT_EQ(ReadFile(path), (Prompt + Star(99)).substr(0, 4096));
  unlink(path.c_str());
}

// The errno values that the system's calls can give, made to happen with strace's fault
// injection: each names its own failure, or none where the call is only to be made again. On
// x86-64 and most other Linux machines ENETDOWN, ENETUNREACH and EISCONN are 100, 101 and 106,
// the program's own codes, which a system's code must not be taken for.
struct InjectedCase {
  const char* Inject;   // strace's injection, on the call's first use
  int Code;             // the code reported, this machine's errno value; 0 for a run that ends well
  const char* Message;  // the code's own message, or nullptr for "I/O error" and the code
};

const InjectedCase InjectedCases[] = {
    {"read:error=EIO", EIO, nullptr},  // a terminal read by a background job
    {"read:error=ENETDOWN", ENETDOWN, nullptr},
    {"read:error=EACCES", EACCES, "File access denied"},
    {"write:error=ENETUNREACH", ENETUNREACH, nullptr},
    {"write:error=EISCONN", EISCONN, nullptr},
    {"write:error=ENOENT", ENOENT, "File not found"},
    {"write:error=EMFILE", EMFILE, "Too many open files"},
    {"write:retval=0", EIO, nullptr},  // a write that takes no bytes
    {"read:error=EINTR", 0, nullptr},  // a signal's handler ran: the call is made again
    {"write:error=EINTR", 0, nullptr},
    {"read:error=EAGAIN", 0, nullptr},  // would block: wait, then read again
    {"write:error=EAGAIN", 0, nullptr},
};

// strace's words that inject `inject` (a call's name, a colon and strace's fault) into the call.
std::vector<std::string> Inject(const std::string& inject) {
  const std::string call = inject.substr(0, inject.find(':'));
  return {"strace", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e", "inject=" + inject};
}

TEST(EndToEnd, EachSystemFailureIsReportedAsWhatItIs) {
  SKIP_UNLESS(Need::OwnSystemCalls);
  for (const InjectedCase& c : InjectedCases) {
    SCOPED_TRACE(c.Inject);
    Launch launch;
    launch.Before = Inject(std::string(c.Inject) + ":when=1");
    const Finished r = RunWhole("5\n\n", launch);
    if (c.Code == 0) {
      EXPECT_EQ(r.Status, 0);
      EXPECT_EQ(r.Out, Prompt + Star(5));
      EXPECT_EQ(r.Err, "");
    } else {
      EXPECT_EQ(r.Status, 1);
      EXPECT_EQ(r.Out, std::string(c.Inject).starts_with("read") ? Prompt : "");
      EXPECT_TRUE(IsReport(r.Err, c.Message != nullptr ? c.Message : SystemError(c.Code))) << r.Err;
    }
  }
}

// Copies the program under the name `name` in the temporary folder; the copy goes with the object.
class ProgramCopy {
 public:
  explicit ProgramCopy(const std::string& name) : path_(::testing::TempDir() + name) {
    std::ifstream from(ProgramUnderTest().File(), std::ios::binary);
    std::ofstream(path_, std::ios::binary) << from.rdbuf();
    chmod(path_.c_str(), 0700);
  }
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;
  ~ProgramCopy() { unlink(path_.c_str()); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

TEST(EndToEnd, TheReportNamesTheExecutableByItsFileName) {
  SKIP_UNLESS(Need::PosixFileNames);

  // A name in UTF-8, and one whose bytes are not UTF-8, which stay as they are.
  for (const char* name : {"hv\xc4\x9bzda", "star\xff\xe9matrix"}) {
    const ProgramCopy copy(FileName(TempPath(name)));
    Launch launch;
    launch.File = copy.Path();
    const Finished r = RunWhole("", launch);
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(std::regex_match(r.Err, Report(FileName(copy.Path()), "Read beyond end of file")))
        << r.Err;
  }

  // Deleted while it runs: the name it had.
  const std::string gone = TempPath("gone");
  std::optional<ProgramCopy> copy(std::in_place, FileName(gone));
  Launch launch;
  launch.File = copy->Path();
  Running program(launch);
  // Once the copy runs, which the system's link to the process's executable tells.
  const std::string exe = "/proc/" + std::to_string(program.Pid()) + "/exe";
  char target[4096];
  for (int tries = 0; tries < 2000; ++tries) {
    const ssize_t n = readlink(exe.c_str(), target, sizeof target);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == copy->Path()) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  copy.reset();
  program.EndInput();
  const Finished r = program.Wait();
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(std::regex_match(r.Err, Report(FileName(gone), "Read beyond end of file"))) << r.Err;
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
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(std::regex_match(r.Err, Report(FileName(link), "Read beyond end of file"))) << r.Err;
}

}  // namespace
}  // namespace e2e
