// The program that the end-to-end tests start, where it runs, and what that rules out.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace e2e {

enum class Host : unsigned char {
  Native,     // a program for this machine, started by its path
  Sanitized,  // this build's program, with the sanitizers' runtime in it
  Emulated,   // a program for another machine, started through its emulator
  Wine,       // a Windows program, started through Wine
};

struct Program {
  std::vector<std::string> Command;  // the words that start it; the last names its file
  Host Where = Host::Native;

  // The command with `file` (a copy or a link of the program) in place of the program's file.
  std::vector<std::string> CommandFor(const std::string& file) const;
  const std::string& File() const { return Command.back(); }
};

// The program under test: the words of STARMATRIX_PROGRAM when it is set (split as sh splits a
// command, so that a word with blanks is written in single quotes; an installed program, or the
// Windows build under Wine), otherwise this build's program, through the emulator of a cross
// build (STARMATRIX_PROGRAM_EMULATOR, written the same way).
const Program& ProgramUnderTest();

// The words that start a program of this build before its file: a cross build's emulator, or
// none.
const std::vector<std::string>& ThisBuildsEmulator();

// Whether `error` is the whole of standard error after a failure whose message `message` (a
// regular expression) matches, from the program started from `file`: by default the program under
// test's.
bool IsReport(const std::string& error, const std::string& message,
              const std::string& file = ProgramUnderTest().File());

// What a test needs of the way the program runs.
enum class Need : unsigned char {
  OwnSystemCalls,     // the first reads, writes and look-ups that strace sees are the program's
  PosixSignals,       // a signal such as the file-size limit's reaches the program itself
  PosixFileNames,     // the program's name is its file's bytes, and /proc names its file
  TerminalBytes,      // the bytes that reach a terminal are the ones the program writes
  ElfForThisMachine,  // the command starts an ELF program by its path
  OwnProcess,  // the started process runs the program, so its time and calls are the program's
};

// Why the program under test cannot give what `need` asks, or nothing when it can.
std::optional<std::string> Unmet(Need need);

// The file name of `path` without its folder.
std::string FileName(const std::string& path);

}  // namespace e2e

// Skips the test, saying why, when the program under test cannot give what it needs.
#define SKIP_UNLESS(need)                             \
  if (const auto unmet = ::e2e::Unmet(need); unmet) { \
    GTEST_SKIP() << *unmet;                           \
  }
