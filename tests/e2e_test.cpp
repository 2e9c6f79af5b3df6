// End-to-end runs of the built program: exact standard-input bytes in, exact standard-output
// bytes, standard error and exit status out. STARMATRIX_PROGRAM names another command to run
// instead (words split on blanks), such as the Windows build under an emulator. A cross build
// starts its program through the emulator that runs these tests, STARMATRIX_PROGRAM_EMULATOR.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "expected_output.h"

namespace {

#ifndef STARMATRIX_PROGRAM_EMULATOR
#define STARMATRIX_PROGRAM_EMULATOR ""
#endif
// This build's program, started through the emulator in a cross build.
constexpr const char* OwnProgram = STARMATRIX_PROGRAM_EMULATOR " " STARMATRIX_PROGRAM_PATH;

using Clock = std::chrono::steady_clock;
constexpr auto RunLimit = std::chrono::seconds(20);

std::vector<std::string> ProgramCommand() {
  std::vector<std::string> words;
  const char* custom = std::getenv("STARMATRIX_PROGRAM");
  std::istringstream in(custom != nullptr && *custom != '\0' ? custom : OwnProgram);
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  return words;
}

std::string FileName(const std::string& path) {
  return path.substr(path.find_last_of('/') + 1);
}

std::string ModuleName() {
  return FileName(ProgramCommand().back());
}

// The Windows build reports the system's own codes, which differ from POSIX errno values.
bool NativeCodes() {
  return ModuleName().find(".exe") == std::string::npos;
}

// The report for a system error code: the exact code natively, any code otherwise. The codes are
// this machine's own, from <cerrno> as built for it, which an emulator gives its program too: they
// differ between machines (EDQUOT is 122 on x86-64, 1133 on MIPS).
std::string SystemError(int posixCode) {
  return NativeCodes() ? "I/O error " + std::to_string(posixCode) : "I/O error -?[0-9]+";
}

// Whether the program runs under an emulator, whose system calls are its own.
bool SkipUnlessNative() {
  return !NativeCodes();
}

// Whether the program's own system calls are the first it makes, as fault injection needs.
bool SkipUnlessPlainProgram() {
#ifdef STARMATRIX_PROGRAM_SANITIZED
  return true;
#else
  // A cross build's command starts the emulator before the program.
  return SkipUnlessNative() || ProgramCommand().size() > 1;
#endif
}

bool IsReport(const std::string& error, const std::string& message) {
  return std::regex_match(error, Report(ModuleName(), message));
}

// An argument vector for execvp over `words`, which must outlive it.
std::vector<char*> Argv(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  return argv;
}

struct RunResult {
  std::string Out;
  std::string Err;
  int Status = -1;  // the exit status, or 128 + the signal that ended the program
};

// How the program is started and where its standard streams lead, beyond the default pipes.
struct Streams {
  std::function<int()> OpenInput;      // a descriptor for standard input, instead of a pipe
  std::function<int()> OpenOutput;     // a descriptor for standard output, instead of a pipe
  bool CloseOutput = false;            // standard output not open at all
  bool OutputReaderGone = false;       // a pipe whose reading end is closed before the start
  bool NonBlocking = false;            // both pipes made non-blocking, as a parent might leave them
  std::chrono::milliseconds Late{0};   // the input written and the output read only this late
  std::vector<std::string> Before;     // words that start the program, such as a shell or strace
  std::vector<std::string> Command;    // the program's own words, instead of ProgramCommand()
  std::function<void(pid_t)> Started;  // called once the program is started, before its input
};

// Owns a file descriptor and closes it once.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~Descriptor() { Reset(); }

  int Get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) {
      close(fd_);
    }
    fd_ = fd;
  }

 private:
  int fd_;
};

struct PipeEnds {
  Descriptor Read;
  Descriptor Write;
};

PipeEnds MakePipe() {
  int fds[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
  }
  return {Descriptor(fds[0]), Descriptor(fds[1])};
}

