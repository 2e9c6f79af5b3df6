// End-to-end runs of the built program: exact standard-input bytes in, exact standard-output
// bytes, standard error and exit status out. STARMATRIX_PROGRAM names another command to run
// instead (words split on blanks), such as the Windows build under an emulator.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "expected_output.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto RunLimit = std::chrono::seconds(20);

std::vector<std::string> ProgramCommand() {
  std::vector<std::string> words;
  const char* custom = std::getenv("STARMATRIX_PROGRAM");
  std::istringstream in(custom != nullptr && *custom != '\0' ? custom : STARMATRIX_PROGRAM_PATH);
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  return words;
}

std::string ModuleName() {
  const std::string path = ProgramCommand().back();
  return path.substr(path.find_last_of('/') + 1);
}

// The Windows build reports the system's own codes, which differ from POSIX errno values.
bool NativeCodes() {
  return ModuleName().find(".exe") == std::string::npos;
}

std::string ReportPattern(const std::string& message) {
  return "Exception EInOutError in module " +
         std::regex_replace(ModuleName(), std::regex("\\."), "\\.") + " at [0-9A-F]{8}\\.\r\n" +
         message + "\r\n\r\n";
}

// The report for a system error code: the exact code natively, any code otherwise.
std::string SystemErrorReport(int posixCode) {
  return ReportPattern(NativeCodes() ? "I/O error " + std::to_string(posixCode) + "\\."
                                     : "I/O error -?[0-9]+\\.");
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

// Where the program's standard streams lead, beyond the default pipes.
struct Streams {
  std::function<int()> OpenInput;   // a descriptor for standard input, instead of a pipe
  std::function<int()> OpenOutput;  // a descriptor for standard output, instead of a pipe
  bool CloseOutput = false;         // standard output not open at all
  bool OutputReaderGone = false;    // a pipe whose reading end is closed before the start
  rlim_t FileSizeLimit = RLIM_INFINITY;
};

void ReadAvailable(int fd, std::string& into, bool& open) {
  char buffer[65536];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    open = false;
  }
}

void Pipe(int fds[2]) {
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
}

