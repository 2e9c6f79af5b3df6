// Failures as the built program meets them: input that runs out or cannot be read, output that
// cannot be written, faults injected into its system calls, and the report's module name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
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
    {"write:error=EPERM", EPERM, nullptr},  // 1, which no message has
    {"write:retval=0", EIO, nullptr},       // a write that takes no bytes
    {"read:error=EINTR", 0, nullptr},       // a signal's handler ran: the call is made again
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
    launch.Limit = std::chrono::seconds(5);  // a failed wait taken for success waits forever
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
      EXPECT_EQ(r.Status, 1);
      EXPECT_EQ(r.Out, Prompt);
      EXPECT_TRUE(IsReport(r.Err, SystemError(c.Code))) << r.Err;
    }
  }
}

// Input that ends right after a read had to be made again ends the run as any end does.
TEST(EndToEnd, InputThatEndsRightAfterARetriedReadIsTheEnd) {
  SKIP_UNLESS(Need::OwnSystemCalls);
  const struct {
    const char* Inject;  // a fault of the last read, the one that finds the end
    const char* Input;
  } cases[] = {
      {"read:error=EINTR:when=1", ""},
      {"read:error=EAGAIN:when=1", ""},
      {"read:error=EINTR:when=2", "5\n"},
      {"read:error=EAGAIN:when=2", "5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Inject << ", input \"" << c.Input << "\"");
    Launch launch;
    launch.Before = Inject(c.Inject);
    launch.Limit = std::chrono::seconds(10);
    const Finished r = RunWhole(c.Input, launch);
    if (*c.Input == '\0') {
      EXPECT_EQ(r.Status, 1);
      EXPECT_EQ(r.Out, Prompt);
      EXPECT_TRUE(IsReport(r.Err, "Read beyond end of file")) << r.Err;
    } else {
      EXPECT_EQ(r.Status, 0);
      EXPECT_EQ(r.Out, Prompt + Star(5));
      EXPECT_EQ(r.Err, "");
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
    launch.Limit = std::chrono::seconds(5);  // a report made only after Enter never comes
    Running program(launch);
    if (c.ReaderGoes) {
      ASSERT_TRUE(program.ReadUntil(Prompt)) << program.OutSoFar();
      program.CloseOutput();
    }
    program.Type(c.Typed);
    const Finished r = program.Wait();
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(IsReport(r.Err, SystemError(c.Code))) << r.Err;
  }
  unsetenv("OUT");
  unlink(path.c_str());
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

// Names of every kind, each between two letters: UTF-8 of each length and at each length's
// bounds, several characters in a row, and bytes that are not UTF-8 of each kind.
const char* const FileNames[] = {
    "a\x7fz",                                        // DEL, the last of one byte
    "a\xc2\x80z",                                    // U+0080, the first of two bytes
    "a\xc3\xa9z",                                    // U+00E9
    "a\xdf\xbfz",                                    // U+07FF, the last of two bytes
    "a\xe0\xa0\x80z",                                // U+0800, the first of three bytes
    "a\xe2\x82\xacz",                                // U+20AC
    "a\xef\xbf\xbfz",                                // U+FFFF, the last of three bytes
    "a\xf0\x90\x80\x80z",                            // U+10000, the first of four bytes
    "a\xf0\x9f\x98\x80z",                            // U+1F600
    "a\xf4\x8f\xbf\xbfz",                            // U+10FFFF, the last there is
    "\xc4\x8d\xe2\x82\xac\xf0\x9f\x98\x80\xc3\xa9",  // several in a row
    "a\x80z",                                        // a continuation byte with no lead
    "a\xc0\xafz",                                    // an overlong '/'
    "a\xe0\x80\xafz",                                // an overlong '/' in three bytes
    "a\xe0\x82\x80z",                                // an overlong U+0080 in three bytes
    "a\xf0\x8f\xbf\xbfz",                            // an overlong U+FFFF in four bytes
    "a\xed\xa0\x80z",                                // an encoded surrogate
    "a\xe2\x82z",                                    // a sequence cut short
    "a\xf0\x9f\x98",                                 // a sequence cut short by the end
    "a\xf4\x90\x80\x80z",                            // past U+10FFFF
    "a\xf5\xf8\xfc\xfe\xffz",                        // bytes that start nothing
};

TEST(EndToEnd, TheReportKeepsTheBytesOfEveryFileName) {
  SKIP_UNLESS(Need::PosixFileNames);
  for (const char* name : FileNames) {
    const ProgramCopy copy(FileName(TempPath(name)));
    SCOPED_TRACE(FileName(copy.Path()));
    Launch launch;
    launch.File = copy.Path();
    const Finished r = RunWhole("", launch);
    EXPECT_EQ(r.Status, 1);
    const std::string start = "Exception EInOutError in module " + FileName(copy.Path()) + " at ";
    EXPECT_EQ(r.Err.substr(0, start.size()), start);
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
    std::optional<ProgramCopy> copy(std::in_place, FileName(TempPath(c.Name)));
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
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(std::regex_match(r.Err, Report(FileName(path), "Read beyond end of file")))
        << r.Err;
  }
}

// The range of the .text section of the ELF program at `path`, as offsets from the start of its
// image (its lowest loaded address); nothing when the file is no ELF program.
std::optional<std::pair<std::uint64_t, std::uint64_t>> TextSection(const std::string& path) {
  const std::string elf = ReadFile(path);
  if (elf.size() < 64 || elf.compare(0, 4,
                                     "\x7f"
                                     "ELF") != 0) {
    return std::nullopt;
  }
  const bool wide = elf[4] == 2;
  const bool big = elf[5] == 2;
  // A file offset as an index into the file, which a 32-bit machine's size_t holds whenever it
  // lies inside the file.
  const auto offset = [&elf](std::uint64_t at) {
    if (at >= elf.size()) {
      throw std::out_of_range("an offset past the end of the ELF file");
    }
    return static_cast<std::size_t>(at);
  };
  const auto field = [&elf, &offset, big](std::uint64_t at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
      value = (value << 8) | static_cast<unsigned char>(elf[offset(at + (big ? i : size - 1 - i))]);
    }
    return value;
  };
  const std::size_t word = wide ? 8 : 4;
  const std::uint64_t programHeaders = field(wide ? 0x20 : 0x1C, word);
  const std::uint64_t sections = field(wide ? 0x28 : 0x20, word);
  const std::uint64_t programHeaderSize = field(wide ? 0x36 : 0x2A, 2);
  const std::uint64_t programHeaderCount = field(wide ? 0x38 : 0x2C, 2);
  const std::uint64_t sectionSize = field(wide ? 0x3A : 0x2E, 2);
  const std::uint64_t sectionCount = field(wide ? 0x3C : 0x30, 2);
  const std::uint64_t names = field(wide ? 0x3E : 0x32, 2);
  std::uint64_t base = UINT64_MAX;
  for (std::uint64_t i = 0; i < programHeaderCount; ++i) {
    const std::uint64_t header = programHeaders + i * programHeaderSize;
    if (field(header, 4) == 1) {  // PT_LOAD
      base = std::min(base, field(header + (wide ? 0x10 : 0x08), word));
    }
  }
  const auto section = [&](std::uint64_t i, std::uint64_t wideAt, std::uint64_t narrowAt) {
    return field(sections + i * sectionSize + (wide ? wideAt : narrowAt), wide ? 8 : 4);
  };
  const std::uint64_t nameTable = section(names, 0x18, 0x10);
  for (std::uint64_t i = 0; i < sectionCount; ++i) {
    const std::uint64_t name = field(sections + i * sectionSize, 4);
    if (elf.compare(offset(nameTable + name), 6, std::string(".text\0", 6)) == 0) {
      const std::uint64_t address = section(i, 0x10, 0x0C);
      return std::pair(address - base, address - base + section(i, 0x20, 0x14));
    }
  }
  return std::nullopt;
}

// The report's position is an offset into the program's code, for the check of each kind.
TEST(EndToEnd, TheReportsPositionLiesInTheProgramsCode) {
  SKIP_UNLESS(Need::ElfForThisMachine);
  const auto text = TextSection(ProgramUnderTest().File());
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
    std::smatch digits;
    ASSERT_TRUE(std::regex_search(r.Err, digits, std::regex(" at ([0-9A-F]{8})\\.\r\n"))) << r.Err;
    const std::uint64_t position = std::stoull(digits[1], nullptr, 16);
    EXPECT_GE(position, text->first) << digits[1];
    EXPECT_LT(position, text->second) << digits[1];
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
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(std::regex_match(r.Err, Report(FileName(link), "Read beyond end of file"))) << r.Err;
}

}  // namespace
}  // namespace e2e