void ReadAvailable(int fd, std::string& into, bool& open) {
  char buffer[65536];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    open = false;
  }
}

// Runs the program on `input`, bounded in time; a run that outlives the bound is killed.
RunResult RunProgram(const std::string& input, const Streams& streams = {}) {
  RunResult result;
  PipeEnds in = MakePipe();
  PipeEnds out = MakePipe();
  PipeEnds err = MakePipe();
  Descriptor inputFd(streams.OpenInput ? streams.OpenInput() : -1);
  Descriptor outputFd(streams.OpenOutput ? streams.OpenOutput() : -1);
  if (streams.OutputReaderGone) {
    out.Read.Reset();
  }
  if (streams.NonBlocking) {
    // The flags belong to the pipe ends that the program shares with us; the smallest pipe
    // fills long before the printout is out.
    fcntl(in.Read.Get(), F_SETFL, O_NONBLOCK);
    fcntl(out.Write.Get(), F_SETFL, O_NONBLOCK);
    fcntl(out.Write.Get(), F_SETPIPE_SZ, 4096);
  }
  std::vector<std::string> command = streams.Before;
  for (const std::string& word : streams.Command.empty() ? ProgramCommand() : streams.Command) {
    command.push_back(word);
  }
  std::vector<char*> argv = Argv(command);

  const pid_t pid = fork();
  if (pid == 0) {
    // The program starts as a shell would start it: every signal at its default, none blocked.
    for (int sig = 1; sig < NSIG; ++sig) {
      signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(inputFd.Get() >= 0 ? inputFd.Get() : in.Read.Get(), 0);
    if (streams.CloseOutput) {
      close(1);
    } else {
      dup2(outputFd.Get() >= 0 ? outputFd.Get() : out.Write.Get(), 1);
    }
    dup2(err.Write.Get(), 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  in.Read.Reset();
  out.Write.Reset();
  err.Write.Reset();
  inputFd.Reset();
  outputFd.Reset();
  if (streams.Started) {
    streams.Started(pid);
  }
  std::this_thread::sleep_for(streams.Late);
  // Small inputs fit in the pipe at once; a program that reads none of it, or has ended, must
  // neither block us nor end us by a signal.
  signal(SIGPIPE, SIG_IGN);
  fcntl(in.Write.Get(), F_SETFL, O_NONBLOCK);
  if (write(in.Write.Get(), input.data(), input.size()) != static_cast<ssize_t>(input.size()) &&
      errno != EPIPE) {
    ADD_FAILURE() << "input did not fit in the pipe";
  }
  in.Write.Reset();

  bool outOpen = out.Read.Get() >= 0 && !streams.OpenOutput;
  bool errOpen = true;
  const auto deadline = Clock::now() + RunLimit;
  int status = 0;
  bool exited = false;
  while (!exited) {
    pollfd fds[2] = {{outOpen ? out.Read.Get() : -1, POLLIN, 0},
                     {errOpen ? err.Read.Get() : -1, POLLIN, 0}};
    poll(fds, 2, 50);
    if (fds[0].revents != 0) {
      ReadAvailable(out.Read.Get(), result.Out, outOpen);
    }
    if (fds[1].revents != 0) {
      ReadAvailable(err.Read.Get(), result.Err, errOpen);
    }
    exited = waitpid(pid, &status, WNOHANG) == pid;
    if (!exited && Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the program did not end within the time bound";
      exited = true;
    }
  }
  // Everything the program wrote is in the pipes now; take it without waiting on anyone else
  // who might hold them open.
  for (const Descriptor* fd : {&out.Read, &err.Read}) {
    fcntl(fd->Get(), F_SETFL, O_NONBLOCK);
  }
  for (bool open = outOpen; open;) {
    ReadAvailable(out.Read.Get(), result.Out, open);
  }
  for (bool open = errOpen; open;) {
    ReadAvailable(err.Read.Get(), result.Err, open);
  }
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "starmatrix_e2e_" + std::to_string(getpid()) + "_" + name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct DialogueCase {
  const char* Line;  // one typed line, without its line break
  int Prompts;       // prompts shown until a size is taken, with "5" typed after a rejection
  int Size;
};

// The token rules are tested in full in-process; here, the raw bytes as the program meets them.
const DialogueCase DialogueCases[] = {
    {"5", 1, 5},
    {"  7  ", 1, 7},
    {"3\r", 1, 3},  // CR LF line ends reach the reader as
                    // they are
    {"$B", 1, 11},
    {"-$FFFFFFF9", 1, 7},
    {"abc", 2, 5},
    {"4", 2, 5},
    {"99", 1, 99},
    {"", 1, 5},
    {"-2147483648", 2, 5},
    {"\xef\xbc\x95", 2, 5},  // a full-width digit five is not
                             // a digit
};

TEST(EndToEnd, TakesTheFirstOddSizeFromOneTo99) {
  for (const DialogueCase& c : DialogueCases) {
    SCOPED_TRACE(::testing::Message() << "typed \"" << c.Line << "\"");
    const RunResult r = RunProgram(std::string(c.Line) + "\n5\n\n");
    EXPECT_EQ(r.Out, Prompts(c.Prompts) + Star(c.Size));
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Status, 0);
  }
}

TEST(EndToEnd, TakesSeveralAttemptsFromOneInput) {
  const RunResult r = RunProgram("\n  \n4\nabc 5\n-3\r\n101\n\x01 9 7\n\r\nrest\n");
  EXPECT_EQ(r.Out, Prompts(5) + Star(9));
  EXPECT_EQ(r.Status, 0);
}

TEST(EndToEnd, EndsNormallyWhenTheInputEndsAfterTheSize) {
  const std::string path = TempPath("five");
  std::ofstream(path, std::ios::binary) << "5\n";
  Streams streams;
  streams.OpenInput = [&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC); };
  const RunResult r = RunProgram("", streams);
  EXPECT_EQ(r.Out, Prompt + Star(5));
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(r.Status, 0);
  unlink(path.c_str());
}

TEST(EndToEnd, WritesTheWholePrintoutToAFile) {
  const std::string path = TempPath("out");
  Streams streams;
  streams.OpenOutput = [&] {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  };
  const RunResult r = RunProgram("98\n99\n\n", streams);
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(ReadFile(path), Prompts(2) + Star(99));
  unlink(path.c_str());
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Input);
    const RunResult r = RunProgram(c.Input);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, Prompts(c.Prompts));
    EXPECT_TRUE(IsReport(r.Err, "Read beyond end of file")) << r.Err;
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
    Streams streams;
    streams.OpenInput = c.Open;
    const RunResult r = RunProgram("", streams);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, Prompt);
    EXPECT_TRUE(IsReport(r.Err, SystemError(c.Code))) << r.Err;
  }
}

