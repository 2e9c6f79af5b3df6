// Starts the program as a shell would, with its standard streams where the test wants them.
#include "launch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <utility>

#include "program.h"

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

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

// A pseudo-terminal in raw mode: no echo and no line-break translation.
struct Terminal {
  Descriptor Master;
  Descriptor Slave;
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

// Appends what `fd` holds now; `open` turns false at its end or on a failure other than EINTR.
void ReadAvailable(int fd, std::string& into, bool& open) {
  char buffer[65536];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    open = false;
  }
}

// Under Wine, the started program's standard error also carries Wine's own messages, of its
// error channel (the WINEDEBUG that tools/wine/run.sh gives Wine). Each is one line, written
// whole, that starts with the thread's number and the class and channel, such as
// "0024:err:module:import_dll ..."; the program's own lines never do.
bool IsWineMessage(std::string_view line) {
  while (line.size() > 5 && line[4] == ':' &&
         line.substr(0, 4).find_first_not_of("0123456789abcdef") == std::string_view::npos) {
    line.remove_prefix(5);
  }
  for (const std::string_view kind : {"fixme:", "err:", "warn:", "trace:"}) {
    if (line.starts_with(kind)) {
      return true;
    }
  }
  return false;
}

// Moves Wine's whole lines out of `error` into `wine`.
void TakeWineMessages(std::string& error, std::string& wine) {
  std::string own;
  for (std::size_t start = 0; start < error.size();) {
    const std::size_t end = std::min(error.find('\n', start), error.size() - 1) + 1;
    const std::string_view line(error.data() + start, end - start);
    (line.ends_with('\n') && IsWineMessage(line) ? wine : own).append(line);
    start = end;
  }
  error = std::move(own);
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

}  // namespace

Descriptor::Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  Reset(std::exchange(other.fd_, -1));
  return *this;
}

void Descriptor::Reset(int fd) {
  if (fd_ >= 0) {
    close(fd_);
  }
  fd_ = fd;
}

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "starmatrix_e2e_" + std::to_string(getpid()) + "_" + name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

Copy::Copy(const std::string& from, std::string path) : path_(std::move(path)) {
  std::ifstream source(from, std::ios::binary);
  std::ofstream(path_, std::ios::binary) << source.rdbuf();
  chmod(path_.c_str(), 0700);
}

Copy::~Copy() {
  unlink(path_.c_str());
}

