// The one way the tests start a program, the program under test or another: its standard input
// and output on pipes, on files or on a pseudo-terminal, standard error on a pipe, bounded in time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run_limit.h"

namespace e2e {

// How the program's standard input and output reach the test.
enum class Connection : unsigned char {
  Pipes,     // a pipe each
  Files,     // a file that holds the whole input, and a file that takes the output
  Terminal,  // one pseudo-terminal in raw mode, so the bytes read from it are the program's own
};

// Every connection, in the order the tests that run over each one are listed, and the name each
// gives those tests.
inline constexpr Connection EveryConnection[] = {Connection::Pipes, Connection::Files,
                                                 Connection::Terminal};
const char* ConnectionName(Connection connection);

// Owns a file descriptor and closes it once.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept;
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(); }

  int Get() const { return fd_; }
  void Reset(int fd = -1);

 private:
  int fd_;
};

struct Launch {
  Connection Connect = Connection::Pipes;
  std::vector<std::string> Arguments;  // the program's arguments
  std::vector<std::string> Before;     // words that start the command, such as a shell or strace
  std::string File;                    // a copy or link of the program to start in its place
  // The words that start another program in place of the program under test, the last naming its
  // file; the arguments follow them.
  std::vector<std::string> Command;
  // Variables set in the started program's environment alone.
  std::vector<std::pair<std::string, std::string>> Environment;
  // Standard streams unlike the connection's; the output's bytes are then not collected.
  std::function<int()> Input;     // a descriptor for standard input
  std::function<int()> Output;    // a descriptor for standard output
  bool OutputClosed = false;      // standard output not open at all
  bool OutputReaderGone = false;  // a pipe whose reading end is closed before the start
  bool NonBlocking = false;       // both pipes non-blocking, as a parent might leave them, and the
                                  // output pipe at its smallest
};

// What a running process has used so far: its processor time, and its read and write calls
// (failed ones too) where the system counts them.
struct Usage {
  std::chrono::milliseconds Cpu{0};
  std::optional<long> Reads;
  std::optional<long> Writes;
};

struct Finished {
  std::string Out;
  std::string Err;  // the program's own standard error
  int Status = -1;  // the exit status, or 128 + the signal that ended the program
  // Under Wine, the lines of Wine's own error channels, which share the program's standard error
  // and are taken out of Err.
  std::string Wine;
};

// A started program. Ending the object ends the program, if it still runs, and deletes its files.
class Running {
 public:
  // Starts the program; with Connection::Files, `fileInput` is its whole standard input.
  explicit Running(const Launch& launch, std::string_view fileInput = {});
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  ~Running();

  pid_t Pid() const { return pid_; }

  // Hands `bytes` to standard input: into the pipe, which they must fit, or typed on the terminal.
  void Type(std::string_view bytes);
  // The end of the piped input.
  void EndInput();
  // The test stops reading the output pipe: its reading end closes.
  void CloseOutput();
  // Collects output until it ends with `ending`; false when the time bound passes first.
  bool ReadUntil(std::string_view ending);
  const std::string& OutSoFar() const { return out_; }
  // What the started process has used so far.
  Usage UsageSoFar() const;
  // Whether the program still runs after `wait`.
  bool RunsAfter(std::chrono::milliseconds wait);
  // Waits for the end, killing the program at the time bound, and collects what it wrote.
  Finished Wait();

 private:
  void Collect(int timeoutMs);
  bool Reap(int flags);

  Launch launch_;
  std::string inputPath_;
  std::string outputPath_;
  Descriptor in_;         // the test's end of standard input: a pipe's writing end, or the terminal
  Descriptor outSource_;  // the test's end of standard output, when its bytes are collected
  Descriptor err_;
  Descriptor terminalSlave_;  // held open, so the terminal never hangs up while output is read
  pid_t pid_ = -1;
  std::optional<int> waitStatus_;
  std::string out_;
  std::string errText_;
};

// Starts the program, hands it `input` whole, and waits for its end.
Finished RunWhole(std::string_view input, const Launch& launch = {});

// A path in the tests' temporary folder, unique to this process.
std::string TempPath(const std::string& name);

std::string ReadFile(const std::string& path);

// An executable copy of the file at `from` at `path`; the copy goes with the object.
class Copy {
 public:
  Copy(const std::string& from, std::string path);
  Copy(const Copy&) = delete;
  Copy& operator=(const Copy&) = delete;
  ~Copy();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace e2e