TEST(EndToEnd, StandardOutputClosedIsReported) {
  Streams streams;
  streams.CloseOutput = true;
  const RunResult r = RunProgram("5\n\n", streams);
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(IsReport(r.Err, NativeCodes() ? "I/O error 105" : SystemError(0))) << r.Err;
}

TEST(EndToEnd, APipeWhoseReaderHasGoneIsReported) {
  Streams streams;
  streams.OutputReaderGone = true;
  const RunResult r = RunProgram("5\n\n", streams);
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(IsReport(r.Err, SystemError(EPIPE))) << r.Err;
}

TEST(EndToEnd, AFullDeviceIsReported) {
  Streams streams;
  streams.OpenOutput = [] { return open("/dev/full", O_WRONLY | O_CLOEXEC); };
  const RunResult r = RunProgram("5\n\n", streams);
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(IsReport(r.Err, SystemError(ENOSPC))) << r.Err;
}

TEST(EndToEnd, AFileThatMayNotGrowKeepsAPrefixAndTheFailureIsReported) {
  if (SkipUnlessNative()) {
    GTEST_SKIP() << "the file-size limit's signal would end the emulator, not the program";
  }
  // As a user meets it: a shell's file-size limit of 8 blocks of 512 bytes, which by default
  // would end the program by a signal at its first write past the limit.
  const std::string path = TempPath("limited");
  Streams streams;
  streams.Before = {"/bin/sh", "-c", "ulimit -f 8 && exec \"$@\" >\"$OUT\"", "sh"};
  setenv("OUT", path.c_str(), 1);
  const RunResult r = RunProgram("99\n\n", streams);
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

TEST(EndToEnd, EachSystemFailureIsReportedAsWhatItIs) {
  if (SkipUnlessPlainProgram()) {
    GTEST_SKIP() << "the first system calls are the emulator's or the sanitizer's";
  }
  for (const InjectedCase& c : InjectedCases) {
    SCOPED_TRACE(c.Inject);
    const std::string call = std::string(c.Inject).substr(0, std::string(c.Inject).find(':'));
    Streams streams;
    streams.Before = {
        "strace", "-qq",           "-o", "/dev/null",
        "-e",     "trace=" + call, "-e", std::string("inject=") + c.Inject + ":when=1"};
    const RunResult r = RunProgram("5\n\n", streams);
    if (c.Code == 0) {
      EXPECT_EQ(r.Status, 0);
      EXPECT_EQ(r.Out, Prompt + Star(5));
      EXPECT_EQ(r.Err, "");
    } else {
      EXPECT_EQ(r.Status, 1);
      EXPECT_EQ(r.Out, call == "read" ? Prompt : "");
      EXPECT_TRUE(IsReport(r.Err, c.Message != nullptr ? c.Message : SystemError(c.Code))) << r.Err;
    }
  }
}

TEST(EndToEnd, NonBlockingPipesLeftByTheParentAreWaitedOn) {
  // The input comes late, and the output is read late through a pipe too small for it.
  Streams streams;
  streams.NonBlocking = true;
  streams.Late = std::chrono::milliseconds(300);
  const RunResult r = RunProgram("99\n\n", streams);
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out, Prompt + Star(99));
  EXPECT_EQ(r.Err, "");
}

