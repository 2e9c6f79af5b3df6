// Where the program under test runs, told once from the build and the environment.
#include "program.h"

#include <algorithm>
#include <cstdlib>

#include "expected_output.h"

#ifndef STARMATRIX_PROGRAM_EMULATOR
#define STARMATRIX_PROGRAM_EMULATOR ""
#endif

namespace e2e {

// The path of the program that this build makes, in program_path.cpp, which CMake writes into the
// build folder.
extern const char* const kBuiltProgram;

namespace {

// The words of a command as sh splits it: blanks (spaces, tabs, line breaks) separate them; within
// a word, a part in single quotes is taken as it is, and a backslash outside them takes the
// character after it as it is. So a path with blanks, quotes or any other byte is one word, as
// the scripts and CMake write it: '/tmp/try it/starmatrix', 'Bob'\''s/starmatrix'.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) {
        words.push_back(word);
        word.clear();
        inWord = false;
      }
      continue;
    }
    inWord = true;
    if (c == '\'') {
      const std::size_t end = std::min(text.find('\'', i + 1), text.size());
      word.append(text, i + 1, end - i - 1);
      i = end;
    } else if (c == '\\' && i + 1 < text.size()) {
      word += text[++i];
    } else {
      word += c;
    }
  }
  if (inWord) {
    words.push_back(word);
  }
  return words;
}

// Compares the last four characters with ASCII capitals lowered: `STAR.EXE` gives `.exe` and
// matches. The length check keeps `size() - 4` from wrapping round on a shorter name.
bool EndsWithExe(const std::string& file) {
  const std::string name = FileName(file);
  if (name.size() < 4) {
    return false;
  }
  std::string ending = name.substr(name.size() - 4);
  for (char& c : ending) {
    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return ending == ".exe";
}

// STARMATRIX_PROGRAM, unless unset or empty, replaces the build's own command altogether, and then
// Sanitized is never the answer, whatever this build is.
Program Describe() {
  Program program;
  const char* custom = std::getenv("STARMATRIX_PROGRAM");
  if (custom != nullptr && *custom != '\0') {
    program.Command = Words(custom);
    // Asked before the word count: `wine star.exe` has two words and would otherwise pass for
    // Emulated.
    if (EndsWithExe(program.File())) {
      program.Where = Host::Wine;
    } else if (program.Command.size() > 1) {
      program.Where = Host::Emulated;
    }
    return program;
  }
  program.Command = ThisBuildsEmulator();
  // The file goes last because File() and CommandFor() take the last word for it.
  program.Command.emplace_back(kBuiltProgram);
  if (program.Command.size() > 1) {
    program.Where = Host::Emulated;
  } else {
#ifdef STARMATRIX_PROGRAM_SANITIZED
    program.Where = Host::Sanitized;
#endif
  }
  return program;
}

}  // namespace

// Works on a copy, so the shared description stays as it is: `wine a.exe` with the file `b.exe`
// gives `wine b.exe`. Command must hold at least one word.
std::vector<std::string> Program::CommandFor(const std::string& file) const {
  std::vector<std::string> command = Command;
  command.back() = file;
  return command;
}

const std::vector<std::string>& ThisBuildsEmulator() {
  static const std::vector<std::string> words = Words(STARMATRIX_PROGRAM_EMULATOR);
  return words;
}

bool IsReport(const std::string& error, const std::string& message, const std::string& file) {
  return MatchesReport(error, FileName(file), message);
}

// Describe() runs at the first call only, so a later change of STARMATRIX_PROGRAM has no effect on
// the answer.
const Program& ProgramUnderTest() {
  static const Program program = Describe();
  return program;
}

// Without a '/', find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole name;
// `build/star` gives `star`.
std::string FileName(const std::string& path) {
  return path.substr(path.find_last_of('/') + 1);
}

std::optional<std::string> Unmet(Need need) {
  const Program& program = ProgramUnderTest();
  switch (need) {
    case Need::OwnSystemCalls:
      switch (program.Where) {
        case Host::Native:
          return std::nullopt;
        case Host::Sanitized:
          return "the sanitizers' runtime makes reads, writes and look-ups of its own before the "
                 "program's, where strace's faults would land";
        case Host::Emulated:
          return "the emulator makes reads, writes and look-ups of its own before the program's, "
                 "where strace's faults would land";
        case Host::Wine:
          return "Wine makes reads, writes and look-ups of its own before the program's, where "
                 "strace's faults would land";
      }
      // Reached only when Where holds none of the four hosts; the text after the outer switch is
      // then the reason.
      break;
    case Need::PosixSignals:
      if (program.Where == Host::Wine) {
        return "under Wine the file-size limit's signal ends Wine's loader, which the Windows "
               "program has no way to ignore";
      }
      return std::nullopt;
    case Need::PosixFileNames:
      if (program.Where == Host::Wine) {
        return "under Wine the program's name comes from Wine, which turns bytes that are not "
               "UTF-8 into '?', and /proc names Wine's loader as the process's file";
      }
      return std::nullopt;
    case Need::TerminalBytes:
      if (program.Where == Host::Wine) {
        return "on a terminal Wine draws the console from its own screen buffer, adding cursor "
               "controls of its own";
      }
      return std::nullopt;
    case Need::ElfForThisMachine:
      if (program.Where == Host::Wine) {
        return "a Windows program is no ELF program";
      }
      // The first word is the emulator when there is one, so it is the emulator's path that
      // counts: `/usr/bin/emu` passes, a bare `emu` does not.
      if (program.Command.front().find('/') == std::string::npos) {
        return "the command's first word, " + program.Command.front() +
               ", is no path to compare the started process with";
      }
      return std::nullopt;
    case Need::OwnProcess:
      if (program.Where == Host::Wine) {
        return "under Wine the program's waits are made by Wine's server and threads, whose time "
               "and calls are not the started process's";
      }
      return std::nullopt;
  }
  return "an unknown need";
}

}  // namespace e2e