// Runs the program on `input`, bounded in time; a run that outlives the bound is killed.
RunResult RunProgram(const std::string& input, const Streams& streams = {}) {
  RunResult result;
  int in[2], out[2], err[2];
  Pipe(in);
  Pipe(out);
  Pipe(err);
  const int inputFd = streams.OpenInput ? streams.OpenInput() : in[0];
  const int outputFd = streams.OpenOutput ? streams.OpenOutput() : out[1];
  if (streams.OutputReaderGone) {
    close(out[0]);
  }
  std::vector<std::string> command = ProgramCommand();
  std::vector<char*> argv = Argv(command);

  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_DFL);
    const rlimit limit{streams.FileSizeLimit, streams.FileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    dup2(inputFd, 0);
    if (streams.CloseOutput) {
      close(1);
    } else {
      dup2(outputFd, 1);
    }
    dup2(err[1], 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (streams.OpenInput) {
    close(inputFd);
  }
  if (streams.OpenOutput) {
    close(outputFd);
  }
  // Small inputs fit in the pipe at once; a program that reads none of it must not block us.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    ADD_FAILURE() << "input did not fit in the pipe";
  }
  close(in[1]);

  bool outOpen = !streams.OutputReaderGone && !streams.OpenOutput;
  bool errOpen = true;
  const auto deadline = Clock::now() + RunLimit;
  int status = 0;
  bool exited = false;
  while (!exited) {
    pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
    poll(fds, 2, 50);
    if (fds[0].revents != 0) {
      ReadAvailable(out[0], result.Out, outOpen);
    }
    if (fds[1].revents != 0) {
      ReadAvailable(err[0], result.Err, errOpen);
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
  for (const int fd : {out[0], err[0]}) {
    fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  for (bool open = outOpen; open;) {
    ReadAvailable(out[0], result.Out, open);
  }
  for (bool open = errOpen; open;) {
    ReadAvailable(err[0], result.Err, open);
  }
  if (!streams.OutputReaderGone) {
    close(out[0]);
  }
  close(err[0]);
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

const DialogueCase DialogueCases[] = {
    {"5", 1, 5},
    {"  7  ", 1, 7},
    {"7 9", 1, 7},
    {"abc", 2, 5},
    {"12abc", 2, 5},
    {"$B", 1, 11},
    {"0x0B", 1, 11},
    {"+7", 1, 7},
    {"-7", 2, 5},
    {"-$FFFFFFF9", 1, 7},
    {"4", 2, 5},
    {"100", 2, 5},
    {"99", 1, 99},
    {"0", 2, 5},
    {"", 1, 5},
    {"    ", 1, 5},
    {"2147483648", 2, 5},
    {"-2147483648", 2, 5},
    {"000000000000000000000000000000007", 2, 5},
    {"\xef\xbc\x95", 2, 5},  // a full-width digit five is not a digit
    {"3\r", 1, 3},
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
    EXPECT_TRUE(std::regex_match(r.Err, std::regex(ReportPattern("Read beyond end of file\\."))))
        << r.Err;
  }
}

TEST(EndToEnd, StandardInputThatCannotBeReadIsReported) {
  Streams streams;
  streams.OpenInput = [] { return open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC); };
  const RunResult r = RunProgram("", streams);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, Prompt);
  EXPECT_TRUE(std::regex_match(r.Err, std::regex(SystemErrorReport(EISDIR)))) << r.Err;
}

TEST(EndToEnd, StandardOutputClosedIsReported) {
  Streams streams;
  streams.CloseOutput = true;
  const RunResult r = RunProgram("5\n\n", streams);
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(std::regex_match(
      r.Err, std::regex(NativeCodes() ? ReportPattern("I/O error 105\\.") : SystemErrorReport(0))))
      << r.Err;
}

TEST(EndToEnd, APipeWhoseReaderHasGoneIsReported) {
  Streams streams;
  streams.OutputReaderGone = true;
  const RunResult r = RunProgram("5\n\n", streams);
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(std::regex_match(r.Err, std::regex(SystemErrorReport(EPIPE)))) << r.Err;
}

TEST(EndToEnd, AFullDeviceIsReported) {
  Streams streams;
  streams.OpenOutput = [] { return open("/dev/full", O_WRONLY | O_CLOEXEC); };
  const RunResult r = RunProgram("5\n\n", streams);
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(std::regex_match(r.Err, std::regex(SystemErrorReport(ENOSPC)))) << r.Err;
}

TEST(EndToEnd, AFileThatMayNotGrowKeepsAPrefixAndTheFailureIsReported) {
  const std::string path = TempPath("limited");
  Streams streams;
  streams.OpenOutput = [&] {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  };
  streams.FileSizeLimit = 1000;
  const RunResult r = RunProgram("99\n\n", streams);
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(std::regex_match(r.Err, std::regex(SystemErrorReport(EFBIG)))) << r.Err;
  const std::string written = ReadFile(path);
  EXPECT_EQ(written, (Prompt + Star(99)).substr(0, 1000));
  unlink(path.c_str());
}

// A pseudo-terminal in raw mode: no echo and no line-break translation, so the bytes read
// from its master side are the program's own.
struct Terminal {
  int Master = -1;
  int Slave = -1;  // held open here too, so the master never sees a hang-up between runs
  std::string SlaveName;
};

Terminal OpenTerminal() {
  Terminal t;
  t.Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (t.Master < 0 || grantpt(t.Master) != 0 || unlockpt(t.Master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return t;
  }
  t.SlaveName = ptsname(t.Master);
  t.Slave = open(t.SlaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios mode{};
  tcgetattr(t.Slave, &mode);
  cfmakeraw(&mode);
  tcsetattr(t.Slave, TCSANOW, &mode);
  return t;
}

void CloseTerminal(const Terminal& t) {
  close(t.Slave);
  close(t.Master);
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
  Terminal t = OpenTerminal();
  int err[2];
  Pipe(err);
  const pid_t pid = StartOnTerminal(t, ProgramCommand(), err[1]);
  ChildGuard child(pid);
  close(err[1]);
  std::string seen;
  ASSERT_TRUE(ReadUntil(t.Master, seen, Prompt)) << seen;
  ASSERT_EQ(write(t.Master, "4\n", 2), 2);
  ASSERT_TRUE(ReadUntil(t.Master, seen, Prompts(2))) << seen;
  ASSERT_EQ(write(t.Master, "5\n", 2), 2);
  ASSERT_TRUE(ReadUntil(t.Master, seen, Star(5))) << seen;
  EXPECT_EQ(seen, Prompts(2) + Star(5));
  int status = 0;
  usleep(100000);
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended before the final Enter";
  ASSERT_EQ(write(t.Master, "\n", 1), 1);
  status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  char rest[256];
  EXPECT_EQ(read(err[0], rest, sizeof rest), 0) << "something reached standard error";
  close(err[0]);
  CloseTerminal(t);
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
  Terminal t = OpenTerminal();
  int err[2];
  Pipe(err);
  ChildGuard child(StartOnTerminal(t, command, err[1]));
  close(err[1]);
  std::string seen;
  ASSERT_TRUE(ReadUntil(t.Master, seen, Prompt)) << seen;
  ASSERT_EQ(write(t.Master, "3\n\n", 3), 3);
  ASSERT_TRUE(ReadUntil(t.Master, seen, Star(3))) << seen;
  const int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(err[0]);
  CloseTerminal(t);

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

}  // namespace