// Runs a copy of the program under the file name `name` in the temporary folder, with no input.
RunResult RunCopyWithNoInput(const std::string& name, const Streams& base = {}) {
  const std::string copy = ::testing::TempDir() + name;
  std::ifstream from(ProgramCommand().back(), std::ios::binary);
  std::ofstream(copy, std::ios::binary) << from.rdbuf();
  chmod(copy.c_str(), 0700);
  Streams streams = base;
  streams.Command = ProgramCommand();
  streams.Command.back() = copy;
  const RunResult r = RunProgram("", streams);
  unlink(copy.c_str());
  return r;
}

TEST(EndToEnd, TheReportNamesTheExecutableByItsFileName) {
  if (SkipUnlessNative()) {
    GTEST_SKIP() << "an emulated program's name is the emulator's to give";
  }

  // A name in UTF-8, and one whose bytes are not UTF-8, which stay as they are.
  RunResult r;
  for (const char* name : {"hv\xc4\x9bzda", "star\xff\xe9matrix"}) {
    const std::string copy = FileName(TempPath(name));
    r = RunCopyWithNoInput(copy);
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(std::regex_match(r.Err, Report(copy, "Read beyond end of file"))) << r.Err;
  }

  // Deleted while it runs: the name it had.
  const std::string gone = TempPath("gone");
  Streams deleted;
  deleted.Started = [&gone](pid_t pid) {
    // Once the copy runs, which the system's link to the process's executable tells.
    const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    char target[4096];
    for (int tries = 0; tries < 2000; ++tries) {
      const ssize_t n = readlink(exe.c_str(), target, sizeof target);
      if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == gone) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    unlink(gone.c_str());
  };
  r = RunCopyWithNoInput(FileName(gone), deleted);
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(std::regex_match(r.Err, Report(FileName(gone), "Read beyond end of file"))) << r.Err;
}