Running::Running(const Launch& launch, std::string_view fileInput) : launch_(launch) {
  // Small inputs fit in a pipe at once; a program that reads none of it, or has ended, must
  // neither block the test nor end it by a signal.
  signal(SIGPIPE, SIG_IGN);
  // The child's ends of standard input and output.
  Descriptor childIn;
  Descriptor childOut;
  std::string terminalName;
  switch (launch.Connect) {
    case Connection::Pipes: {
      PipeEnds in = MakePipe();
      PipeEnds out = MakePipe();
      if (launch.NonBlocking) {
        // The flags belong to the pipe ends that the program shares with the test; the smallest
        // pipe fills long before the printout is out.
        fcntl(in.Read.Get(), F_SETFL, O_NONBLOCK);
        fcntl(out.Write.Get(), F_SETFL, O_NONBLOCK);
        fcntl(out.Write.Get(), F_SETPIPE_SZ, 4096);
      }
      in_ = std::move(in.Write);
      childIn = std::move(in.Read);
      outSource_ = std::move(out.Read);
      childOut = std::move(out.Write);
      break;
    }
    case Connection::Files:
      inputPath_ = TempPath("input");
      outputPath_ = TempPath("output");
      std::ofstream(inputPath_, std::ios::binary) << fileInput;
      childIn.Reset(open(inputPath_.c_str(), O_RDONLY | O_CLOEXEC));
      childOut.Reset(open(outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
      break;
    case Connection::Terminal: {
      Terminal t = OpenTerminal();
      in_.Reset(dup(t.Master.Get()));
      outSource_ = std::move(t.Master);
      terminalSlave_ = std::move(t.Slave);
      terminalName = t.SlaveName;
      break;
    }
  }
  if (launch.Input) {
    childIn.Reset(launch.Input());
  }
  if (launch.Output) {
    childOut.Reset(launch.Output());
    outSource_.Reset();
  }
  if (launch.OutputReaderGone || launch.OutputClosed) {
    outSource_.Reset();
  }
  PipeEnds err = MakePipe();

  std::vector<std::string> command = launch.Before;
  const Program& program = ProgramUnderTest();
  for (const std::string& word : !launch.Command.empty() ? launch.Command
                                 : launch.File.empty()   ? program.Command
                                                         : program.CommandFor(launch.File)) {
    command.push_back(word);
  }
  command.insert(command.end(), launch.Arguments.begin(), launch.Arguments.end());
  std::vector<char*> argv = Argv(command);

  pid_ = fork();
  if (pid_ == 0) {
    // The program starts as a shell would start it: every signal at its default, none blocked.
    for (int sig = 1; sig < NSIG; ++sig) {
      signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!terminalName.empty()) {
      // A session of its own, whose controlling terminal is the pseudo-terminal.
      setsid();
      const int terminal = open(terminalName.c_str(), O_RDWR);
      dup2(terminal, 0);
      dup2(terminal, 1);
    }
    if (childIn.Get() >= 0) {
      dup2(childIn.Get(), 0);
    }
    if (launch.OutputClosed) {
      close(1);
    } else if (childOut.Get() >= 0) {
      dup2(childOut.Get(), 1);
    }
    dup2(err.Write.Get(), 2);
    for (const auto& [name, value] : launch.Environment) {
      setenv(name.c_str(), value.c_str(), 1);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  err_ = std::move(err.Read);
}

Running::~Running() {
  if (pid_ > 0 && !waitStatus_ && !Reap(WNOHANG)) {
    kill(pid_, SIGKILL);
    Reap(0);
  }
  for (const std::string& path : {inputPath_, outputPath_}) {
    if (!path.empty()) {
      unlink(path.c_str());
    }
  }
}

bool Running::Reap(int flags) {
  int status = 0;
  if (waitpid(pid_, &status, flags) != pid_) {
    return false;
  }
  waitStatus_ = status;
  return true;
}

void Running::Type(std::string_view bytes) {
  if (launch_.Connect == Connection::Terminal) {
    EXPECT_EQ(write(in_.Get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    return;
  }
  if (in_.Get() < 0) {
    return;
  }
  fcntl(in_.Get(), F_SETFL, O_NONBLOCK);
  if (write(in_.Get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) &&
      errno != EPIPE) {
    ADD_FAILURE() << "input did not fit in the pipe";
  }
}

void Running::EndInput() {
  if (launch_.Connect != Connection::Terminal) {
    in_.Reset();
  }
}

void Running::Collect(int timeoutMs) {
  pollfd fds[2] = {{outSource_.Get(), POLLIN, 0}, {err_.Get(), POLLIN, 0}};
  poll(fds, 2, timeoutMs);
  bool open = true;
  if (fds[0].revents != 0) {
    ReadAvailable(outSource_.Get(), out_, open);
    if (!open) {
      outSource_.Reset();
    }
  }
  open = true;
  if (fds[1].revents != 0) {
    ReadAvailable(err_.Get(), errText_, open);
    if (!open) {
      err_.Reset();
    }
  }
}

void Running::CloseOutput() {
  outSource_.Reset();
}

Usage Running::UsageSoFar() const {
  Usage usage;
  // The processor times are the 14th and 15th fields, after the name in parentheses.
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 1));
  std::string field;
  for (int i = 3; i <= 13; ++i) {
    fields >> field;
  }
  long user = 0;
  long system = 0;
  fields >> user >> system;
  usage.Cpu = std::chrono::milliseconds((user + system) * 1000 / sysconf(_SC_CLK_TCK));
  std::ifstream io("/proc/" + std::to_string(pid_) + "/io");
  for (std::string name; io >> name;) {
    long value = 0;
    io >> value;
    if (name == "syscr:") {
      usage.Reads = value;
    } else if (name == "syscw:") {
      usage.Writes = value;
    }
  }
  return usage;
}

bool Running::ReadUntil(std::string_view ending) {
  const auto deadline = Clock::now() + RunLimit;
  while (!std::string_view(out_).ends_with(ending)) {
    if (Clock::now() > deadline || outSource_.Get() < 0) {
      return false;
    }
    Collect(50);
  }
  return true;
}

bool Running::RunsAfter(std::chrono::milliseconds wait) {
  std::this_thread::sleep_for(wait);
  return !waitStatus_ && !Reap(WNOHANG);
}

Finished Running::Wait() {
  const auto deadline = Clock::now() + RunLimit;
  while (!waitStatus_ && !Reap(WNOHANG)) {
    if (Clock::now() > deadline) {
      kill(pid_, SIGKILL);
      Reap(0);
      ADD_FAILURE() << "the program did not end within the time bound";
      break;
    }
    Collect(50);
  }
  // Everything the program wrote is there now; take it without waiting on anyone else who might
  // hold the pipes open.
  for (Descriptor* fd : {&outSource_, &err_}) {
    if (fd->Get() >= 0) {
      fcntl(fd->Get(), F_SETFL, O_NONBLOCK);
    }
  }
  for (bool open = outSource_.Get() >= 0; open;) {
    ReadAvailable(outSource_.Get(), out_, open);
  }
  for (bool open = err_.Get() >= 0; open;) {
    ReadAvailable(err_.Get(), errText_, open);
  }
  if (!outputPath_.empty() && !launch_.Output) {
    out_ = ReadFile(outputPath_);
  }
  const int status = waitStatus_.value_or(-1);
  Finished finished{
      out_, errText_, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), {}};
  if (ProgramUnderTest().Where == Host::Wine) {
    TakeWineMessages(finished.Err, finished.Wine);
    // The program never fails without its report on standard error: a failure with nothing on
    // either stream is Wine's, which may never have started the program.
    if (launch_.Command.empty() && WIFEXITED(status) && finished.Status != 0 &&
        finished.Err.empty() && finished.Out.empty()) {
      ADD_FAILURE() << "under Wine, " << ProgramUnderTest().File() << " ended with status "
                    << finished.Status
                    << " and wrote nothing to standard output or standard error: Wine may never "
                       "have started the program. Wine's own error output: "
                    << (finished.Wine.empty() ? "none" : "\n" + finished.Wine);
    }
  }
  return finished;
}

const char* ConnectionName(Connection connection) {
  switch (connection) {
    case Connection::Pipes:
      return "Pipes";
    case Connection::Files:
      return "Files";
    case Connection::Terminal:
      break;
  }
  return "Terminal";
}

Finished RunWhole(std::string_view input, const Launch& launch) {
  Running program(launch, input);
  if (launch.Connect != Connection::Files) {
    program.Type(input);
  }
  program.EndInput();
  return program.Wait();
}

}  // namespace e2e