TEST(EndToEnd, WithNoProcToAskTheReportNamesTheProgramByTheNameItWasStartedBy) {
  if (SkipUnlessPlainProgram()) {
    GTEST_SKIP() << "the first system calls are the emulator's or the sanitizer's";
  }
  const std::string link = TempPath("by-another-name");
  ASSERT_EQ(symlink(ProgramCommand().back().c_str(), link.c_str()), 0);
  Streams blind;
  blind.Before = {"strace", "-qq",
                  "-o",     "/dev/null",
                  "-e",     "trace=readlink",
                  "-e",     "inject=readlink:error=ENOENT"};
  blind.Command = {link};
  const RunResult r = RunProgram("", blind);
  unlink(link.c_str());
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(std::regex_match(r.Err, Report(FileName(link), "Read beyond end of file"))) << r.Err;
}

// A pseudo-terminal in raw mode: no echo and no line-break translation, so the bytes read
// from its master side are the program's own.
struct Terminal {
  Descriptor Master;
  Descriptor Slave;  // held open here too, so the master never sees a hang-up between runs
  std::string SlaveName;
};

Terminal OpenTerminal() {
  Terminal t;
  t.Master.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (t.Master.Get() < 0 || grantpt(t.Master.Get()) != 0 || unlockpt(t.Master.Get()) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return t;
  }
  t.SlaveName = ptsname(t.Master.Get());
  t.Slave.Reset(open(t.SlaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  termios mode{};
  tcgetattr(t.Slave.Get(), &mode);
  cfmakeraw(&mode);
  tcsetattr(t.Slave.Get(), TCSANOW, &mode);
  return t;
}

pid_t StartOnTerminal(const Terminal& t, std::vector<std::string> command, int errFd) {
  std::vector<char*> argv = Argv(command);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int slave = open(t.SlaveName.c_str(), O_RDWR);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(errFd, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Kills and reaps the child when a failed assertion leaves the test before the child ended.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid) : pid_(pid) {}
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  ~ChildGuard() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Waits for the child to end; returns its wait status.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
};

// Reads the terminal until `seen` ends with `expected` or the time bound passes.
bool ReadUntil(int master, std::string& seen, const std::string& expected) {
  const auto deadline = Clock::now() + RunLimit;
  while (seen.size() < expected.size() ||
         seen.compare(seen.size() - expected.size(), expected.size(), expected) != 0) {
    pollfd fd{master, POLLIN, 0};
    if (Clock::now() > deadline) {
      return false;
    }
    if (poll(&fd, 1, 50) > 0) {
      bool open = true;
      ReadAvailable(master, seen, open);
      if (!open) {
        return false;
      }
    }
  }
  return true;
}

TEST(EndToEnd, OnATerminalShowsEachPromptAndWaitsForEnterAtTheEnd) {
  const Terminal t = OpenTerminal();
  PipeEnds err = MakePipe();
  const pid_t pid = StartOnTerminal(t, ProgramCommand(), err.Write.Get());
  ChildGuard child(pid);
  err.Write.Reset();
  std::string seen;
  ASSERT_TRUE(ReadUntil(t.Master.Get(), seen, Prompt)) << seen;
  ASSERT_EQ(write(t.Master.Get(), "4\n", 2), 2);
  ASSERT_TRUE(ReadUntil(t.Master.Get(), seen, Prompts(2))) << seen;
  ASSERT_EQ(write(t.Master.Get(), "5\n", 2), 2);
  ASSERT_TRUE(ReadUntil(t.Master.Get(), seen, Star(5))) << seen;
  EXPECT_EQ(seen, Prompts(2) + Star(5));
  int status = 0;
  usleep(100000);
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended before the final Enter";
  ASSERT_EQ(write(t.Master.Get(), "\n", 1), 1);
  status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  char rest[256];
  EXPECT_EQ(read(err.Read.Get(), rest, sizeof rest), 0) << "something reached standard error";
}

TEST(EndToEnd, OnATerminalHandsOverEveryWriteStatementOnItsOwn) {
  if (!NativeCodes()) {
    GTEST_SKIP() << "the system calls of an emulated program are the emulator's";
  }
  const std::string trace = TempPath("trace");
  std::vector<std::string> command = {"strace", "-qq",         "-e", "trace=write",
                                      "-e",     "signal=none", "-o", trace};
  for (const std::string& word : ProgramCommand()) {
    command.push_back(word);
  }
  const Terminal t = OpenTerminal();
  PipeEnds err = MakePipe();
  ChildGuard child(StartOnTerminal(t, command, err.Write.Get()));
  err.Write.Reset();
  std::string seen;
  ASSERT_TRUE(ReadUntil(t.Master.Get(), seen, Prompt)) << seen;
  ASSERT_EQ(write(t.Master.Get(), "3\n\n", 3), 3);
  ASSERT_TRUE(ReadUntil(t.Master.Get(), seen, Star(3))) << seen;
  const int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The prompt, the heading line, then each cell and each row's line break: 2 + n(n + 1).
  std::vector<std::string> writes;
  std::ifstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("write(1, ", 0) == 0) {
      writes.push_back(line.substr(9, line.find("\", ") - 8));
    }
  }
  unlink(trace.c_str());
  ASSERT_EQ(writes.size(), 2u + 3u * 4u);
  EXPECT_EQ(writes[0], "\"Zadej rozmer matice: \"");
  EXPECT_EQ(writes[1], "\"Tisk matice\\r\\n\"");
  EXPECT_EQ(writes[2], "\"  *\"");
  EXPECT_EQ(writes[5], "\"\\r\\n\"");
}

// The class, byte order and machine from the ELF header of `path`.
std::string ElfMachine(const std::string& path) {
  char header[20] = {};
  std::ifstream(path, std::ios::binary).read(header, sizeof header);
  return std::string(header, 6) + std::string(header + 18, 2);
}

// The process started is the command's first word (in a cross build the emulator, which runs
// these tests too), and the program it runs is built for the machine of this test binary: the
// runs above were of this build's program, emulated where this binary is.
TEST(EndToEnd, StartsTheProgramBuiltForThisMachineThroughTheCommand) {
  const std::vector<std::string> command = ProgramCommand();
  if (!NativeCodes() || command.front().find('/') == std::string::npos) {
    GTEST_SKIP() << "the command names no ELF program by its path";
  }
  const std::string self = ElfMachine("/proc/self/exe");
  ASSERT_EQ(self.substr(0, 4), "\177ELF");
  EXPECT_EQ(ElfMachine(command.back()), self) << command.back() << " is built for another machine";

  const Terminal t = OpenTerminal();
  PipeEnds err = MakePipe();
  const pid_t pid = StartOnTerminal(t, command, err.Write.Get());
  ChildGuard child(pid);
  err.Write.Reset();
  std::string seen;
  ASSERT_TRUE(ReadUntil(t.Master.Get(), seen, Prompt)) << seen;
  char started[PATH_MAX] = {};
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  ASSERT_GT(readlink(link.c_str(), started, sizeof started - 1), 0);
  char* first = realpath(command.front().c_str(), nullptr);
  ASSERT_NE(first, nullptr) << command.front();
  EXPECT_STREQ(started, first);
  std::free(first);
  ASSERT_EQ(write(t.Master.Get(), "1\n\n", 3), 3);
  const int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
